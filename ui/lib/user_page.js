// One person's page (a dialog named by their name): their presence, how the server can reach them
// (`user_reachability`), how far this device trusts them and each of their devices in a conversation
// (`conversation_trust`), with the fingerprint comparison (`verify_user`), distrust and trust again for the
// person (`set_user_distrusted`) and for one device (`set_device_distrusted`), and an identity change or
// conflict said in words with what to do about it. Opened from a sender's name and from the trust banners.
import { el, button, replace } from "./dom.js";
import { call, errorRegion, attempt, statusLine } from "./calls.js";
import { openDialog } from "./dialog.js";
import { nameOf, session, activeWorkspace } from "./session.js";
import { presenceBadge } from "./presence.js";
import { avatar } from "./avatar.js";
import { groupedFingerprint } from "./names.js";
import { isDistrusted, isDeviceDistrusted, setUserDistrusted, setDeviceDistrusted, onTrust } from "./trust_state.js";

import { verifyUser } from "./verify.js";

/// A trust status of `conversation_trust` in words.
const kStatusWords = {
  verified: (name) => `You verified ${name}'s identity.`,
  unverified: (name) => `${name}'s identity is not verified: compare fingerprints to be sure who you are writing to.`,
  changed: (name) => `${name}'s identity key changed since you verified it. Compare fingerprints again before you trust new messages.`,
  conflict: (name) => `${name}'s devices do not agree on one identity. Compare fingerprints, and distrust a device you do not know.`,
  distrusted: (name) => `You distrust ${name}: messages to conversations with them wait for your word, and theirs are marked.`,
};

function reachabilityWords(name, r) {
  if (!r.isKnown) return `The server does not know ${name}.`;
  const secure = r.hasSecureDevice ? `${name} has a device for encrypted conversations` : `${name} has no device for encrypted conversations yet`;
  const unsecured = r.acceptsUnsecured ? "accepts unsecured messages" : "does not accept unsecured messages";
  return `${secure}, and ${unsecured}.`;
}

/// Opens the page of `userId`; `conv` names the conversation it was opened from, whose trust rows (and
/// devices) it shows.
export function openUserPage(userId, { conv } = {}) {
  const name = nameOf(userId);
  const errors = errorRegion();
  const self = userId === session.selfUser;
  const trustWords = statusLine();
  trustWords.say(self ? "This is you." : "");
  const reach = statusLine();
  const devices = el("ul", { class: "devices", attrs: { role: "list", "aria-label": `${name}'s devices` } });
  const actions = el("div", { class: "actions" });
  let row = null;

  function draw() {
    if (self) return;
    const distrusted = isDistrusted(userId);
    const status = distrusted ? "distrusted" : row ? row.status : "";
    trustWords.say(status && kStatusWords[status] ? kStatusWords[status](name) : "");
    replace(actions,
            conv ? button(`Verify ${name}`, () => verifyUser(conv, userId, load)) : null,
            distrusted
              ? button(`Trust ${name} again`, () => attempt(errors, () => setUserDistrusted(userId, false)).then(load))
              : button(`Distrust ${name}`, () => attempt(errors, () => setUserDistrusted(userId, true)).then(load)));
    // Their devices in words: numbered in the order the conversation lists them (a device's id and key are
    // codes, not names), the key shown on request for a fingerprint comparison.
    const all = row ? row.devices : [];
    replace(devices, ...all.map((d, i) => {
      const off = d.isDistrusted || isDeviceDistrusted(userId, d.deviceId);
      const label = all.length > 1 ? `Device ${i + 1} of ${all.length}` : "Their device";
      return el("li", {},
                el("span", { text: `${label}${off ? ": distrusted" : ""}` }), " ",
                el("details", { class: "device-key" }, el("summary", { text: "Its key" }),
                   el("code", { class: "fingerprint", text: groupedFingerprint(d.leafFp || "") })), " ",
                button(off ? "Trust again" : "Distrust", () =>
                  attempt(errors, () => setDeviceDistrusted(userId, d.deviceId, !off)).then(load),
                { name: off ? `Trust ${label.toLowerCase()} again` : `Distrust ${label.toLowerCase()}` }));
    }));
  }

  async function load() {
    if (conv && !self) {
      const rows = await attempt(errors, () => call("conversation_trust", { conv }, "reading how far you trust them"));
      row = rows ? rows.find((r) => r.userId === userId) || null : row;
    }
    draw();
  }

  const stop = onTrust(draw);
  const dialog = openDialog(name,
                            el("p", { class: "person" }, avatar(userId, name, { size: "large" }), el("strong", { text: name }),
                               presenceBadge(userId)),
                            trustWords.node, actions, devices, reach.node, errors.node);
  dialog.node.addEventListener("close", stop);
  load();
  if (!self) {
    attempt(null, async () => call("user_reachability", { userId, workspaceId: await activeWorkspace() }, "asking how they can be reached"))
      .then((r) => { if (r) reach.say(reachabilityWords(name, r)); });
  }
  return dialog;
}
