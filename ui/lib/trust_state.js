// Whom this device distrusts, as the trust document says (`export_trust`): users as a whole and single
// devices. Read again when the core tells of a trust change ("trust", "trustdoc") and after a change made
// here; listeners hear of every read. The page decides nothing of trust: the core's send gate and its
// statuses stay the rule, this only lets the window say "distrusted" where it shows a person.
import { call } from "./calls.js";
import { onUiEvent } from "./events.js";

const listeners = new Set();
let users = {};

/// Reads the trust document again.
export async function loadTrust() {
  const text = await call("export_trust", {}, "reading whom you trust");
  try {
    const doc = JSON.parse(String(text));
    users = doc && doc.users && typeof doc.users === "object" ? doc.users : {};
  } catch {
    users = {};
  }
  for (const listener of listeners) {
    try {
      listener();
    } catch (error) {
      console.error(error);
    }
  }
}

/// Calls `listener()` after every read; answers the function that stops it.
export function onTrust(listener) {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

const on = (register) => !!(register && typeof register === "object" && register.value === true);

/// Whether the user is distrusted as a whole.
export function isDistrusted(userId) {
  const entry = users[userId];
  return !!entry && on(entry.distrusted);
}

/// Whether one device of the user is distrusted.
export function isDeviceDistrusted(userId, deviceId) {
  const entry = users[userId];
  return !!entry && !!entry.distrusted_devices && on(entry.distrusted_devices[deviceId]);
}

/// The users distrusted as a whole.
export function distrustedUsers() {
  return Object.keys(users).filter(isDistrusted).sort();
}

/// Distrusts the user, or trusts them again, and reads the document again.
export async function setUserDistrusted(userId, distrusted) {
  await call("set_user_distrusted", { userId, distrusted }, distrusted ? "distrusting" : "trusting again");
  await loadTrust();
}

/// Distrusts one device of the user, or trusts it again, and reads the document again.
export async function setDeviceDistrusted(userId, deviceId, distrusted) {
  await call("set_device_distrusted", { userId, deviceId, distrusted }, distrusted ? "distrusting the device" : "trusting the device again");
  await loadTrust();
}

for (const kind of ["trust", "trustdoc"]) {
  onUiEvent(kind, () => { loadTrust().catch((error) => console.error(`trust: ${error}`)); });
}

/// The users a send gate refusal ("trust_gate:<ids>") names; null for any other error text.
export function gateUsers(errorText) {
  const text = String(errorText);
  return text.startsWith("trust_gate:") ? text.slice("trust_gate:".length).split(",").filter(Boolean) : null;
}
