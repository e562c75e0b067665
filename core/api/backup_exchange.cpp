/*
 * Seals a conversation's local history into a blob for the server, and fetches, opens and merges
 * the blob the server holds. A put first brings the server's copy into the local history, then
 * reads that history from the store, seals it and uploads it. The merge has to come before the
 * upload, because the upload replaces the server's copy. Sealing and opening go through the same
 * key check and the same conversation bytes, and put_conversations in BackupState records which
 * conversations have passed the merge.
 */
#include "core/api/backup_exchange.h"

#include <span>
#include <utility>
#include <vector>

#include "core/api/engine_call.h"
#include "core/api/inbound.h"
#include "core/api/local_state.h"
#include "core/api/request.h"
#include "core/keys/backup_blob.h"
#include "proto/client_frame.h"

namespace velnor::api::backup {

namespace {

constexpr std::size_t kBackupKeyBytes = 32;

// A view of the id's bytes, not a copy, so the string must outlive the span. Sealing and opening
// both take the id through here, which keeps the bound bytes identical on both sides.
std::span<const std::uint8_t> conv_bytes(const std::string& conv) {
  return {reinterpret_cast<const std::uint8_t*>(conv.data()), conv.size()};
}

/// The key as the sealing takes it; a key of another length cannot have come from the derivation.
CoreResult<std::span<const std::uint8_t, kBackupKeyBytes>> sealing_key(const MessageBackupKey& key) {
  // A span of fixed extent must be built from exactly that many bytes; another count is undefined
  // behaviour. The length is therefore tested first, and a key of 31 bytes ends here as a crypto
  // error. The span returned points into `key`, which must outlive it.
  if (key.size() != kBackupKeyBytes) return unexpected(CoreError::crypto(std::string(kBackupKeyDerivationFailed)));
  return std::span<const std::uint8_t, kBackupKeyBytes>(key.data(), kBackupKeyBytes);
}

CoreResult<std::string> open_blob_of(const MessageBackupKey& key, const std::string& conv, const proto::Bytes& blob) {
  auto k = sealing_key(key);
  if (!k) return unexpected(std::move(k).error());
  return open_backup_blob(*k, conv_bytes(conv), blob);
}

CoreResult<HistoryBundle> read_bundle_of(std::string_view text, const std::string& conv) {
  auto bundle = read_history_bundle(text);
  if (!bundle) return unexpected(CoreError::other(std::string(kBackupBundlePrefix) + bundle.error().text()));
  if (bundle->conv != conv) return unexpected(CoreError::other(std::string(kBackupBundleOfAnotherConversation)));
  return std::move(*bundle);
}

/// Merges the server's copy of `conv` into the local history.
boost::asio::awaitable<CoreResult<void>> merge_server_copy(CoreState& state, const MessageBackupKey& key,
                                                           const std::string& conv) {
  auto blob = co_await message_backup_get(state, conv);
  if (!blob) co_return unexpected(std::move(blob).error());
  // The outer result tells that the exchange worked, the inner optional whether there is a blob.
  // With no blob the import is skipped but the insert below still runs, so later puts do not ask
  // the server again.
  if (*blob) {
    auto text = open_blob_of(key, conv, **blob);
    // Leaving before the insert below keeps the conversation unmerged: the next put fetches the
    // copy again, and no upload overwrites a copy that could not be opened.
    if (!text) co_return unexpected(std::move(text).error());
    // A copy that is not a bundle of this conversation is no history of it: the upload replaces it.
    if (auto bundle = read_bundle_of(*text, conv)) {
      (void)co_await messaging::import_history(state, std::move(*bundle), true);
    }
  }
  state.backup_state.with([&](BackupState& b) { b.put_conversations.insert(conv); });
  co_return CoreResult<void>{};
}

}  // namespace

CoreResult<HistoryBundle> open_backup_bundle(const MessageBackupKey& key, const std::string& conv,
                                             const proto::Bytes& blob) {
  auto text = open_blob_of(key, conv, blob);
  if (!text) return unexpected(std::move(text).error());
  return read_bundle_of(*text, conv);
}

boost::asio::awaitable<CoreResult<MessageBackupKey>> message_backup_key(CoreState& state) {
  auto stored = co_await state.store->get_identity_secret();
  if (!stored) co_return unexpected(std::move(stored).error());
  crypto::SecretBytes secret;
  // A stored secret decides even when it is empty: the engine is asked only if the store holds
  // none, and an empty stored secret fails at the check below.
  if (*stored) {
    secret.assign((*stored)->begin(), (*stored)->end());
    crypto::secure_wipe(**stored);
  } else if (core_is_first_device(state)) {
    auto own = with_engine(state, [](MlsEngine& engine) { return engine.identity_secret(); });
    if (!own) co_return unexpected(std::move(own).error());
    secret = std::move(*own);
  }
  if (secret.empty()) co_return unexpected(CoreError::other(std::string(kNoAccountIdentity)));
  auto key = derive_backup_key(secret);
  if (!key) co_return unexpected(CoreError::crypto(std::string(kBackupKeyDerivationFailed)));
  co_return MessageBackupKey(key->begin(), key->end());
}

boost::asio::awaitable<CoreResult<std::optional<proto::Bytes>>> message_backup_get(CoreState& state,
                                                                                   std::string conv) {
  proto::ClientFrame request;
  // `conv` is copied into the request because the matcher still compares replies with it. The
  // matcher holds it by reference, which stays valid across the wait since the by-value parameter
  // lives in the coroutine frame.
  request.request.emplace(proto::MessageBackupGetRequest{conv});
  auto reply = co_await request_reply(state, std::move(request), kBackupGetLabel,
                                      [&](const proto::Payload& p) { return match_message_backup(p, conv); });
  if (!reply) co_return unexpected(std::move(reply).error());
  if (!reply->found || reply->ciphertext.empty()) co_return std::optional<proto::Bytes>{};
  co_return std::optional<proto::Bytes>(std::move(reply->ciphertext));
}

boost::asio::awaitable<CoreResult<proto::MessageBackupList>> message_backup_list(CoreState& state) {
  proto::ClientFrame request;
  request.request.emplace(proto::MessageBackupListRequest{});
  auto reply = co_await request_reply(state, std::move(request), kBackupListLabel,
                                      match_kind<proto::MessageBackupList>);
  co_return reply;
}

boost::asio::awaitable<CoreResult<bool>> message_backup_delete(CoreState& state, std::optional<std::string> conv) {
  proto::ClientFrame request;
  request.request.emplace(proto::MessageBackupDeleteRequest{conv.value_or(std::string())});
  auto reply = co_await request_reply(state, std::move(request), kBackupDeleteLabel,
                                      match_kind<proto::MessageBackupDeleted>);
  if (!reply) co_return unexpected(std::move(reply).error());
  co_return reply->removed != 0;
}

boost::asio::awaitable<CoreResult<BackupPutOutcome>> message_backup_put(CoreState& state, const MessageBackupKey& key,
                                                                        std::string conv) {
  // Both set operations share one lock, released before the first wait. The pending mark is erased
  // at the start, so a mark set while this put is waiting is not lost with it.
  const bool merged = state.backup_state.with([&](BackupState& b) {
    b.pending_backup.erase(conv);
    return b.put_conversations.contains(conv);
  });
  if (!merged) {
    auto done = co_await merge_server_copy(state, key, conv);
    if (!done) co_return unexpected(std::move(done).error());
  }

  // Read after the merge, so that imported messages are in the upload; a list taken earlier would
  // replace the server's copy without them.
  auto messages = co_await state.store->list_messages(conv, 0);
  if (!messages) co_return unexpected(std::move(messages).error());
  if (messages->empty()) co_return BackupPutOutcome{};

  const std::string text = backup_bundle_to_json(HistoryBundle{conv, std::move(*messages)});
  auto k = sealing_key(key);
  if (!k) co_return unexpected(std::move(k).error());
  auto blob = seal_backup_blob(*k, conv_bytes(conv), text);
  if (!blob) co_return unexpected(std::move(blob).error());
  // Taken before the blob is moved into the request, after which its size no longer tells the
  // length.
  const std::uint64_t length = blob->size();

  proto::ClientFrame request;
  request.request.emplace(proto::MessageBackupPutRequest{conv, std::move(*blob)});
  auto reply = co_await request_reply(state, std::move(request), kBackupPutLabel,
                                      match_kind<proto::MessageBackupPutResult>);
  if (!reply) co_return unexpected(std::move(reply).error());
  if (!reply->error.empty()) co_return unexpected(CoreError::other(std::move(reply->error)));
  co_return BackupPutOutcome{true, length};
}

}  // namespace velnor::api::backup
