// What others see of a user (display name, profile, per-workspace profiles), echoed in later conversation
// listings, and message reports, kept for the tests to read and never answered.

#include <set>
#include <utility>

#include "testing/server/router_state.h"

namespace velnor::test_server {

void handle(Exchange& ex, const proto::SetDisplayNameRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  ex.state.users[device->user_id].display_name = r.display_name;
  ex.reply(proto::DisplayNameSet{});
}

void handle(Exchange& ex, const proto::SetProfileRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  // The whole profile is replaced; a request without one leaves an empty profile.
  ex.state.users[device->user_id].profile = r.profile.value_or(proto::UserProfile{});
  ex.reply(proto::ProfileSet{});
}

void handle(Exchange& ex, const proto::SetWorkspaceProfileRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  if (!ex.state.workspaces.contains(r.workspace_id)) {
    ex.reply(proto::WorkspaceProfileSet{.error = "unknown_workspace"});
    return;
  }
  // A request without a profile clears the user's profile in that workspace.
  auto& profiles = ex.state.users[device->user_id].workspace_profiles;
  if (r.profile) {
    profiles[r.workspace_id] = *r.profile;
  } else {
    profiles.erase(r.workspace_id);
  }
  ex.reply(proto::WorkspaceProfileSet{});
}

void handle(Exchange& ex, const proto::ReportMessageRequest& r) {
  // Its sender awaits no answer, so a report from a connection without a device is dropped, not refused.
  if (ex.device() == nullptr) return;
  ex.state.reports.push_back(r);
}

void add_profiles(const Router::State& state, const std::string& self_user, proto::ConversationList& list) {
  std::set<std::string> users = {self_user};
  for (const proto::ConversationMeta& meta : list.conversations) users.insert(meta.member_users.begin(), meta.member_users.end());
  for (const std::string& id : users) {
    auto user = state.users.find(id);
    if (user == state.users.end()) continue;
    if (!user->second.display_name.empty()) list.display_names[id] = user->second.display_name;
    if (user->second.profile) list.profiles[id] = *user->second.profile;
  }
  for (const std::string& workspace : list.workspace_ids) {
    for (const auto& [id, user] : state.users) {
      auto profile = user.workspace_profiles.find(workspace);
      if (profile == user.workspace_profiles.end()) continue;
      list.workspace_profiles.push_back(
          proto::WorkspaceProfileEntry{.workspace_id = workspace, .user_id = id, .profile = profile->second});
    }
  }
}

}  // namespace velnor::test_server
