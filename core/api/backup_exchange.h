#pragma once
// The message backup's exchanges with the server. The server keeps one sealed blob per conversation of
// the user: the conversation's whole history as a history bundle, deflated and sealed under the backup
// key with the conversation id bound as associated data, so a blob opens only for its own conversation
// and only on a device that holds the account identity. Here: the backup key, and the put, get, list and
// delete of blobs. The put merges the server's copy into the local history once per conversation per
// run of the core (the `put_conversations` set of BackupState), then uploads the union.
//
// Threading: core actor thread, one operation at a time; the BackupState lock is taken only around set
// work and never across a wait.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/content/sub_records.h"
#include "core/core_error.h"
#include "core/events/core_services.h"
#include "core/state/core_state.h"
#include "crypto/secret.h"
#include "proto/messages.h"

namespace velnor::api::backup {

inline constexpr std::string_view kBackupGetLabel = "message backup get";
inline constexpr std::string_view kBackupPutLabel = "message backup put";
inline constexpr std::string_view kBackupListLabel = "message backup list";
inline constexpr std::string_view kBackupDeleteLabel = "message backup delete";

inline constexpr std::string_view kNoAccountIdentity = "no account identity on this device";
inline constexpr std::string_view kBackupKeyDerivationFailed = "backup key derivation failed";
/// Starts the error of a blob whose text is not a history bundle; the reader's error follows.
inline constexpr std::string_view kBackupBundlePrefix = "backup bundle: ";
inline constexpr std::string_view kBackupBundleOfAnotherConversation = "backup bundle names another conversation";

/// Wipes a key or secret held in a plain byte vector when the scope it guards ends, on every exit.
struct WipedOnExit {
  std::vector<std::uint8_t>& bytes;
  ~WipedOnExit() { crypto::secure_wipe(bytes); }
};

struct BackupPutOutcome {
  bool uploaded = false;    // a blob was sent and accepted
  std::uint64_t bytes = 0;  // the sealed blob's length, when uploaded
  friend bool operator==(const BackupPutOutcome&, const BackupPutOutcome&) = default;
};

/// The backup key, derived afresh from the account identity secret. The secret is the stored one; only
/// the device that registered as the account's first, which made the account identity itself, may fall
/// back to its engine's identity key. Any other device without a stored secret (one approved before the
/// identity reached it) would seal under a key the account's other devices cannot open: it fails with
/// kNoAccountIdentity, as does an empty secret. A failed derivation is Crypto kBackupKeyDerivationFailed.
boost::asio::awaitable<CoreResult<MessageBackupKey>> message_backup_key(CoreState& state);

/// The server's blob of `conv`, or none (not found, or found with no bytes). Only a MessageBackup naming
/// `conv` byte for byte is the answer; one of another conversation stays in the stash.
boost::asio::awaitable<CoreResult<std::optional<proto::Bytes>>> message_backup_get(CoreState& state,
                                                                                   std::string conv);

/// The server's list of the user's backups, as received.
boost::asio::awaitable<CoreResult<proto::MessageBackupList>> message_backup_list(CoreState& state);

/// Deletes the backup of `conv`, or every backup of the user when none (an empty body); whether the
/// server removed anything (false is no error).
boost::asio::awaitable<CoreResult<bool>> message_backup_delete(CoreState& state, std::optional<std::string> conv);

/// Backs up `conv`: takes it out of the pending set, merges the server's copy once per run of the core,
/// then uploads the whole local history. A conversation with no stored messages uploads nothing and
/// leaves the server's copy as it is. A server copy that is no bundle of `conv` is ignored; one that
/// does not open fails the put (the conversation is then not counted as merged). The server's `error`
/// text fails the put unchanged.
boost::asio::awaitable<CoreResult<BackupPutOutcome>> message_backup_put(CoreState& state, const MessageBackupKey& key,
                                                                        std::string conv);

/// Opens a blob of `conv` and reads its history bundle: the open errors of the blob, kBackupBundlePrefix
/// and the reader's error, or kBackupBundleOfAnotherConversation.
CoreResult<HistoryBundle> open_backup_bundle(const MessageBackupKey& key, const std::string& conv,
                                             const proto::Bytes& blob);

}  // namespace velnor::api::backup
