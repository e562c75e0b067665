/*
 * Builds the command table for trust: each constexpr field list ties the JSON argument names of
 * one command to the members of its payload struct, and each row of kTrustRows ties a command name
 * to that list. core_command takes the list itself as a template argument, which is why the lists
 * are constexpr objects with static storage; a command without arguments names its payload type
 * instead. No logic runs here, so changing a key or a command name changes what callers have to
 * send.
 */
#include "desktop/trust/trust_commands.h"

#include "desktop/road/core_road.h"
#include "desktop/views/shell_views.h"
#include "desktop/views/view_records.h"
#include "native/commands/core_commands.h"

namespace velnor::desktop {
namespace {

using road::arg;
namespace c = commands;

constexpr json::Field<c::VerifyUser> kVerifyUserArgs[] = {
    arg<&c::VerifyUser::user_id>("userId"),
};
constexpr json::Field<c::SetUserDistrusted> kSetUserDistrustedArgs[] = {
    arg<&c::SetUserDistrusted::user_id>("userId"),
    arg<&c::SetUserDistrusted::distrusted>("distrusted"),
};
constexpr json::Field<c::SendGate> kSendGateArgs[] = {
    arg<&c::SendGate::conv>("conv"),
};
// The document goes to the core and nowhere else: the road writes no argument to a diagnostic line.
constexpr json::Field<c::ImportTrust> kImportTrustArgs[] = {
    arg<&c::ImportTrust::blob>("blob"),
};
constexpr json::Field<c::SetDeviceDistrusted> kSetDeviceDistrustedArgs[] = {
    arg<&c::SetDeviceDistrusted::user_id>("userId"),
    arg<&c::SetDeviceDistrusted::device_id>("deviceId"),
    arg<&c::SetDeviceDistrusted::distrusted>("distrusted"),
};
constexpr json::Field<c::AcknowledgeSend> kAcknowledgeSendArgs[] = {
    arg<&c::AcknowledgeSend::conv>("conv"),
};
constexpr json::Field<c::ConversationTrust> kConversationTrustArgs[] = {
    arg<&c::ConversationTrust::conv>("conv"),
};
constexpr json::Field<c::MembersOf> kMembersOfArgs[] = {
    arg<&c::MembersOf::conv>("conv"),
};
// Unlike the distrust of a device, this names no user: the device id and the fingerprint are all
// that the payload is given.
constexpr json::Field<c::MarkVerified> kMarkVerifiedArgs[] = {
    arg<&c::MarkVerified::device_id>("deviceId"),
    arg<&c::MarkVerified::fingerprint>("fingerprint"),
};
constexpr json::Field<c::RemoveDevice> kRemoveDeviceArgs[] = {
    arg<&c::RemoveDevice::device_id>("deviceId"),
};

// Replies by their records: SendGate {clear, attention}, UserTrustView with its DeviceTrustViews
// (view_records.h), DeviceTrust for members_of (shell_views.h); export_trust's document text as one JSON
// string; remove_device's count as a number.
constexpr shell::CommandRow kTrustRows[] = {
    core_command<kVerifyUserArgs>("verify_user"),
    core_command<c::SyncTrust>("sync_trust"),
    core_command<kSetUserDistrustedArgs>("set_user_distrusted"),
    core_command<kSendGateArgs>("send_gate"),
    core_command<kImportTrustArgs>("import_trust"),
    core_command<kSetDeviceDistrustedArgs>("set_device_distrusted"),
    core_command<c::ExportTrust>("export_trust"),
    core_command<kAcknowledgeSendArgs>("acknowledge_send"),
    core_command<kConversationTrustArgs>("conversation_trust"),
    core_command<kMembersOfArgs>("members_of"),
    core_command<kMarkVerifiedArgs>("mark_verified"),
    core_command<kRemoveDeviceArgs>("remove_device"),
};

}  // namespace

// The span views a table with static storage, so it stays valid for the whole run and callers need
// no copy.
std::span<const shell::CommandRow> trust_command_rows() { return kTrustRows; }

}  // namespace velnor::desktop
