// What a person's role in an open channel lets the window offer, from the channel's record (its owner,
// its channel admins, its moderators). The page only decides what it offers: the server decides what
// happens, and its refusal is shown in its words.
import { call } from "../../lib/calls.js";
import { session, takeMeta } from "../../lib/session.js";

/// The roles a member can be given, in the order they are offered (the server's words).
export const kChannelRoles = [
  { role: "member", label: "Member" },
  { role: "moderator", label: "Moderator" },
  { role: "admin", label: "Channel admin" },
];

/// The role of `user` in the channel whose record is `meta`: "owner", "admin", "moderator" or "member".
export function channelRole(meta, user) {
  if (!meta) return "member";
  if (meta.ownerUserId === user) return "owner";
  if ((meta.channelAdmins || []).includes(user)) return "admin";
  if ((meta.moderators || []).includes(user)) return "moderator";
  return "member";
}

/// The role's words.
export function roleLabel(role) {
  return role === "owner" ? "Owner" : (kChannelRoles.find((r) => r.role === role) || kChannelRoles[0]).label;
}

/// What the signed-in person may do in the channel `meta`: manage (its settings, roles, decorations, public
/// view: the owner and channel admins), moderate (mute, pin, delete another's post, block and remove:
/// those and its moderators), own (hand it over).
export function rightsIn(meta) {
  const role = channelRole(meta, session.selfUser);
  const manage = role === "owner" || role === "admin";
  return { role, own: role === "owner", manage, moderate: manage || role === "moderator" };
}

/// The channel's record as the server lists it now (its roles and rules as they stand); the session's record
/// when the listing does not name it.
export async function freshMeta(conv) {
  const listed = (await call("list_open_channels", {}, "reading the channel") || []).find((m) => m.id === conv);
  if (listed && session.metas.has(conv)) takeMeta(listed);
  return listed || session.metas.get(conv) || null;
}
