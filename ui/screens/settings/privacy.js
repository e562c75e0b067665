// Settings → Privacy and trust: the people this device distrusts, the trust document with its way to the
// user's other devices, the message backup on the server with its state, and a backup file of this
// profile.
import { el, button, replace } from "../../lib/dom.js";
import { call, errorRegion, attempt, statusLine } from "../../lib/calls.js";
import { section, checkbox, formatTime } from "../../lib/form.js";
import { nameOf } from "../../lib/session.js";
import { distrustedUsers, setUserDistrusted, loadTrust, onTrust } from "../../lib/trust_state.js";
import { formatSize } from "../../lib/files.js";
import { documentControls } from "./documents.js";

function distrustSection() {
  const errors = errorRegion();
  const list = el("ul", { attrs: { role: "list", "aria-label": "People you distrust" } });
  function render() {
    const users = distrustedUsers();
    replace(list, ...users.map((user) => el("li", {}, el("span", { text: nameOf(user) }), " ",
      button("Trust again", () => attempt(errors, () => setUserDistrusted(user, false)), { name: `Trust ${nameOf(user)} again` }))));
    if (!users.length) list.append(el("li", { class: "note", text: "You distrust nobody." }));
  }
  const off = onTrust(() => { if (list.isConnected) render(); else off(); });
  attempt(errors, loadTrust).then(render);
  return section("People you distrust",
                 el("p", { class: "note", text: "Distrust a person from their page (their name on a message). What you send to a conversation with them then waits for your word, and their messages are marked." }),
                 list, errors.node);
}

function trustDocumentSection() {
  const errors = errorRegion();
  const status = statusLine();
  return section("Trust document",
                 el("p", { class: "note", text: "Whom you verified and whom you distrust, kept by this device. Your other devices can take it over." }),
                 ...documentControls("Trust document", {
                   errors, status,
                   send: { label: "Send your trust to your other devices", command: "sync_trust", what: "sending your trust",
                           said: "Your trust document was sent to your other devices." },
                   show: { label: "Show the trust document", command: "export_trust", what: "reading the trust document" },
                   take: { label: "Import the trust document", command: "import_trust", what: "importing the trust document",
                           whenEmpty: "Paste a trust document to import.", reload: loadTrust,
                           said: "The trust document was merged into this device's." },
                 }),
                 status.node, errors.node);
}

function backupWords(s) {
  if (!s.is_org_allowed) return "Your organisation does not allow message backup on its server.";
  const parts = [s.is_enabled ? "Message backup is on." : "Message backup is off."];
  parts.push(s.conversations
    ? `The server holds backups of ${s.conversations} conversation${s.conversations === 1 ? "" : "s"} (${formatSize(Number(s.bytes))}), last uploaded ${formatTime(s.last_uploaded_ms)}.`
    : "The server holds no backup of your messages.");
  if (Number(s.quota_bytes)) parts.push(`Your quota is ${formatSize(Number(s.quota_bytes))}.`);
  if (s.pending) parts.push(`${s.pending} conversation${s.pending === 1 ? " waits" : "s wait"} for the next upload.`);
  if (s.last_error) parts.push(`The last backup failed: ${s.last_error}`);
  return parts.join(" ");
}

function messageBackupSection() {
  const errors = errorRegion();
  const enabled = checkbox("Message backup");
  const status = statusLine();
  status.say("Asking the server…");
  async function load() {
    const on = await attempt(null, () => call("is_message_backup_enabled"));
    if (on !== undefined) enabled.input.checked = !!on;
    const s = await attempt(errors, () => call("message_backup_status", {}, "reading the message backup"));
    if (s) status.say(backupWords(s));
    else status.say("");
  }
  enabled.input.addEventListener("change", async () => {
    await attempt(errors, () => call("set_message_backup", { on: enabled.input.checked }, "changing the message backup"));
    // The setting keeps its new value even when the backup or the deletion after it failed: show what is.
    await load();
  });
  load();
  return section("Message backup",
                 el("p", { class: "note", text: "Your messages, encrypted under a key only your devices hold, kept on the server so that a new device of yours can have them." }),
                 enabled.node, status.node,
                 el("div", { class: "actions" }, button("Back up now", async () => {
                   const done = await attempt(errors, () => call("backup_messages_now", {}, "backing up your messages"));
                   if (done === undefined) return load();
                   await load();
                   status.say(`Backed up ${done.conversations} conversation${done.conversations === 1 ? "" : "s"} (${formatSize(Number(done.bytes))}). ${status.node.textContent}`);
                 })),
                 errors.node);
}

function profileBackupSection() {
  const errors = errorRegion();
  const status = statusLine();
  return section("Backup",
                 el("p", { class: "note", text: "A file holding this profile's whole database, encrypted under a code shown once." }),
                 button("Export a backup of this profile", async () => {
                   const done = await attempt(errors, () => call("export_backup", {}, "exporting the backup"));
                   if (done) status.say(`Backup written to ${done.path}. Keep its code: ${done.code}`);
                 }),
                 status.node, errors.node);
}

export function privacyGroup() {
  return [distrustSection(), trustDocumentSection(), messageBackupSection(), profileBackupSection()];
}
