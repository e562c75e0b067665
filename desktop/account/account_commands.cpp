/*
 * Maps the names of the account commands to core commands in one constant table. A command with
 * arguments is given by its field table, which ties each JSON key to a member of the core
 * command's struct; one without arguments is given by its type alone. account_command_rows returns
 * a view of the table, which has static storage, so the view stays valid for the whole run.
 */
#include "desktop/account/account_commands.h"

#include "desktop/road/core_road.h"
#include "desktop/views/core_reply_views.h"
#include "native/commands/core_commands.h"

namespace velnor::desktop {
namespace {

using road::arg;
namespace c = commands;

constexpr json::Field<c::ApproveDevice> kApproveArgs[] = {
    arg<&c::ApproveDevice::request_id>("requestId"),
};
constexpr json::Field<c::TransferHistory> kTransferHistoryArgs[] = {
    arg<&c::TransferHistory::device_id>("deviceId"),
    arg<&c::TransferHistory::max_per_conv>("maxPerConv"),
    arg<&c::TransferHistory::since_ms>("sinceMs"),
};
constexpr json::Field<c::RequestHistory> kRequestHistoryArgs[] = {
    arg<&c::RequestHistory::conv>("conv"),
};

// A row with a field table needs no command type beside it: the table's element type, such as
// json::Field<c::ApproveDevice>, already names it.
constexpr shell::CommandRow kAccountRows[] = {
    core_command<c::CreateSelfGroup>("create_self_group"),
    core_command<c::RequestApproval>("request_approval"),
    core_command<kApproveArgs>("approve"),
    core_command<c::ListMyDevices, &my_device_list_json>("list_my_devices"),
    core_command<c::Posture>("posture"),
    core_command<c::SelfRole>("self_role"),
    core_command<c::ConnectionClosed>("connection_closed"),
    core_command<c::Reconnect>("reconnect"),
    core_command<c::IsApproved>("is_approved"),
    core_command<c::IsFirstDevice>("is_first_device"),
    core_command<c::Fingerprint>("fingerprint"),
    core_command<kTransferHistoryArgs>("transfer_history"),
    core_command<kRequestHistoryArgs>("request_history"),
};

}  // namespace

std::span<const shell::CommandRow> account_command_rows() { return kAccountRows; }

}  // namespace velnor::desktop
