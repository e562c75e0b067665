#pragma once
// Workspace records the interface shows: one workspace, and the list with the active workspace's id.

#include <string>
#include <vector>

#include "json/record.h"

namespace velnor::desktop {

struct Workspace {
  std::string id;
  std::string slug;
  std::string name;
  std::string icon;
  bool restrict_create_public = false;
  bool restrict_create_private = false;
  bool restrict_invite_member = false;
  bool restrict_invite_guest = false;
  std::string your_role;
  bool directory_enabled = false;
  bool restrict_directory_opt_out = false;
  std::vector<std::string> enabled_plugins;
  bool auto_join_all_users = false;
  std::vector<std::string> auto_join_domains;
  std::string auto_join_mode;
  std::string join_policy;
};

struct WorkspaceList {
  std::vector<Workspace> workspaces;
  std::string active_id;
};

}  // namespace velnor::desktop

template <>
struct velnor::json::Record<velnor::desktop::Workspace> {
  using T = velnor::desktop::Workspace;
  static constexpr std::string_view expecting = "struct Workspace";
  static constexpr Field<T> fields[] = {
      field<&T::id>("id"),
      field<&T::slug>("slug"),
      field<&T::name>("name"),
      field<&T::icon>("icon"),
      field<&T::restrict_create_public>("restrictCreatePublic"),
      field<&T::restrict_create_private>("restrictCreatePrivate"),
      field<&T::restrict_invite_member>("restrictInviteMember"),
      field<&T::restrict_invite_guest>("restrictInviteGuest"),
      field<&T::your_role>("yourRole"),
      field<&T::directory_enabled>("directoryEnabled"),
      field<&T::restrict_directory_opt_out>("restrictDirectoryOptOut"),
      field<&T::enabled_plugins>("enabledPlugins"),
      field<&T::auto_join_all_users>("autoJoinAllUsers"),
      field<&T::auto_join_domains>("autoJoinDomains"),
      field<&T::auto_join_mode>("autoJoinMode"),
      field<&T::join_policy>("joinPolicy"),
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
