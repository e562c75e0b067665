#pragma once
// The payloads of the core commands of devices and trust: registration, the self group and approval,
// offboarding a device, resume and the rekey progress, the members' devices and their verification, and the
// trust document and its verdicts. Each payload holds its reply slot and then its arguments in declaration
// order; the comment names its number and what a successful reply carries.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "native/commands/core_command.h"
#include "native/commands/reply_records.h"

namespace velnor::commands {

/// The base of this area's payloads.
template <CommandKind K, class R>
using DeviceCommand = Command<K, R, CommandArea::device>;

// 0 → text
struct SubmitRegistration : DeviceCommand<CommandKind::SubmitRegistration, std::string> {
  ReplySlot reply{};
  std::string auth{};
  std::string name{};
};
// 1 → text: the self group's id
struct CreateSelfGroup : DeviceCommand<CommandKind::CreateSelfGroup, std::string> { ReplySlot reply{}; };
// 2 → nothing
struct RequestApproval : DeviceCommand<CommandKind::RequestApproval, void> { ReplySlot reply{}; };
// 3 → nothing
struct ApproveDevice : DeviceCommand<CommandKind::ApproveDevice, void> {
  ReplySlot reply{};
  std::string request_id{};
};
// 11 → nothing
struct Offboard : DeviceCommand<CommandKind::Offboard, void> {
  ReplySlot reply{};
  std::string conv{};
  std::string device_id{};
};
// 42 → optional RekeyStatus
struct RekeyProgress : DeviceCommand<CommandKind::RekeyProgress, std::optional<RekeyStatus>> {
  ReplySlot reply{};
  std::string conv{};
};
// 43 → optional text: the device id
struct Resume : DeviceCommand<CommandKind::Resume, std::optional<std::string>> { ReplySlot reply{}; };
// 101 → list of MemberDevice
struct MembersOf : DeviceCommand<CommandKind::MembersOf, std::vector<MemberDevice>> {
  ReplySlot reply{};
  std::string conv{};
};
// 102 → nothing
struct MarkVerified : DeviceCommand<CommandKind::MarkVerified, void> {
  ReplySlot reply{};
  std::string device_id{};
  std::string fingerprint{};
};
// 103 → uint32: groups the device was removed from
struct RemoveDevice : DeviceCommand<CommandKind::RemoveDevice, std::uint32_t> {
  ReplySlot reply{};
  std::string device_id{};
};
// 124 → list of MemberTrust
struct ConversationTrust : DeviceCommand<CommandKind::ConversationTrust, std::vector<MemberTrust>> {
  ReplySlot reply{};
  std::string conv{};
};
// 125 → SendGateState
struct SendGate : DeviceCommand<CommandKind::SendGate, SendGateState> {
  ReplySlot reply{};
  std::string conv{};
};
// 126 → text: the identity fingerprint marked verified
struct VerifyUser : DeviceCommand<CommandKind::VerifyUser, std::string> {
  ReplySlot reply{};
  std::string user_id{};
};
// 127 → nothing
struct SetUserDistrusted : DeviceCommand<CommandKind::SetUserDistrusted, void> {
  ReplySlot reply{};
  std::string user_id{};
  bool distrusted = false;
};
// 128 → nothing
struct SetDeviceDistrusted : DeviceCommand<CommandKind::SetDeviceDistrusted, void> {
  ReplySlot reply{};
  std::string user_id{};
  std::string device_id{};
  bool distrusted = false;
};
// 129 → nothing
struct AcknowledgeSend : DeviceCommand<CommandKind::AcknowledgeSend, void> {
  ReplySlot reply{};
  std::string conv{};
};
// 130 → text: JSON text of TrustDoc
struct ExportTrust : DeviceCommand<CommandKind::ExportTrust, std::string> { ReplySlot reply{}; };
// 131 → nothing
struct ImportTrust : DeviceCommand<CommandKind::ImportTrust, void> {
  ReplySlot reply{};
  std::string blob{};
};
// 132 → nothing
struct SyncTrust : DeviceCommand<CommandKind::SyncTrust, void> { ReplySlot reply{}; };
// 134 → MyDeviceList
struct ListMyDevices : DeviceCommand<CommandKind::ListMyDevices, proto::MyDeviceList> { ReplySlot reply{}; };

}  // namespace velnor::commands
