// Open-channel administration: joining, adding, removing, blocking and unblocking members, leaving, and a
// channel's name (a secure channel's too), admission, auto-join, archiving and move into a workspace. Every change but a join is
// acknowledged by its own message, its error text naming what the router refused; a join awaits nothing.
//
// Who may do what (the rights of handle_open_channels.cpp): a channel's moderators (its owner, admins and
// moderators) add, remove, block and unblock members and list the blocked; its owner and admins set its
// admission, auto-join and archive and move it into a workspace; any member leaves, which a removal of
// oneself is too. Nobody removes or blocks the owner. Anyone else is answered "not_authorized".

#include <algorithm>
#include <string_view>
#include <utility>

#include "testing/server/router_state.h"

namespace velnor::test_server {

namespace {

constexpr std::string_view kNotAuthorized = "not_authorized";

// The open channel `conv` for a change by `user_id`, who must hold `right` in it: its record, or null with
// `error` saying why not.
ConversationRecord* channel_for(Exchange& ex, const std::string& conv, const std::string& user_id, Right right,
                                std::string& error) {
  auto it = ex.state.conversations.find(conv);
  if (it == ex.state.conversations.end() || it->second.meta.kind != "open") {
    error = "unknown_channel";
    return nullptr;
  }
  if (!has_member(it->second.meta, user_id)) {
    error = "not_a_member";
    return nullptr;
  }
  if (!holds(it->second.meta, user_id, right)) {
    error = kNotAuthorized;
    return nullptr;
  }
  return &it->second;
}

void drop_member(proto::ConversationMeta& meta, const std::string& user_id) {
  auto& users = meta.member_users;
  users.erase(std::remove(users.begin(), users.end(), user_id), users.end());
}

bool is_in_workspace(const WorkspaceRecord& ws, const std::string& user_id) { return ws.roles.contains(user_id); }

bool may_rename(const Router::State& state, const proto::ConversationMeta& meta, const std::string& user_id) {
  const auto& admins = meta.channel_admins;
  if (meta.owner_user_id == user_id || std::find(admins.begin(), admins.end(), user_id) != admins.end()) return true;
  auto ws = state.workspaces.find(meta.workspace_id);
  return ws != state.workspaces.end() && can_manage(ws->second, user_id);
}

}  // namespace

void handle(Exchange& ex, const proto::JoinOpenChannelRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  // Its sender awaits no answer: a join of an unknown channel, or by a blocked user, is dropped.
  auto it = ex.state.conversations.find(r.conv);
  if (it == ex.state.conversations.end() || it->second.meta.kind != "open") return;
  if (it->second.blocked.contains(device->user_id)) return;
  add_member(it->second.meta, device->user_id);
}

void handle(Exchange& ex, const proto::AddOpenMemberRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  proto::OpenMemberAdded out{.conv = r.conv, .user_id = r.user_id};
  ConversationRecord* conv = channel_for(ex, r.conv, device->user_id, Right::Moderate, out.error);
  if (conv != nullptr) {
    if (!ex.state.users.contains(r.user_id)) {
      out.error = "unknown_user";
    } else if (conv->blocked.contains(r.user_id)) {
      out.error = "blocked";
    } else {
      add_member(conv->meta, r.user_id);
    }
  }
  ex.reply(std::move(out));
}

void handle(Exchange& ex, const proto::RemoveOpenMemberRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  proto::OpenMemberRemoved out{.conv = r.conv, .user_id = r.user_id};
  // Taking oneself out is leaving; anyone else is taken out by a moderator.
  const Right right = r.user_id == device->user_id ? Right::Read : Right::Moderate;
  ConversationRecord* conv = channel_for(ex, r.conv, device->user_id, right, out.error);
  if (conv != nullptr && r.user_id != device->user_id && r.user_id == conv->meta.owner_user_id) {
    out.error = "cannot_remove_owner";
  }
  if (out.error.empty()) drop_member(conv->meta, r.user_id);
  ex.reply(std::move(out));
}

void handle(Exchange& ex, const proto::LeaveOpenChannelRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  proto::OpenMemberRemoved out{.conv = r.conv, .user_id = device->user_id};
  ConversationRecord* conv = channel_for(ex, r.conv, device->user_id, Right::Read, out.error);
  if (conv != nullptr) drop_member(conv->meta, device->user_id);
  ex.reply(std::move(out));
}

void handle(Exchange& ex, const proto::BlockOpenMemberRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  // A blocked user is also taken out of the channel, and cannot join or be added until unblocked.
  proto::OpenMemberBlocked out{.conv = r.conv, .user_id = r.user_id, .blocked = true};
  ConversationRecord* conv = channel_for(ex, r.conv, device->user_id, Right::Moderate, out.error);
  if (conv != nullptr && r.user_id == device->user_id) {
    out.error = "cannot_block_self";
  } else if (conv != nullptr && r.user_id == conv->meta.owner_user_id) {
    out.error = "cannot_block_owner";
  }
  if (out.error.empty()) {
    conv->blocked.insert(r.user_id);
    drop_member(conv->meta, r.user_id);
  }
  ex.reply(std::move(out));
}

void handle(Exchange& ex, const proto::UnblockOpenMemberRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  proto::OpenMemberBlocked out{.conv = r.conv, .user_id = r.user_id, .blocked = false};
  ConversationRecord* conv = channel_for(ex, r.conv, device->user_id, Right::Moderate, out.error);
  if (conv != nullptr) conv->blocked.erase(r.user_id);
  ex.reply(std::move(out));
}

void handle(Exchange& ex, const proto::ListBlockedOpenMembersRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  proto::BlockedOpenMembers out{.conv = r.conv};
  ConversationRecord* conv = channel_for(ex, r.conv, device->user_id, Right::Moderate, out.error);
  if (conv != nullptr) out.user_ids.assign(conv->blocked.begin(), conv->blocked.end());
  ex.reply(std::move(out));
}

void handle(Exchange& ex, const proto::RenameChannelRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  // Any channel, open or secure, is renamed by its owner, its channel admins or its workspace's managers.
  proto::ChannelRenamed out{.conv = r.conv};
  auto it = ex.state.conversations.find(r.conv);
  ConversationRecord* conv = nullptr;
  if (it == ex.state.conversations.end() || (it->second.meta.kind != "open" && it->second.meta.kind != "channel")) {
    out.error = "unknown_channel";
  } else if (!has_member(it->second.meta, device->user_id)) {
    out.error = "not_a_member";
  } else if (!may_rename(ex.state, it->second.meta, device->user_id)) {
    out.error = kNotAuthorized;
  } else {
    conv = &it->second;
  }
  if (conv != nullptr && r.name.empty()) out.error = "name_required";
  if (out.error.empty()) {
    conv->meta.name = r.name;
    out.name = r.name;
  }
  ex.reply(std::move(out));
}

void handle(Exchange& ex, const proto::SetOpenChannelAdmissionRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  proto::OpenChannelAdmissionSet out{.conv = r.conv, .admission = r.admission};
  ConversationRecord* conv = channel_for(ex, r.conv, device->user_id, Right::Manage, out.error);
  if (conv != nullptr && r.admission != "open" && r.admission != "request" && r.admission != "invite") {
    out.error = "unknown_admission";
  }
  if (out.error.empty()) conv->meta.admission = r.admission;
  ex.reply(std::move(out));
}

void handle(Exchange& ex, const proto::SetOpenChannelAutoJoinRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  proto::OpenChannelAutoJoinSet out{.conv = r.conv, .auto_join = r.auto_join};
  ConversationRecord* conv = channel_for(ex, r.conv, device->user_id, Right::Manage, out.error);
  if (conv != nullptr) conv->auto_join = r.auto_join;
  ex.reply(std::move(out));
}

void handle(Exchange& ex, const proto::SetOpenChannelArchivedRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  proto::OpenChannelArchivedSet out{.conv = r.conv, .archived = r.archived};
  ConversationRecord* conv = channel_for(ex, r.conv, device->user_id, Right::Manage, out.error);
  if (conv != nullptr) conv->meta.archived = r.archived;
  ex.reply(std::move(out));
}

void handle(Exchange& ex, const proto::TransferOpenChannelRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  // Members outside the new workspace are invited into it ("invite") or dropped from the channel ("drop").
  proto::OpenChannelTransferred out{.conv = r.conv, .workspace_id = r.workspace_id};
  ConversationRecord* conv = channel_for(ex, r.conv, device->user_id, Right::Manage, out.error);
  auto ws = ex.state.workspaces.find(r.workspace_id);
  if (conv != nullptr && ws == ex.state.workspaces.end()) out.error = "unknown_workspace";
  if (out.error.empty() && r.member_policy != "invite" && r.member_policy != "drop") out.error = "unknown_member_policy";
  if (!out.error.empty()) {
    ex.reply(std::move(out));
    return;
  }
  for (const std::string& user : std::vector<std::string>(conv->meta.member_users)) {
    if (is_in_workspace(ws->second, user)) continue;
    if (r.member_policy == "invite") {
      out.invited.push_back(user);
    } else {
      out.dropped.push_back(user);
      drop_member(conv->meta, user);
    }
  }
  conv->meta.workspace_id = r.workspace_id;
  ex.reply(std::move(out));
}

}  // namespace velnor::test_server
