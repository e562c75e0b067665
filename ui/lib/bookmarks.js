// The user's bookmarks, as the server keeps them for all of the user's devices (`list_bookmarks`,
// `set_bookmark`), one per conversation and message. Listeners hear of every change.
import { call } from "./calls.js";

const marks = new Map();  // "<conversation>\n<message>" → {conversation, messageId, savedAtMs, note}
const listeners = new Set();
let loaded = null;

const keyOf = (conv, id) => `${conv}\n${id}`;

export function onBookmarks(listener) {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

function changed() {
  for (const listener of listeners) listener();
}

/// Reads the bookmarks (once; again with `again`).
export function loadBookmarks(again = false) {
  if (!loaded || again) {
    loaded = call("list_bookmarks", {}, "reading the bookmarks").then((list) => {
      marks.clear();
      for (const b of list || []) marks.set(keyOf(b.conversation, b.messageId), b);
      changed();
    });
    loaded.catch(() => { loaded = null; });
  }
  return loaded;
}

export const isBookmarked = (conv, id) => marks.has(keyOf(conv, id));

/// The bookmarks, the newest first.
export const bookmarks = () => [...marks.values()].sort((a, b) => b.savedAtMs - a.savedAtMs);

/// Bookmarks message `id` of `conv` (or takes the bookmark away); answers true once the request is sent.
export async function setBookmark(conv, id, on) {
  const savedAtMs = Date.now();
  await call("set_bookmark", { conversation: conv, messageId: id, on, savedAtMs, note: "" }, on ? "bookmarking" : "removing the bookmark");
  if (on) marks.set(keyOf(conv, id), { conversation: conv, messageId: id, savedAtMs, note: "" });
  else marks.delete(keyOf(conv, id));
  changed();
  return true;
}
