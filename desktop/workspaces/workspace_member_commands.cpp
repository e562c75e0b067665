/*
 * Declares the commands over a workspace's people as constant data. Each field list maps outside
 * argument names to the members of one command struct, and the table at the end joins each list to
 * a command name. Every command here takes a workspaceId, so none relies on a current workspace
 * held elsewhere in this code.
 */
#include "desktop/workspaces/workspace_member_commands.h"

#include "desktop/road/core_road.h"
#include "desktop/views/org_views.h"
#include "desktop/views/workspace_member_views.h"
#include "native/commands/core_commands.h"

namespace velnor::desktop {
namespace {

using road::arg;
namespace c = commands;

constexpr json::Field<c::ListWorkspaceMembers> kListWorkspaceMembersArgs[] = {
    arg<&c::ListWorkspaceMembers::workspace_id>("workspaceId"),
};
constexpr json::Field<c::AddToWorkspace> kAddToWorkspaceArgs[] = {
    arg<&c::AddToWorkspace::workspace_id>("workspaceId"),
    arg<&c::AddToWorkspace::user_id>("userId"),
    arg<&c::AddToWorkspace::role>("role"),
};
// Has the same three arguments as AddToWorkspace but is a separate command, so the core can tell a
// new role from a new member.
constexpr json::Field<c::SetWorkspaceRole> kSetWorkspaceRoleArgs[] = {
    arg<&c::SetWorkspaceRole::workspace_id>("workspaceId"),
    arg<&c::SetWorkspaceRole::user_id>("userId"),
    arg<&c::SetWorkspaceRole::role>("role"),
};
constexpr json::Field<c::RemoveFromWorkspace> kRemoveFromWorkspaceArgs[] = {
    arg<&c::RemoveFromWorkspace::workspace_id>("workspaceId"),
    arg<&c::RemoveFromWorkspace::user_id>("userId"),
};
constexpr json::Field<c::ListWorkspaceDirectory> kListWorkspaceDirectoryArgs[] = {
    arg<&c::ListWorkspaceDirectory::workspace_id>("workspaceId"),
};
// The entry to change is named by userId, and hidden gives the wanted state, so one row both hides
// and shows.
constexpr json::Field<c::SetDirectoryHidden> kSetDirectoryHiddenArgs[] = {
    arg<&c::SetDirectoryHidden::workspace_id>("workspaceId"),
    arg<&c::SetDirectoryHidden::user_id>("userId"),
    arg<&c::SetDirectoryHidden::hidden>("hidden"),
};
// The same core command as the MCP server's user search (request_search_users).
constexpr json::Field<c::SearchUsers> kSearchUsersArgs[] = {
    arg<&c::SearchUsers::workspace_id>("workspaceId"),
    arg<&c::SearchUsers::query>("query"),
};

// Every row uses the field-list form of core_command, since no command here is without arguments.
constexpr shell::CommandRow kWorkspaceMemberRows[] = {
    core_command<kListWorkspaceMembersArgs>("list_workspace_members"),
    core_command<kAddToWorkspaceArgs>("add_to_workspace"),
    core_command<kSetWorkspaceRoleArgs>("set_workspace_role"),
    core_command<kRemoveFromWorkspaceArgs>("remove_from_workspace"),
    core_command<kListWorkspaceDirectoryArgs>("list_workspace_directory"),
    core_command<kSetDirectoryHiddenArgs>("set_directory_hidden"),
    core_command<kSearchUsersArgs>("search_users"),
};

}  // namespace

// Hands out the static table itself; nothing is built or copied per call.
std::span<const shell::CommandRow> workspace_member_command_rows() { return kWorkspaceMemberRows; }

}  // namespace velnor::desktop
