#pragma once
// WorkspaceInfo: one workspace of the signed-in user as the profile database keeps it, and the JSON
// document of the workspace list value: a two-element array of the records and the active workspace id.

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace velnor {

/// Field order is the document's key order and the array form's element order: never reorder. Missing
/// fields read as their defaults.
struct WorkspaceInfo {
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

  friend bool operator==(const WorkspaceInfo&, const WorkspaceInfo&) = default;
};

/// The stored workspace list together with the active workspace id.
struct WorkspaceList {
  std::vector<WorkspaceInfo> workspaces;
  std::string active_id;

  friend bool operator==(const WorkspaceList&, const WorkspaceList&) = default;
};

/// `[[<record>,...],"<active id>"]`, compact. Never fails.
std::string workspaces_to_json(const std::vector<WorkspaceInfo>& workspaces, std::string_view active_id);

/// Exactly one two-element array document; one bad record fails the whole value.
Result<WorkspaceList, std::string> workspaces_from_json(std::string_view doc);

}  // namespace velnor
