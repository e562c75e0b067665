// The conversations the user archived, as the server keeps them for all of the user's devices
// (`list_archived_conversations`, `set_conversation_archived`, and the "conversationArchived" event from
// another device); a conversation whose metadata says archived counts too. Listeners hear of every change.
import { call } from "./calls.js";
import { onUiEvent } from "./events.js";
import { session } from "./session.js";

const archived = new Set();
const listeners = new Set();

export function onArchive(listener) {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

function changed() {
  for (const listener of listeners) listener();
}

export async function loadArchived() {
  const list = await call("list_archived_conversations", {}, "reading the archived conversations");
  archived.clear();
  for (const a of list || []) archived.add(a.conversation);
  changed();
}

export function isArchived(conv) {
  const meta = session.metas.get(conv);
  return archived.has(conv) || !!(meta && meta.archived);
}

/// Whether the user's own archive holds `conv`: what setArchived changes. A channel its admins archived
/// is listed as archived without being in it.
export function inOwnArchive(conv) {
  return archived.has(conv);
}

/// Archives `conv` or takes it out of the archive; answers true once the request is sent.
export async function setArchived(conv, on) {
  await call("set_conversation_archived", { conversation: conv, archived: on, archivedAtMs: Date.now() },
             on ? "archiving" : "taking out of the archive");
  if (on) archived.add(conv);
  else archived.delete(conv);
  changed();
  return true;
}

onUiEvent("conversationArchived", (e) => {
  if (e.archived) archived.add(e.conversation);
  else archived.delete(e.conversation);
  changed();
});
