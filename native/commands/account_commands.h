#pragma once
// The payloads of the core commands of account and state: the link (closed, reconnect), the device's and
// account's state (approval, fingerprint, first device, device id, posture, role, metrics), the cached
// profile and snapshots, the settings document (import, export, its plain writes and its sync) and the event
// poll. Each payload holds its reply slot and then its arguments in declaration order; the comment names its
// number and what a successful reply carries.

#include <optional>
#include <string>
#include <vector>

#include "native/commands/core_command.h"
#include "native/commands/reply_records.h"

namespace velnor::commands {

/// The base of this area's payloads.
template <CommandKind K, class R>
using AccountCommand = Command<K, R, CommandArea::account>;

// 27 → bool
struct ConnectionClosed : AccountCommand<CommandKind::ConnectionClosed, bool> { ReplySlot reply{}; };
// 28 → nothing
struct Reconnect : AccountCommand<CommandKind::Reconnect, void> { ReplySlot reply{}; };
// 29 → bool
struct IsApproved : AccountCommand<CommandKind::IsApproved, bool> { ReplySlot reply{}; };
// 30 → text: this device's identity fingerprint
struct Fingerprint : AccountCommand<CommandKind::Fingerprint, std::string> { ReplySlot reply{}; };
// 33 → bool
struct IsFirstDevice : AccountCommand<CommandKind::IsFirstDevice, bool> { ReplySlot reply{}; };
// 41 → CoreMetrics
struct Metrics : AccountCommand<CommandKind::Metrics, CoreMetrics> { ReplySlot reply{}; };
// 44 → optional text: the device id
struct DeviceId : AccountCommand<CommandKind::DeviceId, std::optional<std::string>> { ReplySlot reply{}; };
// 45 → optional text: the device id
struct ResumedDevice : AccountCommand<CommandKind::ResumedDevice, std::optional<std::string>> {
  ReplySlot reply{};
};
// 46 → optional text: the device id
struct CachedProfile : AccountCommand<CommandKind::CachedProfile, std::optional<std::string>> {
  ReplySlot reply{};
};
// 48 → MetaSnapshot
struct ConversationMetaSnapshot : AccountCommand<CommandKind::ConversationMetaSnapshot, MetaSnapshot> {
  ReplySlot reply{};
};
// 49 → optional WorkspaceList
struct CachedWorkspaces : AccountCommand<CommandKind::CachedWorkspaces, std::optional<WorkspaceList>> {
  ReplySlot reply{};
};
// 104 → text
struct Posture : AccountCommand<CommandKind::Posture, std::string> { ReplySlot reply{}; };
// 105 → text
struct SelfRole : AccountCommand<CommandKind::SelfRole, std::string> { ReplySlot reply{}; };
// 106 → nothing
struct ImportUserSettings : AccountCommand<CommandKind::ImportUserSettings, void> {
  ReplySlot reply{};
  std::string blob{};
};
// 107 → text: JSON text of UserSettings
struct ExportUserSettings : AccountCommand<CommandKind::ExportUserSettings, std::string> {
  ReplySlot reply{};
};
// 112 → text: JSON text of UserSettings
struct SetWorkspaceOrder : AccountCommand<CommandKind::SetWorkspaceOrder, std::string> {
  ReplySlot reply{};
  std::vector<std::string> order{};
};
// 113 → text: JSON text of UserSettings
struct SetPluginEnabled : AccountCommand<CommandKind::SetPluginEnabled, std::string> {
  ReplySlot reply{};
  std::string plugin_id{};
  bool on = false;
};
// 114 → text: JSON text of UserSettings
struct SetHomeStreams : AccountCommand<CommandKind::SetHomeStreams, std::string> {
  ReplySlot reply{};
  std::string blob{};
};
// 120 → nothing
struct SyncSettings : AccountCommand<CommandKind::SyncSettings, void> { ReplySlot reply{}; };
// 220 → optional CoreEvent
struct PollEvents : AccountCommand<CommandKind::PollEvents, std::optional<CoreEvent>> { ReplySlot reply{}; };
// 226 → the events of one poll and the messages held from the write batch it applied, in poll order
struct PollEventBatch : AccountCommand<CommandKind::PollEventBatch, std::vector<CoreEvent>> { ReplySlot reply{}; };

}  // namespace velnor::commands
