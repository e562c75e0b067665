// Workspaces: their members and roles, settings and join rules, archiving, plugins, channels and member
// directory, and the user search. A workspace's owner and admins manage it; a change by anyone else is
// answered "not_authorized", a listing without an error field of its own is refused.

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>

#include "testing/server/router_state.h"

namespace velnor::test_server {

namespace {

// These two texts are for joined(), which refuses the whole request through ex.reject. Replies
// that carry their own error field use short codes such as "unknown_workspace" instead.
constexpr std::string_view kNotMember = "not a workspace member";
constexpr std::string_view kUnknownWorkspace = "unknown workspace";

// Exact match, so an empty or differently cased policy is refused. Elsewhere only "open" and
// "request" are compared by name; "invite" works by being neither.
bool is_known_policy(std::string_view policy) { return policy == "open" || policy == "request" || policy == "invite"; }

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char holding a non-ASCII byte can be.
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The workspace `id` for a change by `user_id`, who must manage it: its record, or null with `error` saying
// why not.
WorkspaceRecord* managed(Exchange& ex, const std::string& id, const std::string& user_id, std::string& error) {
  // `error` is written on the null paths alone. Handlers rely on this: an empty error after the
  // call means the returned pointer can be dereferenced.
  auto it = ex.state.workspaces.find(id);
  if (it == ex.state.workspaces.end()) {
    error = "unknown_workspace";
    return nullptr;
  }
  if (!can_manage(it->second, user_id)) {
    error = "not_authorized";
    return nullptr;
  }
  return &it->second;
}

// The workspace `id` for a listing by `user_id`, who must belong to it; refused otherwise.
const WorkspaceRecord* joined(Exchange& ex, const std::string& id, const std::string& user_id) {
  // On null the request has already been answered by reject, so the caller must return without a
  // reply of its own. Any role is enough here, guests included.
  auto it = ex.state.workspaces.find(id);
  if (it == ex.state.workspaces.end()) {
    ex.reject(kUnknownWorkspace);
    return nullptr;
  }
  if (!it->second.roles.contains(user_id)) {
    ex.reject(kNotMember);
    return nullptr;
  }
  return &it->second;
}

// The role of the member `user_id` of `ws`, for a manager's change of it; null with `error` set when the
// user is no member, or is the owner (`owner_error`: the owner's role and membership are nobody's to change).
std::string* changeable_role(WorkspaceRecord& ws, const std::string& user_id, std::string_view owner_error,
                             std::string& error) {
  // The result points into ws.roles, so the caller changes the role by writing through it, and
  // must not use it after erasing that member.
  auto member = ws.roles.find(user_id);
  if (member == ws.roles.end()) {
    error = "not_a_member";
    return nullptr;
  }
  if (member->second == "owner") {
    error = owner_error;
    return nullptr;
  }
  return &member->second;
}

// Other conversation kinds do not count as channels even when they carry the workspace's id.
// "open" channels are visible to every member, "channel" is the secure kind; the listing and the
// removal below both depend on that split.
bool is_workspace_channel(const proto::ConversationMeta& meta, const std::string& workspace_id) {
  return meta.workspace_id == workspace_id && (meta.kind == "open" || meta.kind == "channel");
}

}  // namespace

// A user without a role entry manages nothing, so callers need no separate membership check before
// a change.
bool can_manage(const WorkspaceRecord& ws, const std::string& user_id) {
  auto role = ws.roles.find(user_id);
  return role != ws.roles.end() && (role->second == "owner" || role->second == "admin");
}

// "owner" is left out on purpose of the rule that ownership is not handed out by role changes: it
// is given at creation, which calls admit_member directly. An empty role fails too, so a default
// has to be filled in before this check.
bool is_assignable_role(std::string_view role) { return role == "admin" || role == "member" || role == "guest"; }

// Sets role and join time together but checks nothing and tells nobody; both are up to the caller.
// try_emplace keeps an existing join time while the role is overwritten: admitted at 1000 and
// again at 5000, a member still shows 1000.
void admit_member(WorkspaceRecord& ws, const std::string& user_id, std::string role, std::int64_t now_ms) {
  ws.joined_ms.try_emplace(user_id, now_ms);
  ws.roles[user_id] = std::move(role);
}

// Pushes one frame to each device listed for the user, and does nothing for an unregistered user.
// Call it after the roles have been changed, since the frame reports the state given in the
// arguments and does not read the workspace.
void tell_membership(Router::State& state, const std::string& workspace_id, const std::string& user_id,
                     bool is_member, const std::string& role) {
  auto user = state.users.find(user_id);
  if (user == state.users.end()) return;
  for (const std::string& d : user->second.devices) {
    push_frame(state, d, proto::WorkspaceMembershipChanged{workspace_id, is_member, role});
  }
}

// True when the workspace takes in everyone, or when the domain of the user's id is on its list.
// The join policy plays no part here.
bool rules_match(const WorkspaceRecord& ws, const std::string& user_id) {
  if (ws.info.auto_join_all_users) return true;
  // The last '@' counts, so an earlier one stays part of the name. An id without any has no domain
  // and can match only through auto_join_all_users.
  const auto at = user_id.rfind('@');
  if (at == std::string::npos) return false;
  const std::string domain = lower_ascii(std::string_view(user_id).substr(at + 1));
  // Whole domains are compared, with case folded on both sides: "Sales.TEST" in the id matches a
  // rule "sales.test" but not a rule "test". Empty rules are skipped, otherwise an id ending in
  // '@' would match them.
  return std::any_of(ws.info.auto_join_domains.begin(), ws.info.auto_join_domains.end(),
                     [&](const std::string& d) { return !d.empty() && lower_ascii(d) == domain; });
}

// A matching rule is enough even under the "request" or "invite" policy, and an open workspace
// needs no rule.
bool joins_without_asking(const WorkspaceRecord& ws, const std::string& user_id) {
  return ws.info.join_policy == "open" || rules_match(ws, user_id);
}

void handle(Exchange& ex, const proto::ListWorkspacesRequest&) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  proto::WorkspaceList list;
  for (const auto& [id, ws] : ex.state.workspaces) {
    auto role = ws.roles.find(device->user_id);
    if (role == ws.roles.end()) continue;
    // Works on a copy because your_role depends on who asks; writing it into ws.info would leak
    // one user's role into the next answer.
    proto::Workspace info = ws.info;
    info.your_role = role->second;
    list.workspaces.push_back(std::move(info));
  }
  // The active workspace is simply the first one listed, in the map's order. With no memberships
  // active_id keeps its default.
  if (!list.workspaces.empty()) list.active_id = list.workspaces.front().id;
  ex.reply(std::move(list));
}

void handle(Exchange& ex, const proto::CreateWorkspaceRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  if (r.name.empty()) {
    ex.reply(proto::WorkspaceCreated{.error = "name_required"});
    return;
  }
  // An empty slug never counts as taken, so any number of workspaces may go without one.
  const bool taken = !r.slug.empty() && std::any_of(ex.state.workspaces.begin(), ex.state.workspaces.end(),
                                                     [&](const auto& w) { return w.second.info.slug == r.slug; });
  if (taken) {
    ex.reply(proto::WorkspaceCreated{.error = "slug_taken"});
    return;
  }
  WorkspaceRecord ws;
  ws.info.id = ex.new_id("ws-");
  ws.info.slug = r.slug;
  ws.info.name = r.name;
  ws.info.icon = r.icon;
  // The id is copied out before ws is moved into the map, as it is still needed for the key and
  // for the reply.
  const std::string id = ws.info.id;
  WorkspaceRecord& stored = ex.state.workspaces.emplace(id, std::move(ws)).first->second;
  // The creator must become owner here: without a first manager every later change to the
  // workspace would be answered "not_authorized".
  admit_member(stored, device->user_id, "owner", ex.clock.now_ms());
  ex.reply(proto::WorkspaceCreated{.id = id});
}

void handle(Exchange& ex, const proto::SetWorkspacePluginRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  // The reply repeats the requested values from the start, also when an error follows, so
  // `enabled` is what was asked for and a client has to look at `error` first.
  proto::WorkspacePluginSet out{.workspace_id = r.workspace_id, .plugin_id = r.plugin_id, .enabled = r.enabled};
  auto ws = ex.state.workspaces.find(r.workspace_id);
  if (ws == ex.state.workspaces.end()) {
    out.error = "not_found";
  } else if (!can_manage(ws->second, device->user_id)) {
    out.error = "not_authorized";
  } else if (r.plugin_id.empty()) {
    out.error = "missing_plugin";
  } else {
    auto& plugins = ws->second.info.enabled_plugins;
    // Both directions can be repeated without harm: enabling a listed plugin adds no second entry,
    // and disabling an absent one changes nothing and reports no error.
    auto at = std::find(plugins.begin(), plugins.end(), r.plugin_id);
    if (r.enabled && at == plugins.end()) plugins.push_back(r.plugin_id);
    if (!r.enabled && at != plugins.end()) plugins.erase(at);
  }
  ex.reply(std::move(out));
}

void handle(Exchange& ex, const proto::SetWorkspaceSettingsRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  proto::WorkspaceSettingsSet out;
  // All seven settings are replaced at once, with no merging. A client that wants to change one
  // must send the current values of the others, or they are overwritten with whatever the request
  // holds.
  if (WorkspaceRecord* ws = managed(ex, r.workspace_id, device->user_id, out.error)) {
    proto::Workspace& info = ws->info;
    info.restrict_create_public = r.restrict_create_public;
    info.restrict_create_private = r.restrict_create_private;
    info.restrict_invite_member = r.restrict_invite_member;
    info.restrict_invite_guest = r.restrict_invite_guest;
    info.icon = r.icon;
    info.directory_enabled = r.directory_enabled;
    info.restrict_directory_opt_out = r.restrict_directory_opt_out;
  }
  ex.reply(std::move(out));
}

void handle(Exchange& ex, const proto::SetWorkspaceJoinRulesRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  proto::WorkspaceJoinRulesSet out;
  WorkspaceRecord* ws = managed(ex, r.workspace_id, device->user_id, out.error);
  // The policy is looked at only once the workspace is found and the rights are proven, so this
  // error cannot replace the one set by managed().
  if (ws != nullptr && !is_known_policy(r.join_policy)) out.error = "unknown_join_policy";
  // An empty error implies that ws is not null. All four rules are stored or none, so an unknown
  // policy leaves the earlier rules in force.
  if (out.error.empty()) {
    ws->info.auto_join_all_users = r.auto_join_all_users;
    // Domains are kept as typed; rules_match folds their case at each comparison.
    ws->info.auto_join_domains = r.auto_join_domains;
    ws->info.auto_join_mode = r.auto_join_mode;
    ws->info.join_policy = r.join_policy;
  }
  ex.reply(std::move(out));
}

void handle(Exchange& ex, const proto::SetWorkspaceArchivedRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  proto::WorkspaceArchivedSet out;
  // Sets only the flag. Roles, channels and settings stay, so setting it back to false restores
  // the workspace as it was; meanwhile it is absent from the joinable listing.
  if (WorkspaceRecord* ws = managed(ex, r.workspace_id, device->user_id, out.error)) ws->archived = r.archived;
  ex.reply(std::move(out));
}

void handle(Exchange& ex, const proto::ListAllWorkspacesRequest&) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  // The organisation's view: for its admins alone.
  proto::OrgWorkspaceList out;
  if (!org_admin(ex, device->user_id)) {
    out.error = "not_org_admin";
    ex.reply(std::move(out));
    return;
  }
  for (const auto& [id, ws] : ex.state.workspaces) {
    const proto::Workspace& info = ws.info;
    // Filled by position, so the order must follow the fields of proto::OrgWorkspace. The member
    // count is the number of roles, owner included, and archived workspaces are listed with their
    // flag.
    out.workspaces.push_back(proto::OrgWorkspace{info.id, info.slug, info.name, info.icon,
                                                 static_cast<std::uint32_t>(ws.roles.size()), ws.archived,
                                                 info.auto_join_all_users, info.auto_join_domains,
                                                 info.auto_join_mode, info.join_policy});
  }
  ex.reply(std::move(out));
}

void handle(Exchange& ex, const proto::ListJoinableWorkspacesRequest&) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  // Those the asker could join or ask to join: not archived, not theirs already, and not by invitation only.
  proto::JoinableWorkspaceList out;
  for (const auto& [id, ws] : ex.state.workspaces) {
    if (ws.archived || ws.roles.contains(device->user_id)) continue;
    const bool match = rules_match(ws, device->user_id);
    // A rule match overrides the policy: an "invite" workspace with auto_join_all_users is listed
    // with match true, a "request" one without a matching rule with match false, and an "invite"
    // one without a match is skipped.
    if (!match && ws.info.join_policy != "open" && ws.info.join_policy != "request") continue;
    out.workspaces.push_back(proto::JoinableWorkspace{ws.info.id, ws.info.slug, ws.info.name, ws.info.icon,
                                                      static_cast<std::uint32_t>(ws.roles.size()),
                                                      ws.info.join_policy, match});
  }
  ex.reply(std::move(out));
}

void handle(Exchange& ex, const proto::ListWorkspaceChannelsRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  // joined() has already refused the request when it returns null. The record itself is not
  // needed, as channels are found through the conversations.
  if (joined(ex, r.workspace_id, device->user_id) == nullptr) return;
  // Every open channel of the workspace, and the secure ones the asker belongs to.
  proto::WorkspaceChannelList out;
  for (const auto& [id, conv] : ex.state.conversations) {
    const proto::ConversationMeta& meta = conv.meta;
    if (!is_workspace_channel(meta, r.workspace_id)) continue;
    // After the filter above, a kind other than "open" can only be "channel", so this hides the
    // existence of secure channels from members outside them.
    if (meta.kind != "open" && !has_member(meta, device->user_id)) continue;
    out.channels.push_back(proto::WorkspaceChannel{meta.id, meta.kind, meta.name, meta.topic,
                                                   static_cast<std::uint32_t>(meta.member_users.size()),
                                                   conv.auto_join, meta.archived});
  }
  ex.reply(std::move(out));
}

void handle(Exchange& ex, const proto::ListWorkspaceMembersRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  const WorkspaceRecord* ws = joined(ex, r.workspace_id, device->user_id);
  if (ws == nullptr) return;
  proto::WorkspaceMemberList out;
  for (const auto& [user, role] : ws->roles) {
    // Roles and join times live in two maps. A role without a recorded time is still listed, with
    // 0 as its time.
    auto since = ws->joined_ms.find(user);
    out.members.push_back(proto::WorkspaceMember{user, role, since == ws->joined_ms.end() ? 0 : since->second});
  }
  ex.reply(std::move(out));
}

void handle(Exchange& ex, const proto::AddToWorkspaceRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  proto::WorkspaceMemberAdded out;
  WorkspaceRecord* ws = managed(ex, r.workspace_id, device->user_id, out.error);
  // The default is settled once, so the stored role and the one pushed to the user's devices are
  // the same.
  const std::string role = r.role.empty() ? "member" : r.role;
  if (ws != nullptr) {
    // At most one of these errors is set, the first that applies. An existing member is turned
    // down, not updated; role changes go through SetWorkspaceRoleRequest, which guards the owner.
    if (!ex.state.users.contains(r.user_id)) {
      out.error = "unknown_user";
    } else if (!is_assignable_role(role)) {
      out.error = "unknown_role";
    } else if (ws->roles.contains(r.user_id)) {
      out.error = "already_member";
    } else {
      admit_member(*ws, r.user_id, role, ex.clock.now_ms());
      tell_membership(ex.state, ws->info.id, r.user_id, true, role);
    }
  }
  ex.reply(std::move(out));
}

void handle(Exchange& ex, const proto::SetWorkspaceRoleRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  proto::WorkspaceRoleSet out;
  WorkspaceRecord* ws = managed(ex, r.workspace_id, device->user_id, out.error);
  // Each step runs only if the one before gave a pointer, so the first error survives: managed()
  // for the asker, changeable_role() for the target, then the new role itself.
  std::string* role = ws == nullptr ? nullptr : changeable_role(*ws, r.user_id, "cannot_change_owner", out.error);
  if (role != nullptr && !is_assignable_role(r.role)) out.error = "unknown_role";
  // No error means that ws and role are both set. Giving a member the role they already have is
  // accepted and pushed again.
  if (out.error.empty()) {
    *role = r.role;
    tell_membership(ex.state, ws->info.id, r.user_id, true, r.role);
  }
  ex.reply(std::move(out));
}

void handle(Exchange& ex, const proto::RemoveFromWorkspaceRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  proto::WorkspaceMemberRemoved out;
  WorkspaceRecord* ws = managed(ex, r.workspace_id, device->user_id, out.error);
  // Called for its checks alone: the target must be a member and not the owner. The pointer is
  // dropped because the entry is erased further down.
  if (ws != nullptr) (void)changeable_role(*ws, r.user_id, "cannot_remove_owner", out.error);
  if (!out.error.empty()) {
    ex.reply(std::move(out));
    return;
  }
  // The user leaves the workspace's open channels here; the secure ones wait for a member's commit, which
  // only a client can make; channels the user owns stay theirs for an administrator to hand over.
  for (auto& [id, conv] : ex.state.conversations) {
    proto::ConversationMeta& meta = conv.meta;
    if (!is_workspace_channel(meta, r.workspace_id)) continue;
    // Counted before the membership test, so a channel the user owns without being in it counts as
    // well. The totals overlap: a user who owns and is in one open channel and is in one secure
    // channel of another owner gives owned 1, left 1, pending 1.
    if (meta.owner_user_id == r.user_id) ++out.channels_owned;
    if (!has_member(meta, r.user_id)) continue;
    if (meta.kind == "open") {
      auto& users = meta.member_users;
      users.erase(std::remove(users.begin(), users.end(), r.user_id), users.end());
      ++out.channels_left;
    } else {
      ++out.secure_pending;
    }
  }
  // The three records go together. A leftover join time would be kept by admit_member if the user
  // came back, and a leftover hidden mark would hide them again.
  ws->roles.erase(r.user_id);
  ws->joined_ms.erase(r.user_id);
  ws->directory_hidden.erase(r.user_id);
  // The user's own record and devices are untouched by the removal, so they can still be told. The
  // role is empty because there is none any more.
  tell_membership(ex.state, r.workspace_id, r.user_id, false, "");
  ex.reply(std::move(out));
}

void handle(Exchange& ex, const proto::ListWorkspaceDirectoryRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  proto::WorkspaceDirectory out{.workspace_id = r.workspace_id};
  auto it = ex.state.workspaces.find(r.workspace_id);
  if (it == ex.state.workspaces.end()) {
    out.error = "unknown_workspace";
  } else if (!it->second.roles.contains(device->user_id)) {
    // Membership is tested before the directory setting, so an outsider does not learn whether the
    // directory is on. Managers may open it even when it is off.
    out.error = "not_a_member";
  } else if (!it->second.info.directory_enabled && !can_manage(it->second, device->user_id)) {
    out.error = "directory_disabled";
  }
  if (!out.error.empty()) {
    ex.reply(std::move(out));
    return;
  }
  const WorkspaceRecord& ws = it->second;
  out.can_manage = can_manage(ws, device->user_id);
  out.restrict_opt_out = ws.info.restrict_directory_opt_out;
  // Managers see every member with their flags; the others see neither hidden entries nor those who
  // opted out (where the workspace lets them), except their own.
  for (const auto& [user, role] : ws.roles) {
    proto::DirectoryEntry entry{.user_id = user, .role = role};
    // A member without a user record still gets an entry, with id and role alone.
    if (auto u = ex.state.users.find(user); u != ex.state.users.end()) {
      entry.display_name = u->second.display_name;
      entry.profile = u->second.profile;
    }
    entry.hidden_by_admin = ws.directory_hidden.contains(user);
    // Where opting out is restricted the user's wish is ignored, so the flag is false for managers
    // too and the entry is shown to all.
    entry.opted_out = !out.restrict_opt_out && entry.profile && entry.profile->not_in_directory;
    // For example, a member hidden by an admin sees their own entry, as do the managers, while a
    // guest asking gets a list without it.
    const bool shown = out.can_manage || user == device->user_id || (!entry.hidden_by_admin && !entry.opted_out);
    if (shown) out.entries.push_back(std::move(entry));
  }
  ex.reply(std::move(out));
}

void handle(Exchange& ex, const proto::SetDirectoryHiddenRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  proto::DirectoryHiddenSet out;
  WorkspaceRecord* ws = managed(ex, r.workspace_id, device->user_id, out.error);
  // Tested only when managed() succeeded, which keeps its error. Marks are thus held for members
  // alone, and removal from the workspace erases them.
  if (ws != nullptr && !ws->roles.contains(r.user_id)) out.error = "not_a_member";
  if (out.error.empty()) {
    if (r.hidden) {
      ws->directory_hidden.insert(r.user_id);
    } else {
      ws->directory_hidden.erase(r.user_id);
    }
  }
  ex.reply(std::move(out));
}

void handle(Exchange& ex, const proto::SearchUsersRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  // Without a workspace every registered user is searched; with one, its members, for a member. The text
  // matches the id or the display name anywhere, ASCII case folded; users who asked not to be found are
  // left out.
  proto::UserSearchResult out;
  // Null means a search over all users. A failed lookup also leaves it null, which is why errors
  // must return before the loop.
  const WorkspaceRecord* ws = nullptr;
  if (!r.workspace_id.empty()) {
    auto it = ex.state.workspaces.find(r.workspace_id);
    if (it == ex.state.workspaces.end()) {
      out.error = "unknown_workspace";
    } else if (!it->second.roles.contains(device->user_id)) {
      out.error = "not_a_member";
    } else {
      ws = &it->second;
    }
    if (!out.error.empty()) {
      ex.reply(std::move(out));
      return;
    }
  }
  const std::string query = lower_ascii(r.query);
  for (const auto& [user, record] : ex.state.users) {
    // The loop runs over registered users and filters by role, so a member without a user record
    // is not found.
    if (ws != nullptr && !ws->roles.contains(user)) continue;
    if (record.profile && record.profile->not_findable) continue;
    // Substring match: "ANN" finds the display name "Joanna". An empty query is found at position
    // 0 of every text and so matches everyone not left out above.
    const bool hit = lower_ascii(user).find(query) != std::string::npos ||
                     lower_ascii(record.display_name).find(query) != std::string::npos;
    if (!hit) continue;
    out.matches.push_back(proto::UserMatch{user, record.display_name, record.profile ? record.profile->avatar : ""});
  }
  ex.reply(std::move(out));
}

}  // namespace velnor::test_server
