// Scheduled messages: the user's list (`scheduled_messages`, local rows and the server's), read again on the
// "scheduled" event and after each change. A local row is sent only when the window asks
// (`flush_due_scheduled`): at the time of the soonest due one, and every kScheduledFlushEveryMs besides,
// while the main view is shown. Listeners hear of every change of the list.
import { call } from "./calls.js";
import { onUiEvent } from "./events.js";

/// How often the window asks for due local rows to be sent, whatever the list says.
export const kScheduledFlushEveryMs = 30_000;
/// The longest a timer is set for (a timer of more than 2^31 ms fires at once).
const kLongestTimerMs = 2 ** 31 - 1;

let entries = [];
const listeners = new Set();
let timer = null;
let every = null;

export function onScheduled(listener) {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/// The scheduled messages of `conv` (all of them without one), the soonest first.
export const scheduledOf = (conv) => entries.filter((e) => !conv || e.conversation === conv);

export async function loadScheduled() {
  entries = (await call("scheduled_messages", {}, "reading the scheduled messages")) || [];
  for (const listener of listeners) listener();
  plan();
}

function plan() {
  clearTimeout(timer);
  const soonest = entries.filter((e) => !e.serverHeld).reduce((at, e) => Math.min(at, e.sendAtMs), Infinity);
  if (soonest === Infinity) return;
  timer = setTimeout(flush, Math.min(Math.max(soonest - Date.now(), 0) + 200, kLongestTimerMs));
}

async function flush() {
  try {
    const sent = await call("flush_due_scheduled", {}, "sending the scheduled messages");
    if (sent && sent.length) await loadScheduled();
    else plan();
  } catch (error) {
    console.error(`scheduled messages: ${error}`);
  }
}

/// Starts the sending of due local rows (once the main view is shown).
export function startScheduled() {
  if (every) return;
  every = setInterval(flush, kScheduledFlushEveryMs);
  loadScheduled().catch((error) => console.error(`scheduled messages: ${error}`));
}

onUiEvent("scheduled", () => { if (every) loadScheduled().catch((error) => console.error(`scheduled messages: ${error}`)); });
