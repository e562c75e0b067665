// Unread counts and last messages of the conversations, for the list and the tray's badge. A conversation's
// read cursor (`list_read_cursors`, `set_read_cursor`) is the sending time of the newest message read; the
// unread ones are the others' messages of its newest page sent after it, and those that arrive while
// another conversation is open. A last message that disappears (its `expireAt` passed) leaves the list at
// once, and the conversation's newest page is read again for what now stands last.
import { call } from "./calls.js";
import { session } from "./session.js";
import { onlyChanges } from "./carried.js";
import { whenExpired } from "./expiry.js";

/// The messages of each conversation's newest page looked at for its count and its last message.
export const kUnreadLookBack = 50;

const cursors = new Map();
const counts = new Map();
const lastMessages = new Map();
const expiries = new Map();  // conversation -> the cancel of its last message's expiry wait
const listeners = new Set();
let badge = -1;

export function onUnread(listener) {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

function changed() {
  let total = 0;
  for (const n of counts.values()) total += n;
  if (total !== badge) {
    badge = total;
    call("set_unread_badge", { count: total }).catch((error) => console.error(`unread badge: ${error}`));
  }
  for (const listener of listeners) listener();
}

export const unreadOf = (conv) => counts.get(conv) || 0;
/// How far the person has read `conv` (ms; 0 before any read).
export const cursorOf = (conv) => cursors.get(conv) || 0;
export const lastMessageOf = (conv) => lastMessages.get(conv);

const isOthers = (m) => m.senderUser !== session.selfUser;

/// Makes `message` the last one of `conv`, until it expires.
function setLast(conv, message) {
  lastMessages.set(conv, message);
  if (expiries.has(conv)) expiries.get(conv)();
  expiries.delete(conv);
  const cancel = whenExpired(message, () => lastExpired(conv, message));
  if (lastMessages.get(conv) === message) expiries.set(conv, cancel);
}

/// The last message of `conv` expired: its words leave the list now, and the newest page (which the core
/// reads without what expired) names the last message that remains.
async function lastExpired(conv, message) {
  expiries.delete(conv);
  if (lastMessages.get(conv) !== message) return;
  lastMessages.delete(conv);
  changed();
  await readNewest(conv);
  changed();
}

/// Reads the newest page of `conv` for its count and its last message.
async function readNewest(conv) {
  try {
    const page = await call("message_page", { conv, before: 0, limit: kUnreadLookBack }, "reading the conversations");
    const cursor = cursors.get(conv) || 0;
    const shown = page.messages.filter((m) => !onlyChanges(m));
    counts.set(conv, shown.filter((m) => m.sentAt > cursor && isOthers(m)).length);
    if (shown.length) setLast(conv, shown[shown.length - 1]);
  } catch (error) {
    console.error(`unread of a conversation: ${error}`);
  }
}

/// Reads the cursors and each conversation's newest page once.
export async function loadUnread() {
  try {
    for (const c of await call("list_read_cursors", {}, "reading the read cursors")) cursors.set(c.conversation, c.lastReadMs);
  } catch (error) {
    console.error(`read cursors: ${error}`);
  }
  // Open channels are the server's: their counts come from what arrives.
  await Promise.all(session.order.filter((conv) => !conv.startsWith("open:")).map(readNewest));
  changed();
}

/// A message that arrived live; `open` when its conversation is on screen (it is read at once).
export function arrived(message, open) {
  if (message.reactTarget || message.editTarget || message.deleteTarget || message.systemAction || onlyChanges(message)) return;
  setLast(message.conversation, message);
  if (!open && isOthers(message)) counts.set(message.conversation, unreadOf(message.conversation) + 1);
  changed();
}

/// The conversation was read up to `sentAt`: its count goes to 0 and the cursor moves forward.
export function markRead(conv, sentAt) {
  const before = cursors.get(conv) || 0;
  counts.set(conv, 0);
  if (sentAt > before) {
    cursors.set(conv, sentAt);
    call("set_read_cursor", { conversation: conv, lastReadMs: sentAt }).catch((e) => console.error(`read cursor: ${e}`));
  }
  changed();
}

/// A read cursor moved on another device.
export function cursorMoved(conv, lastReadMs) {
  if (lastReadMs <= (cursors.get(conv) || 0)) return;
  cursors.set(conv, lastReadMs);
  const last = lastMessages.get(conv);
  if (last && last.sentAt <= lastReadMs) counts.set(conv, 0);
  changed();
}

/// The last message shown for `conv` (the timeline's newest), kept for the list.
export function noteLast(conv, message) {
  if (onlyChanges(message)) return;
  setLast(conv, message);
  for (const listener of listeners) listener();
}
