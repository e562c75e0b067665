#pragma once
// The payloads of the core commands of backup: the identity backup and the recovery with the phrase, the end
// of a first device's registration, the message backup (setting, full run, status) and the history transfer
// between the account's own devices. Each payload holds its reply slot and then its arguments in declaration
// order; the comment names its number and what a successful reply carries.

#include <cstdint>
#include <string>

#include "native/commands/core_command.h"
#include "native/commands/reply_records.h"

namespace velnor::commands {

/// The base of this area's payloads.
template <CommandKind K, class R>
using BackupCommand = Command<K, R, CommandArea::backup>;

// 31 → nothing
struct BackupIdentity : BackupCommand<CommandKind::BackupIdentity, void> {
  ReplySlot reply{};
  std::string phrase{};
};
// 32 → nothing
struct Register : BackupCommand<CommandKind::Register, void> {
  ReplySlot reply{};
  std::string phrase{};
};
// 34 → nothing
struct TransferHistory : BackupCommand<CommandKind::TransferHistory, void> {
  ReplySlot reply{};
  std::string device_id{};
  std::uint32_t max_per_conv = 0;
  std::int64_t since_ms = 0;
};
// 35 → nothing
struct RequestHistory : BackupCommand<CommandKind::RequestHistory, void> {
  ReplySlot reply{};
  std::string conv{};
};
// 36 → bool
struct IsMessageBackupEnabled : BackupCommand<CommandKind::IsMessageBackupEnabled, bool> {
  ReplySlot reply{};
};
// 37 → text: JSON text of UserSettings after the change
struct SetMessageBackup : BackupCommand<CommandKind::SetMessageBackup, std::string> {
  ReplySlot reply{};
  bool on = false;
};
// 38 → BackupUsage
struct BackupMessagesNow : BackupCommand<CommandKind::BackupMessagesNow, BackupUsage> { ReplySlot reply{}; };
// 39 → BackupStatus
struct MessageBackupStatus : BackupCommand<CommandKind::MessageBackupStatus, BackupStatus> {
  ReplySlot reply{};
};
// 40 → nothing
struct RecoverApprove : BackupCommand<CommandKind::RecoverApprove, void> {
  ReplySlot reply{};
  std::string phrase{};
};

}  // namespace velnor::commands
