// The user's settings document (notification levels, mutes, do-not-disturb, quiet hours, sounds, home
// streams, message backup) as the core last answered it. Every command that changes it answers the whole
// document, which `change` takes; one that arrives from the user's other devices is told by the "settings"
// event and read again. After a change made here the document goes to the program's notification policy file
// (`write_notif_policy_cache`) and, while settings sync is on, to the user's other devices
// (`sync_settings`).
import { call } from "./calls.js";
import { onUiEvent } from "./events.js";

/// The end a mute "until I unmute it" is given: far beyond any date, and still a time the core keeps.
export const kMuteForever = Date.UTC(9999, 0, 1);

const listeners = new Set();
let current = null;
let syncOn = false;

function take(text) {
  try {
    const doc = JSON.parse(String(text));
    if (!doc || typeof doc !== "object") return;
    current = doc;
  } catch {
    return;
  }
  for (const listener of listeners) {
    try {
      listener(current);
    } catch (error) {
      console.error(error);
    }
  }
}

/// The document last read (null before the first read).
export function settingsDoc() {
  return current;
}

/// The value of the register `name` of the document, or `fallback`.
export function setting(name, fallback = null) {
  const register = current && current[name];
  return register && typeof register === "object" && "value" in register ? register.value : fallback;
}

/// Calls `listener(doc)` after every change; answers the function that stops it.
export function onSettings(listener) {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/// Reads the document from the core.
export async function loadSettings() {
  take(await call("export_user_settings", {}, "reading your settings"));
  return current;
}

/// Runs `command` with `args` (a command that answers the whole document), takes its answer and passes
/// the change on. Rejects with the command's error text.
export async function change(command, args, label) {
  const text = await call(command, args, label);
  take(text);
  passOn(String(text));
  return current;
}

/// What settings sync is set to, as the sync switch last answered it.
export function noteSyncEnabled(enabled) {
  syncOn = !!enabled;
}

function passOn(text) {
  call("write_notif_policy_cache", { json: text }, "keeping the notification policy")
    .catch((error) => console.error(`notification policy: ${error}`));
  if (syncOn) call("sync_settings", {}, "sending the settings to your devices").catch((error) => console.error(`settings sync: ${error}`));
}

// Another device's document was merged into this one: read the result.
onUiEvent("settings", () => { loadSettings().catch((error) => console.error(`settings: ${error}`)); });
