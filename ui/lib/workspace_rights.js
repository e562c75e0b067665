// The words this window and the server share for workspaces and the organisation (roles, join policies,
// admit modes, plugins, device actions), and what a role is offered. The page only decides what it offers,
// from the role the core reports; the server decides what happens, and its refusal is shown in its words.

/// The role of a workspace's creator: nobody changes it or removes its holder.
export const kOwnerRole = "owner";
/// The roles that administer a workspace: its members, invitations, join requests, settings and emoji.
export const kManagingRoles = [kOwnerRole, "admin"];
/// The roles a person can be given, invited or added with, in the order they are offered.
export const kAssignableRoles = [
  { role: "member", label: "Member" },
  { role: "admin", label: "Administrator" },
  { role: "guest", label: "Guest" },
];
/// The role texts the conversation list names the organisation's administrators by (`self_role`).
export const kOrgAdminRoles = ["admin", kOwnerRole];

/// How people join a workspace (its join policy).
export const kJoinPolicies = [
  { policy: "invite", label: "Only people invited or given a link" },
  { policy: "request", label: "Anyone may ask; administrators decide" },
  { policy: "open", label: "Anyone may join at once" },
];
/// How an invite link admits whoever redeems it.
export const kAdmitModes = [
  { mode: "join", label: "Joins at once" },
  { mode: "request", label: "Asks the administrators" },
];
/// How long a new invite link lasts, in seconds.
export const kInviteLifetimes = [
  { seconds: 24 * 3600, label: "One day" },
  { seconds: 7 * 24 * 3600, label: "One week" },
  { seconds: 30 * 24 * 3600, label: "30 days" },
];
/// The plugins a workspace switches on or off, by the ids the core checks.
export const kWorkspacePlugins = [
  { id: "notes", label: "Notes" },
  { id: "polls", label: "Polls" },
  { id: "artifacts", label: "Artifacts" },
  { id: "jitsi", label: "Meetings" },
];
/// The status of an invitation that still waits for its invitee's answer.
export const kPendingStatus = "pending";
/// What an organisation administrator may do to a device.
export const kDeviceActions = { approve: "approve", revoke: "revoke", restore: "restore" };

const kRoleWords = new Map([[kOwnerRole, "Owner"], ...kAssignableRoles.map((r) => [r.role, r.label])]);

/// A role in words; a role this window does not know is shown as the server names it.
export function roleLabel(role) {
  return kRoleWords.get(role) || role || "no role";
}

/// The person's place in a workspace in a sentence: "You are a member here.", "You own this workspace.";
/// a role this window does not know is named as the server names it.
export function roleSentence(role) {
  if (role === kOwnerRole) return "You own this workspace.";
  if (!kRoleWords.has(role)) return role ? `Your role here: ${role}.` : "You have no role here.";
  const words = kRoleWords.get(role).toLowerCase();
  return `You are ${/^[aeiou]/.test(words) ? "an" : "a"} ${words} here.`;
}

/// Whether the person administers the workspace `ws` (a MyWorkspaceInfo).
export function manages(ws) {
  return !!ws && kManagingRoles.includes(ws.yourRole);
}

/// The roles the person may invite someone into `ws` with: a manager any, a member those the workspace
/// does not keep to its managers, anyone else none.
export function invitableRoles(ws) {
  if (!ws) return [];
  if (manages(ws)) return kAssignableRoles;
  if (ws.yourRole !== "member") return [];
  return kAssignableRoles.filter((r) => (r.role === "member" && !ws.restrictInviteMember) ||
                                        (r.role === "guest" && !ws.restrictInviteGuest));
}

/// Whether the person may mint invite links of `ws` (a link admits as a member).
export function mayMintLinks(ws) {
  return invitableRoles(ws).some((r) => r.role === "member");
}

/// Whether the person may rename the channel whose ConvMetaView is `meta` (null when not joined) in `ws`:
/// its owner, its channel admins and the workspace's managers.
export function mayRename(ws, meta, selfUser) {
  if (manages(ws)) return true;
  return !!meta && (meta.ownerUserId === selfUser || (meta.channelAdmins || []).includes(selfUser));
}
