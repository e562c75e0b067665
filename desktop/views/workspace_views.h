#pragma once
// Workspace records the interface shows: one workspace, and the list with the active workspace's id.

#include <string>
#include <vector>

#include "core/content/content_json.h"
#include "core/records/workspace_info.h"
#include "json/record.h"

namespace velnor::desktop {

/// A workspace as the interface sees it: the stored record's fields under camelCase keys.
struct Workspace : WorkspaceInfo {};

struct WorkspaceList {
  std::vector<Workspace> workspaces;
  std::string active_id;
};

/// The view of the stored workspace list; moves every record.
WorkspaceList workspace_list_view(velnor::WorkspaceList&& stored);

}  // namespace velnor::desktop

template <>
struct velnor::json::Record<velnor::desktop::Workspace> {
  using T = velnor::desktop::Workspace;
  using WorkspaceInfo = velnor::WorkspaceInfo;
  static constexpr std::string_view expecting = "struct Workspace";
  static constexpr Field<T> fields[] = {
      content_json::base_field<&WorkspaceInfo::id, T>("id"),
      content_json::base_field<&WorkspaceInfo::slug, T>("slug"),
      content_json::base_field<&WorkspaceInfo::name, T>("name"),
      content_json::base_field<&WorkspaceInfo::icon, T>("icon"),
      content_json::base_field<&WorkspaceInfo::restrict_create_public, T>("restrictCreatePublic"),
      content_json::base_field<&WorkspaceInfo::restrict_create_private, T>("restrictCreatePrivate"),
      content_json::base_field<&WorkspaceInfo::restrict_invite_member, T>("restrictInviteMember"),
      content_json::base_field<&WorkspaceInfo::restrict_invite_guest, T>("restrictInviteGuest"),
      content_json::base_field<&WorkspaceInfo::your_role, T>("yourRole"),
      content_json::base_field<&WorkspaceInfo::directory_enabled, T>("directoryEnabled"),
      content_json::base_field<&WorkspaceInfo::restrict_directory_opt_out, T>("restrictDirectoryOptOut"),
      content_json::base_field<&WorkspaceInfo::enabled_plugins, T>("enabledPlugins"),
      content_json::base_field<&WorkspaceInfo::auto_join_all_users, T>("autoJoinAllUsers"),
      content_json::base_field<&WorkspaceInfo::auto_join_domains, T>("autoJoinDomains"),
      content_json::base_field<&WorkspaceInfo::auto_join_mode, T>("autoJoinMode"),
      content_json::base_field<&WorkspaceInfo::join_policy, T>("joinPolicy"),
  };
};

template <>
struct velnor::json::Record<velnor::desktop::WorkspaceList> {
  using T = velnor::desktop::WorkspaceList;
  static constexpr std::string_view expecting = "struct WorkspaceList";
  static constexpr Field<T> fields[] = {
      field<&T::workspaces>("workspaces"),
      field<&T::active_id>("activeId"),
  };
};
