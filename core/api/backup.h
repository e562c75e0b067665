#pragma once
// The message backup's runs: switching it on and off, a full run over every stored conversation, the
// status, the hook of a conversation that is gone, and the restore of backed-up history. The uploads,
// fetches and deletions are the exchanges of backup_exchange.h; the background step that uploads pending
// conversations a few at a time is part of the event poll (core/events/event_poll.h).
//
// Threading: core actor thread, one operation at a time; the BackupState and settings locks are each
// taken briefly and never across a wait.

#include <cstdint>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/core_error.h"
#include "core/state/core_state.h"

namespace velnor::api::backup {

/// A full backup run: conversations uploaded and the total length of their blobs.
struct BackupUsage {
  std::uint32_t conversations = 0;
  std::uint64_t bytes = 0;
  friend bool operator==(const BackupUsage&, const BackupUsage&) = default;
};

/// The backup as the server and this device see it.
struct BackupStatus {
  bool is_enabled = false;            // the user's setting
  bool is_org_allowed = false;        // the server's `enabled`
  std::uint32_t conversations = 0;    // backed up on the server
  std::uint64_t bytes = 0;            // their sizes summed
  std::int64_t last_uploaded_ms = 0;  // the newest upload, 0 without any
  std::uint64_t quota_bytes = 0;
  std::string last_error;             // of the last failed upload; empty when none
  std::uint32_t pending = 0;          // conversations waiting for their upload
  friend bool operator==(const BackupStatus&, const BackupStatus&) = default;
};

/// A restore: conversations whose blob was found and imported, and messages added.
struct RestoreOutcome {
  std::uint32_t conversations = 0;
  std::uint32_t messages = 0;
  friend bool operator==(const RestoreOutcome&, const RestoreOutcome&) = default;
};

/// Sets the `message_backup` register to `on`, stamped now by this device, and answers the settings
/// document as JSON text. On: a full run follows; off: every server backup of the user is deleted, then
/// the pending set and the last error are emptied. A failure of either fails the operation, with the
/// setting already changed.
boost::asio::awaitable<CoreResult<std::string>> set_message_backup(CoreState& state, bool on);

/// Uploads every eligible stored conversation, whatever the setting, in the stored order. The first
/// failed upload stops the run and fails it with its error; that conversation is pending again and the
/// error is the backup's last error.
boost::asio::awaitable<CoreResult<BackupUsage>> backup_messages_now(CoreState& state);

/// The server's list of backups summed up, with the setting, the last error and the pending count.
boost::asio::awaitable<CoreResult<BackupStatus>> message_backup_status(CoreState& state);

/// A conversation that is gone: with the setting on and an eligible id, its server backup is deleted
/// (failures dropped); its id always leaves the pending and merged sets. Never fails.
boost::asio::awaitable<void> drop_conversation_backup(CoreState& state, std::string conv);

/// Brings back the backed-up history of `conv`, or of every conversation the server lists. A blob that
/// does not open, is not a bundle or names another conversation fails the restore; what was imported
/// before stays imported and merged.
boost::asio::awaitable<CoreResult<RestoreOutcome>> restore_message_backup(CoreState& state,
                                                                          std::optional<std::string> conv);

}  // namespace velnor::api::backup
