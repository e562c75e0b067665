// Settings → Account and devices: who the person is to others (display name, fingerprint, presence), this
// device's place in the account, the recovery phrase and the identity backup, the account's devices with
// their trust and the history moved between them, settings sync, the profiles on this computer, and
// signing out.
import { el, button, replace, readOnlyText } from "../../lib/dom.js";
import { call, errorRegion, attempt, statusLine } from "../../lib/calls.js";
import { field, confirmDialog } from "../../lib/dialog.js";
import { section, checkbox, choice, formatTime } from "../../lib/form.js";
import { session, nameOf } from "../../lib/session.js";
import { noteOwnPresenceSettings } from "../../lib/presence.js";
import { isDeviceDistrusted, setDeviceDistrusted, loadTrust } from "../../lib/trust_state.js";
import { loadSettings, noteSyncEnabled } from "../../lib/settings_doc.js";
import { groupedFingerprint } from "../../lib/names.js";
import { profilesPanel } from "../../lib/local_profiles.js";
import { documentControls } from "./documents.js";

/// The presence modes the server knows, in words.
const kPresenceModes = [
  ["auto", "Automatically: active while you use Velnor"],
  ["away", "Away"],
  ["dnd", "Do not disturb"],
  ["invisible", "Invisible: offline to others"],
];

function youSection() {
  const errors = errorRegion();
  const name = el("input", { type: "text", value: nameOf(session.selfUser), attrs: { "aria-label": "Display name" } });
  const fingerprint = el("code", { class: "fingerprint", attrs: readOnlyText("Your fingerprint") });
  attempt(null, () => call("fingerprint")).then((fp) => { if (fp) fingerprint.textContent = groupedFingerprint(fp); });
  return section("Display name",
                 el("form", { on: { submit: async (e) => {
                   e.preventDefault();
                   const done = await attempt(errors, () => call("set_display_name", { displayName: name.value.trim() },
                                                                 "changing the display name"));
                   if (done !== undefined) session.names.set(session.selfUser, name.value.trim());
                 } } }, field("Display name", name), el("button", { type: "submit", text: "Save display name" })),
                 el("div", { class: "field" }, el("span", { text: "Your fingerprint" }), fingerprint),
                 errors.node);
}

function presenceSection() {
  const errors = errorRegion();
  const mode = choice("Show me as", kPresenceModes);
  const away = el("input", { type: "number", min: 0, max: 1440, attrs: { "aria-label": "Away after minutes without use" } });
  const status = statusLine();
  function show(s) {
    if (!s) return;
    mode.value = s.mode;
    away.value = s.awayAfterMinutes;
    const words = (kPresenceModes.find(([m]) => m === s.mode) || [s.mode, s.mode])[1];
    status.say(`Others see you as: ${words}. Without use for ${s.awayAfterMinutes} minutes you show as away.`);
    noteOwnPresenceSettings(s);
  }
  attempt(errors, () => call("get_presence_settings", {}, "reading your presence settings")).then(show);
  mode.addEventListener("change", async () => {
    show(await attempt(errors, () => call("set_presence_mode", { mode: mode.value }, "changing your presence")));
  });
  away.addEventListener("change", async () => {
    const minutes = Number(away.value);
    if (!Number.isInteger(minutes) || minutes < 0) {
      errors.show("The away time is a whole number of minutes.");
      return;
    }
    show(await attempt(errors, () => call("set_away_timeout", { minutes }, "changing the away time")));
  });
  return section("Presence", field("Show me as", mode), field("Away after minutes without use", away), status.node, errors.node);
}

function deviceSection() {
  const facts = statusLine();
  facts.say("Asking…");
  attempt(null, async () => {
    const [first, approved, role, posture] = await Promise.all([
      call("is_first_device"), call("is_approved"), call("self_role"), call("posture")]);
    const lines = [
      first ? "This device registered your account: it is its first device."
            : "This run of Velnor did not register your account's first device here.",
      approved ? "It is approved: it reads and sends your messages." : "It is not approved yet: approve it on a device already signed in.",
      `Your role on the server: ${role}.`,
      posture === "compliance"
        ? "The server is in compliance mode: it lets no encrypted conversation be opened."
        : `The server's posture: ${posture}.`,
    ];
    facts.say(lines.join(" "));
    return true;
  }).then((done) => { if (!done) facts.say("This device's state could not be read."); });
  return section("This device", facts.node);
}

/// A phrase shown once, with the way to say it has been kept.
function shownOnce(phrase, words) {
  const box = el("div", { class: "shown-once" },
                 el("p", { text: words }),
                 el("code", { class: "phrase", text: phrase, attrs: readOnlyText("Recovery phrase") }), " ");
  box.append(button("I have written it down", () => box.remove()));
  return box;
}

function recoverySection() {
  const errors = errorRegion();
  const shown = el("div", {});
  const status = statusLine();
  const keep = "Write this recovery phrase down and keep it safe: it is shown only now. With it you can open this profile if " +
               "the key store loses its key, and a new device of yours can approve itself.";
  attempt(errors, () => call("take_recovery_code", {}, "reading the new recovery phrase")).then((phrase) => {
    if (phrase) replace(shown, shownOnce(phrase, keep));
    else status.say("Your recovery phrase was shown once, when it was made. If you lost it, make a new one: the old one then stops working.");
  });
  return section("Recovery phrase", shown, status.node,
                 el("div", { class: "actions" },
                    button("Make a new recovery phrase", () => confirmDialog("Make a new recovery phrase",
                      "The phrase you have now stops opening this profile and stops approving new devices. The new one is shown once.",
                      "Make a new phrase", () => attempt(errors, async () => {
                        const phrase = await call("rotate_recovery_key", {}, "making a new recovery phrase");
                        replace(shown, shownOnce(phrase, keep));
                        status.say("");
                        return true;
                      }))),
                    button("Revoke the recovery phrase", () => confirmDialog("Revoke the recovery phrase",
                      "Nobody can then open this profile with the phrase you have now. Velnor makes a new phrase the next time it opens this profile, and shows it then.",
                      "Revoke it", () => attempt(errors, async () => {
                        await call("revoke_recovery_key", {}, "revoking the recovery phrase");
                        replace(shown);
                        status.say("The recovery phrase was revoked. A new one is made and shown the next time Velnor opens this profile.");
                        return true;
                      })))),
                 errors.node);
}

function identityBackupSection() {
  const errors = errorRegion();
  const phrase = el("textarea", { rows: 2, autocomplete: "off", spellcheck: false,
                                  attrs: { "aria-label": "Recovery phrase for the identity backup" } });
  const status = statusLine();
  return section("Identity backup",
                 el("p", { class: "note", text: "Your account's identity, sealed under a recovery phrase, is kept by the server so that a new device of yours can approve itself with that phrase. Your first device backs it up under the recovery phrase when it registers; back it up again here under the phrase you keep." }),
                 el("form", { on: { submit: async (e) => {
                   e.preventDefault();
                   if (!phrase.value.trim()) {
                     errors.show("Enter the recovery phrase to seal your identity under.");
                     return;
                   }
                   const done = await attempt(errors, () => call("backup_identity", { phrase: phrase.value }, "backing up your identity"));
                   phrase.value = "";
                   if (done !== undefined) status.say("Your identity was backed up under that phrase.");
                 } } }, field("Recovery phrase for the identity backup", phrase),
                    el("button", { type: "submit", text: "Back up the identity" })),
                 status.node, errors.node);
}

/// The conversations whose history devices of the account hold for each other (not open channels,
/// unsecured DMs or the account's own group).
const sharedHistory = (conv) => !/^(open|udm|self):/.test(conv);

function devicesSection() {
  const errors = errorRegion();
  const list = el("ul", { attrs: { role: "list", "aria-label": "Devices" } });
  const status = statusLine();
  const group = el("div", {});
  async function load() {
    await attempt(null, loadTrust);
    const devices = await attempt(errors, () => call("list_my_devices", {}, "listing your devices"));
    if (!devices) return;
    replace(list, ...devices.map((d) => {
      const name = d.name || d.deviceId;
      const distrusted = isDeviceDistrusted(session.selfUser, d.deviceId);
      const facts = [d.current ? "this device" : null, d.approved ? "approved" : "not approved",
                     d.online ? "online" : `last seen ${formatTime(d.lastSeenMs)}`, d.platform || null,
                     distrusted ? "distrusted" : null].filter(Boolean).join(", ");
      return el("li", {}, el("span", { text: `${name} (${facts})` }), " ",
                d.current ? null : button("Send history", () => sendHistory(d, name), { name: `Send history to ${name}` }),
                d.current ? null : button(distrusted ? "Trust again" : "Distrust", async () => {
                  const done = await attempt(errors, () => setDeviceDistrusted(session.selfUser, d.deviceId, !distrusted));
                  if (done !== undefined) load();
                }, { name: distrusted ? `Trust ${name} again` : `Distrust ${name}` }),
                d.current ? null : button("Remove", () => confirmDialog(`Remove ${name}`,
                  `${name} leaves every encrypted conversation of your account and can no longer read or send as you.`,
                  "Remove the device", () => attempt(errors, async () => {
                    const count = await call("remove_device", { deviceId: d.deviceId }, "removing the device");
                    status.say(`${name} was removed from ${count} conversation${count === 1 ? "" : "s"}.`);
                    load();
                    return true;
                  })), { name: `Remove ${name}` }));
    }));
    const mine = devices.find((d) => d.current);
    // Only a server that tells the devices' groups (selfGroupsKnown) says that this device has none.
    replace(group, mine && mine.selfGroupsKnown && !mine.selfGroup ? el("p", { class: "note" },
      "This device has no group of your own devices yet, so settings, trust and history cannot move between them. ",
      button("Create the device group", async () => {
        const done = await attempt(errors, () => call("create_self_group", {}, "creating the group of your devices"));
        if (done !== undefined) {
          status.say("The group of your devices was created.");
          load();
        }
      })) : null);
  }
  async function sendHistory(d, name) {
    const done = await attempt(errors, () => call("transfer_history", { deviceId: d.deviceId, maxPerConv: 0, sinceMs: 0 },
                                                  "sending the history"));
    if (done !== undefined) status.say(`The history of the conversations you share with ${name} is on its way to it.`);
  }
  async function askHistory() {
    const convs = session.order.filter(sharedHistory);
    for (const conv of convs) {
      if (await attempt(errors, () => call("request_history", { conv }, "asking for the history")) === undefined) return;
    }
    status.say(convs.length
      ? `Asked for the history of ${convs.length} conversation${convs.length === 1 ? "" : "s"}: it comes from the server's backup or from your other devices while they run.`
      : "There is no conversation to ask the history of yet.");
  }
  load();
  return section("Devices", list, group,
                 el("div", { class: "actions" }, button("Ask your other devices for the history", askHistory)),
                 status.node, errors.node);
}

function syncSection() {
  const errors = errorRegion();
  const enabled = checkbox("Sync settings with your other devices");
  const status = statusLine();
  function show(s) {
    if (!s) return;
    enabled.input.checked = !!s.enabled;
    noteSyncEnabled(s.enabled);
    status.say((s.enabled ? "Your settings go to your other devices when you change them." :
      "Your settings stay on this device.") + (s.lastError ? ` Last failure: ${s.lastError}` : ""));
  }
  attempt(errors, () => call("sync_status")).then(show);
  enabled.input.addEventListener("change", async () => {
    await attempt(errors, () => call("sync_set_enabled", { enabled: enabled.input.checked }, "changing settings sync"));
    // What is, whatever the change did.
    show(await attempt(null, () => call("sync_status")));
  });
  return section("Settings sync", enabled.node, status.node,
                 ...documentControls("Settings document", {
                   errors, status,
                   send: { label: "Send the settings to your devices now", command: "sync_settings", what: "sending the settings",
                           said: "Your settings were sent to your other devices." },
                   show: { label: "Show the settings document", command: "export_user_settings", what: "reading the settings" },
                   take: { label: "Import these settings", command: "import_user_settings", what: "importing the settings",
                           reload: loadSettings, said: "The settings document replaced your settings on this device." },
                 }),
                 errors.node);
}

function signOutSection({ onSignedOut }) {
  const errors = errorRegion();
  return section("Sign out",
                 el("p", { class: "note", text: "Signing out keeps your messages on this computer; sign in again to read and send them." }),
                 button("Sign out", () => confirmDialog("Sign out", "Sign out of this account on this device?", "Sign out now", () => attempt(errors, async () => {
                   await call("sign_out", {}, "signing out");
                   if (onSignedOut) onSignedOut();
                   return true;
                 }))), errors.node);
}

export function accountGroup(context) {
  return [youSection(), presenceSection(), deviceSection(), recoverySection(), identityBackupSection(), devicesSection(),
          syncSection(), section("Profiles on this computer", profilesPanel().node), signOutSection(context)];
}
