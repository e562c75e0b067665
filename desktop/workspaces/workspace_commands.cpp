/*
 * Lays out the workspace commands as constant tables: field lists that map outside argument names
 * to members of the command structs, and one row per command that joins such a list to its name.
 * The only function returns the rows as a span. A misspelt struct member fails to compile, but the
 * quoted names are plain strings that the compiler cannot check against their callers.
 */
#include "desktop/workspaces/workspace_commands.h"

#include "desktop/road/core_road.h"
#include "desktop/views/core_reply_views.h"
#include "desktop/views/org_views.h"
#include "desktop/views/workspace_member_views.h"
#include "native/commands/core_commands.h"

namespace velnor::desktop {
namespace {

using road::arg;
namespace c = commands;

constexpr json::Field<c::CreateWorkspace> kCreateWorkspaceArgs[] = {
    arg<&c::CreateWorkspace::slug>("slug"),
    arg<&c::CreateWorkspace::name>("name"),
    arg<&c::CreateWorkspace::icon>("icon"),
};
// The whole set every time: a caller that changes one flag passes the others as they stand.
constexpr json::Field<c::SetWorkspaceSettings> kSetWorkspaceSettingsArgs[] = {
    arg<&c::SetWorkspaceSettings::workspace_id>("workspaceId"),
    arg<&c::SetWorkspaceSettings::restrict_create_public>("restrictCreatePublic"),
    arg<&c::SetWorkspaceSettings::restrict_create_private>("restrictCreatePrivate"),
    arg<&c::SetWorkspaceSettings::restrict_invite_member>("restrictInviteMember"),
    arg<&c::SetWorkspaceSettings::restrict_invite_guest>("restrictInviteGuest"),
    arg<&c::SetWorkspaceSettings::icon>("icon"),
    arg<&c::SetWorkspaceSettings::directory_enabled>("directoryEnabled"),
    arg<&c::SetWorkspaceSettings::restrict_directory_opt_out>("restrictDirectoryOptOut"),
};
// Takes the workspace and four join values in one command; no row here sets one of them alone.
constexpr json::Field<c::SetWorkspaceJoinRules> kSetWorkspaceJoinRulesArgs[] = {
    arg<&c::SetWorkspaceJoinRules::workspace_id>("workspaceId"),
    arg<&c::SetWorkspaceJoinRules::auto_join_all_users>("autoJoinAllUsers"),
    arg<&c::SetWorkspaceJoinRules::auto_join_domains>("autoJoinDomains"),
    arg<&c::SetWorkspaceJoinRules::auto_join_mode>("autoJoinMode"),
    arg<&c::SetWorkspaceJoinRules::join_policy>("joinPolicy"),
};
// The flag carries the state to set, so there is no separate row for undoing an archive.
constexpr json::Field<c::SetWorkspaceArchived> kSetWorkspaceArchivedArgs[] = {
    arg<&c::SetWorkspaceArchived::workspace_id>("workspaceId"),
    arg<&c::SetWorkspaceArchived::archived>("archived"),
};
constexpr json::Field<c::ListWorkspaceChannels> kListWorkspaceChannelsArgs[] = {
    arg<&c::ListWorkspaceChannels::workspace_id>("workspaceId"),
};

// A command with arguments is given by its field list, one without by its struct, as the three
// workspace listings are. list_workspaces alone also names a function, workspace_list_json, as a
// second template argument.
constexpr shell::CommandRow kWorkspaceRows[] = {
    core_command<c::ListWorkspaces, &workspace_list_json>("list_workspaces"),
    core_command<c::ListAllWorkspaces>("list_all_workspaces"),
    core_command<kCreateWorkspaceArgs>("create_workspace"),
    core_command<kSetWorkspaceSettingsArgs>("set_workspace_settings"),
    core_command<kSetWorkspaceJoinRulesArgs>("set_workspace_join_rules"),
    core_command<kSetWorkspaceArchivedArgs>("set_workspace_archived"),
    core_command<c::ListJoinableWorkspaces>("list_joinable_workspaces"),
    core_command<kListWorkspaceChannelsArgs>("list_workspace_channels"),
};

}  // namespace

// The rows live in static storage, so the span may be kept for the whole run.
std::span<const shell::CommandRow> workspace_command_rows() { return kWorkspaceRows; }

}  // namespace velnor::desktop
