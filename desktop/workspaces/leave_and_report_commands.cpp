/*
 * Ties three command names to the argument lists of their core commands and hands the table out as
 * a span. Each list pairs an outside name with a struct member, such as msgId with msg_id. The
 * table is fixed at compile time, so no setup call is needed.
 */
#include "desktop/workspaces/leave_and_report_commands.h"

#include "desktop/road/core_road.h"
#include "native/commands/core_commands.h"

namespace velnor::desktop {
namespace {

using road::arg;
namespace c = commands;

constexpr json::Field<c::LeaveChannel> kLeaveChannelArgs[] = {
    arg<&c::LeaveChannel::conv>("conv"),
};
constexpr json::Field<c::DeleteConversation> kDeleteConversationArgs[] = {
    arg<&c::DeleteConversation::conv>("conv"),
};
// The report's words go to the server and nowhere else: the road writes no argument to a diagnostic line.
constexpr json::Field<c::ReportMessage> kReportMessageArgs[] = {
    arg<&c::ReportMessage::conv>("conv"),
    arg<&c::ReportMessage::msg_id>("msgId"),
    arg<&c::ReportMessage::sender>("sender"),
    arg<&c::ReportMessage::body>("body"),
    arg<&c::ReportMessage::reason>("reason"),
    arg<&c::ReportMessage::sent_at>("sentAt"),
};

constexpr shell::CommandRow kLeaveAndReportRows[] = {
    core_command<kLeaveChannelArgs>("leave_channel"),
    core_command<kDeleteConversationArgs>("delete_conversation"),
    core_command<kReportMessageArgs>("report_message"),
};

}  // namespace

// The span points into a table with static storage, so it stays valid for the whole run.
std::span<const shell::CommandRow> leave_and_report_command_rows() { return kLeaveAndReportRows; }

}  // namespace velnor::desktop
