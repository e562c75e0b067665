// The workspaces the person belongs to, as the window frames itself by them: the server's list
// (`list_workspaces`) in the person's own order (the settings document's `workspace_order`, changed with
// `set_workspace_order`), those archived apart where the organisation's list (`list_all_workspaces`, its
// administrators' alone) says which they are, and the chosen one, whose conversations the list shows.
import { call } from "./calls.js";
import { session, onSession, takeWorkspaces, chooseWorkspace, refreshConversations, nameOf,
         kindOf } from "./session.js";

const state = {
  /** workspace ids in the person's order */
  order: [],
  /** ids of the workspaces the organisation's list names archived; null while no such list was answered */
  archived: null,
};

/// Whether a conversation's workspace id names no workspace: such conversations are shown with every one.
export function isNoWorkspace(id) {
  return !id || !String(id).trim() || id === "ws:default";
}

/// The workspace record of `id`, or null.
export function workspaceOf(id) {
  return session.workspaces.find((w) => w.id === id) || null;
}

/// The workspace id of the conversation `convId` ("" while its metadata is not known).
export function workspaceOfConversation(convId) {
  const meta = session.metas.get(convId);
  return (meta && meta.workspaceId) || "";
}

/// The chosen workspace's record, or null when none is chosen.
export function chosenWorkspace() {
  return workspaceOf(session.workspaceId);
}

/// Whether the conversation `convId` belongs in the list of the chosen workspace: those of that workspace
/// and those of none (a conversation not listed yet counts as the chosen workspace's). The notes to self
/// are one per workspace: only the chosen workspace's are listed.
export function inChosenWorkspace(convId) {
  const meta = session.metas.get(convId);
  if (!meta) return true;
  const none = isNoWorkspace(meta.workspaceId);
  if (kindOf(convId) === "me") return none ? !session.workspaceId : meta.workspaceId === session.workspaceId;
  return none || !session.workspaceId || meta.workspaceId === session.workspaceId;
}

/// The name `userId` goes by in the workspace `workspaceId`: their profile's name there, else their name.
export function memberName(userId, workspaceId) {
  const there = session.workspaceProfiles.get(workspaceId);
  const profile = there && there.get(userId);
  return (profile && profile.displayName) || nameOf(userId);
}

/// Whether the organisation's list names `id` archived (false while it is not known).
export function isArchived(id) {
  return !!state.archived && state.archived.has(id);
}

/// Whether this window knows which workspaces are archived (the organisation's list answered).
export function archiveKnown() {
  return state.archived !== null;
}

/// The workspaces in the person's order (those the order does not name after, in the server's order).
export function orderedWorkspaces() {
  const at = (id) => {
    const i = state.order.indexOf(id);
    return i < 0 ? state.order.length : i;
  };
  return session.workspaces.map((w, i) => ({ w, i })).sort((a, b) => at(a.w.id) - at(b.w.id) || a.i - b.i).map((x) => x.w);
}

/// The value of a register of the settings document ({value, ts, device} or [value, ts, device]).
export function registerValue(register) {
  return Array.isArray(register) ? register[0] : register && register.value;
}

/// The settings document's notification level for the workspace `id`: "all", "mentions", "nothing", or
/// "inherit" where it follows the default.
export function workspaceLevelIn(documentText, id) {
  try {
    const scope = (JSON.parse(documentText).per_workspace || {})[id];
    const level = scope && registerValue(scope.level);
    return typeof level === "string" ? level : "inherit";
  } catch {
    return "inherit";
  }
}

function takeOrder(documentText) {
  try {
    const value = registerValue(JSON.parse(documentText).workspace_order);
    state.order = Array.isArray(value) ? value.map(String) : [];
  } catch {
    state.order = [];
  }
}

/// Asks for the workspaces, the person's order and, where the organisation lets the person see it, which
/// are archived. Fails with the listing's error; an order that cannot be read stays as it was, and without
/// the organisation's list which are archived is unknown.
export async function refreshWorkspaces() {
  const [list, settings, all] = await Promise.allSettled([
    call("list_workspaces", {}, "reading the workspaces"),
    call("export_user_settings", {}, "reading your settings"),
    call("list_all_workspaces", {}, "reading the organisation's workspaces"),
  ]);
  if (settings.status === "fulfilled") takeOrder(settings.value);
  // Only the organisation's administrators get its list; for anyone else which are archived stays unknown.
  state.archived = all.status === "fulfilled" ? new Set(all.value.filter((w) => w.archived).map((w) => w.id)) : null;
  if (list.status === "rejected") throw list.reason;
  takeWorkspaces(list.value);
}

/// Puts the workspaces in the order `ids` and keeps it in the settings document.
export async function setWorkspaceOrder(ids) {
  takeOrder(await call("set_workspace_order", { order: ids }, "reordering the workspaces"));
  chooseWorkspace(session.workspaceId);  // the same choice, for the listeners to draw the new order
}

/// The person has just joined or made the workspace `id`: the workspaces are asked for again, `id` is
/// chosen, and the conversations follow.
export async function enterWorkspace(id) {
  await refreshWorkspaces();
  if (id && workspaceOf(id)) chooseWorkspace(id);
  refreshConversations().catch((e) => console.error(`conversations: ${e}`));
}

/// Chooses `id` and answers its record.
export function choose(id) {
  chooseWorkspace(id);
  return workspaceOf(id);
}

/// Calls `listener()` after every change of the workspaces or of the choice.
export function onWorkspaces(listener) {
  let last = "";
  return onSession(() => {
    const now = JSON.stringify([session.workspaceId, session.workspaces, state.order, state.archived && [...state.archived]]);
    if (now === last) return;
    last = now;
    listener();
  });
}

/// A workspace's icon and name as the switcher shows them.
export function workspaceLabel(ws) {
  return `${ws.icon ? `${ws.icon} ` : ""}${ws.name || ws.slug || ws.id}`;
}

/// What a workspace's tile in the narrow switcher shows: its icon, else the initials of its name.
export function workspaceTile(ws) {
  if (ws.icon) return ws.icon;
  const words = String(ws.name || ws.slug || ws.id || "?").split(/[\s_-]+/).filter(Boolean);
  return words.slice(0, 2).map((w) => Array.from(w)[0].toUpperCase()).join("") || "?";
}
