// What the page knows of the signed-in account: the ProfileSnapshot that `resume` answers (device, self
// user, conversations with their ConvMetaViews, display names, workspaces), brought up to date with
// `sync_conversations`. Listeners hear of every change.
import { call } from "./calls.js";

const listeners = new Set();

export const session = {
  deviceId: "",
  selfUser: "",
  /** conversation id → ConvMetaView */
  metas: new Map(),
  /** conversation ids in the stored order */
  order: [],
  /** user id → display name */
  names: new Map(),
  /** the chosen workspace's id ("" for none) and the workspaces (MyWorkspaceInfo) as list_workspaces answers */
  workspaceId: "",
  workspaces: [],
  /** user id → UserProfileView, and workspace id → user id → WorkspaceProfileView, from the last listing */
  profiles: new Map(),
  workspaceProfiles: new Map(),
};

function notify() {
  for (const listener of listeners) listener(session);
}

/// Calls `listener(session)` after every change.
export function onSession(listener) {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/// Takes a ProfileSnapshot.
export function takeSnapshot(snapshot) {
  session.deviceId = snapshot.deviceId || "";
  session.selfUser = snapshot.selfUser || "";
  session.metas = new Map((snapshot.metas || []).map((m) => [m.id, m]));
  session.order = [...(snapshot.conversations || [])];
  for (const id of session.metas.keys()) if (!session.order.includes(id)) session.order.push(id);
  session.names = new Map(Object.entries(snapshot.displayNames || {}));
  takeWorkspaces(snapshot.workspaces);
  notify();
}

/// Takes a WorkspaceListInfo: the chosen workspace stays chosen while the list holds it; otherwise the
/// server's active one, else the first, else none.
export function takeWorkspaces(list) {
  if (!list) return;
  session.workspaces = list.workspaces || [];
  const holds = (id) => !!id && session.workspaces.some((w) => w.id === id);
  session.workspaceId = holds(session.workspaceId) ? session.workspaceId :
    holds(list.activeId) ? list.activeId : (session.workspaces[0] && session.workspaces[0].id) || "";
  notify();
}

/// Takes a conversation's record as a listing gives it now (a channel's rules, roles or archive changed),
/// so that every screen reading the session's records sees it; the listeners hear of it when what the
/// conversation list shows of it (its name, whether it is archived) changed.
export function takeMeta(meta) {
  const before = session.metas.get(meta.id) || {};
  session.metas.set(meta.id, { ...before, ...meta });
  if (before.name !== meta.name || !!before.archived !== !!meta.archived) notify();
}

/// Chooses the workspace whose conversations the list shows and in which new ones are made.
export function chooseWorkspace(id) {
  session.workspaceId = id;
  notify();
}

/// Asks the core for the conversations again (a SyncSnapshot), keeping the stored order of those known.
export async function refreshConversations() {
  const sync = await call("sync_conversations", {}, "updating the conversations");
  session.selfUser = sync.selfUser || session.selfUser;
  session.metas = new Map((sync.conversations || []).map((m) => [m.id, m]));
  session.order = session.order.filter((id) => session.metas.has(id));
  for (const id of session.metas.keys()) if (!session.order.includes(id)) session.order.push(id);
  for (const [user, name] of Object.entries(sync.displayNames || {})) session.names.set(user, name);
  session.profiles = new Map(Object.entries(sync.profiles || {}));
  session.workspaceProfiles = new Map(Object.entries(sync.workspaceProfiles || {})
    .map(([ws, users]) => [ws, new Map(Object.entries(users || {}))]));
  if (!session.workspaceId) {
    try {
      takeWorkspaces(await call("list_workspaces", {}, "reading the workspaces"));
    } catch {
      // The workspace is asked for again where it is needed.
    }
  }
  notify();
}

let workspacesAsked = false;

/// The active workspace's id, for the DM, channel and search commands; the empty text for an account in no
/// workspace, which the server takes as none (a search then looks at every user).
export async function activeWorkspace() {
  if (!session.workspaceId && !workspacesAsked) {
    takeWorkspaces(await call("list_workspaces", {}, "reading the workspaces"));
    workspacesAsked = true;
  }
  return session.workspaceId;
}

/// The name a user is shown by: the display name the core knows, else the user id.
export function nameOf(userId) {
  if (!userId) return "unknown sender";
  return session.names.get(userId) || userId;
}

/// Notes a user's name learnt elsewhere (a user search).
export function learnName(userId, name) {
  if (userId && name && !session.names.has(userId)) session.names.set(userId, name);
}

/// Whether `meta` is a group DM under the name it was registered with, which nobody changed since: its
/// creator's other members' ids joined with ", ", a name that reads right on the creator's side alone.
function registeredGroupName(meta) {
  if (kindOf(meta.id || "") !== "gdm" || !meta.name || !Array.isArray(meta.memberUsers)) return false;
  const named = meta.name.split(", ");
  const members = new Set(meta.memberUsers);
  return new Set(named).size === named.length && named.length === members.size - 1 && named.every((u) => members.has(u));
}

/// The title of a conversation: its name, else its other members' names, else its id. A group DM nobody
/// renamed is titled by its other members on each side (its registered name stays as it is).
export function titleOf(convId) {
  const meta = session.metas.get(convId);
  if (meta && meta.name && !registeredGroupName(meta)) return meta.name;
  if (meta && meta.memberUsers && meta.memberUsers.length) {
    const others = meta.memberUsers.filter((u) => u !== session.selfUser);
    if (others.length) return others.map(nameOf).join(", ");
    return `${nameOf(session.selfUser)} (you)`;
  }
  return convId;
}

/// The kind of a conversation by its id's prefix: "dm", "gdm", "ch", "open", "udm", "me" or "self".
export function kindOf(convId) {
  return convId.split(":")[0];
}

/// Notes a conversation that the core has just made or joined, before the next listing brings its meta.
export function noteConversation(convId) {
  if (!session.order.includes(convId)) session.order.unshift(convId);
  notify();
}
