/*
 * Describes the open-channel administration commands as constant data: one field list per command,
 * then a table of rows that pairs each list with its command name. A field list carries the
 * command struct in its type and maps outside names such as userId to members such as user_id.
 * Nothing runs here beyond returning the table, so adding a command means adding a list and a row.
 */
#include "desktop/workspaces/open_channel_admin_commands.h"

#include "desktop/road/core_road.h"
#include "desktop/views/open_channel_admin_views.h"
#include "native/commands/core_commands.h"

namespace velnor::desktop {
namespace {

using road::arg;
namespace c = commands;

// Membership.
constexpr json::Field<c::AddOpenMember> kAddOpenMemberArgs[] = {
    arg<&c::AddOpenMember::conv>("conv"),
    arg<&c::AddOpenMember::user_id>("userId"),
};
constexpr json::Field<c::RemoveOpenMember> kRemoveOpenMemberArgs[] = {
    arg<&c::RemoveOpenMember::conv>("conv"),
    arg<&c::RemoveOpenMember::user_id>("userId"),
};
constexpr json::Field<c::BlockOpenMember> kBlockOpenMemberArgs[] = {
    arg<&c::BlockOpenMember::conv>("conv"),
    arg<&c::BlockOpenMember::user_id>("userId"),
};
constexpr json::Field<c::UnblockOpenMember> kUnblockOpenMemberArgs[] = {
    arg<&c::UnblockOpenMember::conv>("conv"),
    arg<&c::UnblockOpenMember::user_id>("userId"),
};
constexpr json::Field<c::ListBlockedOpenMembers> kListBlockedOpenMembersArgs[] = {
    arg<&c::ListBlockedOpenMembers::conv>("conv"),
};
// The row for this list is named leave_open, shorter than the struct's name; the string in the row
// is the name the command goes by.
constexpr json::Field<c::LeaveOpenChannel> kLeaveOpenArgs[] = {
    arg<&c::LeaveOpenChannel::conv>("conv"),
};

// Settings.
constexpr json::Field<c::RenameChannel> kRenameChannelArgs[] = {
    arg<&c::RenameChannel::conv>("conv"),
    arg<&c::RenameChannel::name>("name"),
};
constexpr json::Field<c::SetOpenChannelAdmission> kSetOpenChannelAdmissionArgs[] = {
    arg<&c::SetOpenChannelAdmission::conv>("conv"),
    arg<&c::SetOpenChannelAdmission::admission>("admission"),
};
constexpr json::Field<c::SetOpenChannelAutoJoin> kSetOpenChannelAutoJoinArgs[] = {
    arg<&c::SetOpenChannelAutoJoin::conv>("conv"),
    arg<&c::SetOpenChannelAutoJoin::auto_join>("autoJoin"),
};
// The wanted state travels as an argument, so one row serves both directions, unlike blocking and
// unblocking, which are two commands.
constexpr json::Field<c::SetOpenChannelArchived> kSetOpenChannelArchivedArgs[] = {
    arg<&c::SetOpenChannelArchived::conv>("conv"),
    arg<&c::SetOpenChannelArchived::archived>("archived"),
};
constexpr json::Field<c::TransferOpenChannel> kTransferOpenChannelArgs[] = {
    arg<&c::TransferOpenChannel::conv>("conv"),
    arg<&c::TransferOpenChannel::workspace_id>("workspaceId"),
    arg<&c::TransferOpenChannel::member_policy>("memberPolicy"),
};

// Field lists are template arguments of core_command, so they must be constants with static
// storage, declared above this table. Only transfer_open_channel passes a second one,
// transfer_result_json.
constexpr shell::CommandRow kOpenChannelAdminRows[] = {
    core_command<kAddOpenMemberArgs>("add_open_member"),
    core_command<kRemoveOpenMemberArgs>("remove_open_member"),
    core_command<kBlockOpenMemberArgs>("block_open_member"),
    core_command<kUnblockOpenMemberArgs>("unblock_open_member"),
    core_command<kListBlockedOpenMembersArgs>("list_blocked_open_members"),
    core_command<kLeaveOpenArgs>("leave_open"),
    core_command<kRenameChannelArgs>("rename_channel"),
    core_command<kSetOpenChannelAdmissionArgs>("set_open_channel_admission"),
    core_command<kSetOpenChannelAutoJoinArgs>("set_open_channel_auto_join"),
    core_command<kSetOpenChannelArchivedArgs>("set_open_channel_archived"),
    core_command<kTransferOpenChannelArgs, &transfer_result_json>("transfer_open_channel"),
};

}  // namespace

// Returns a view of the table, not a copy; the rows are constant and outlive every caller.
std::span<const shell::CommandRow> open_channel_admin_command_rows() { return kOpenChannelAdminRows; }

}  // namespace velnor::desktop
