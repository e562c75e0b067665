/*
 * Seals the account identity for the server under a recovery phrase and, on a new device, turns
 * that sealed copy back into a working identity. Backup is one engine read, one seal and one send.
 * Recovery is a chain in which each step feeds the next: fetch, open, sign, ask for approval,
 * store, publish. An error up to and including the key package upload ends the chain and is
 * returned, while the last two steps cannot fail it.
 */
#include "core/api/identity_backup.h"

#include <optional>
#include <utility>

#include "core/api/backup.h"
#include "core/api/backup_exchange.h"
#include "core/api/devices.h"
#include "core/api/engine_call.h"
#include "core/api/local_state.h"
#include "core/api/registration.h"
#include "core/api/request.h"
#include "core/api/self_group.h"
#include "core/content/signing_inputs.h"
#include "core/keys/recovery.h"
#include "proto/client_frame.h"

namespace velnor::api::device {

boost::asio::awaitable<CoreResult<void>> backup_identity(CoreState& state, std::string phrase) {
  auto secret = with_engine(state, [](MlsEngine& engine) { return engine.identity_secret(); });
  if (!secret) co_return unexpected(std::move(secret).error());
  auto sealed = seal_recovery_sidecar(phrase, *secret);
  // Wiped before the result is checked, so a failed seal clears the phrase too.
  crypto::wipe_string(phrase);
  if (!sealed) co_return unexpected(std::move(sealed).error());

  proto::ClientFrame request;
  request.request.emplace(proto::BackupIdentityRequest{std::move(*sealed)});
  auto sent = co_await state.transport->send(std::move(request));
  co_return sent;
}

boost::asio::awaitable<CoreResult<void>> finish_registration(CoreState& state, std::string phrase) {
  // Any other device reports success with nothing sent.
  if (!core_is_first_device(state)) co_return CoreResult<void>{};
  auto backed_up = co_await backup_identity(state, std::move(phrase));
  co_return backed_up;
}

boost::asio::awaitable<CoreResult<void>> recover_approve(CoreState& state, std::string phrase) {
  proto::ClientFrame fetch;
  fetch.request.emplace(proto::FetchIdentityBackupRequest{});
  auto backup = co_await request_reply(state, std::move(fetch), kIdentityBackupLabel,
                                       match_kind<proto::IdentityBackup>);
  if (!backup) co_return unexpected(std::move(backup).error());
  // A reply marked found but carrying no ciphertext counts as no backup, so opening is never tried
  // on empty input.
  if (!backup->found || backup->ciphertext.empty()) co_return unexpected(CoreError::other(std::string(kNoRecoveryBackup)));

  auto opened = open_recovery_sidecar(phrase, backup->ciphertext);
  crypto::wipe_string(phrase);
  if (!opened) co_return unexpected(std::move(opened).error());
  // Refers into `opened`, which lives in the coroutine frame, so it stays valid across the waits
  // below until the secret is stored.
  const crypto::SecretBytes& secret = *opened;

  const std::optional<std::string> device_id = core_device_id(state);
  if (!device_id) co_return unexpected(CoreError::unauthorized());
  const std::string self_user = core_self_user_id(state);

  // Loading must come before signing, since the signature has to be made with the recovered
  // identity. Both run in one engine call. The engine therefore holds the identity before the
  // server has answered, but the store is not written until approval succeeds.
  auto signature = with_engine(state, [&](MlsEngine& engine) -> CoreResult<MlsBytes> {
    auto loaded = engine.load_identity_backup(secret);
    if (!loaded) return unexpected(std::move(loaded).error());
    return engine.sign_with_identity(build_self_approve_payload(self_user, *device_id));
  });
  if (!signature) co_return unexpected(std::move(signature).error());

  proto::ClientFrame approve;
  approve.request.emplace(proto::SelfApproveRequest{std::move(*signature)});
  auto result = co_await request_reply(state, std::move(approve), kSelfApproveRequestLabel,
                                       match_kind<proto::SelfApproveResult>);
  if (!result) co_return unexpected(std::move(result).error());
  // A reply can arrive and still be a refusal: a non-empty error text ends recovery before
  // anything is stored.
  if (!result->error.empty()) co_return unexpected(CoreError::other(std::move(result->error)));

  // The identity first: an approved device must never be left without it.
  auto stored = co_await state.store->set_identity_secret(secret);
  if (!stored) co_return unexpected(std::move(stored).error());
  auto approved = co_await keep_device_approved(state, true);
  if (!approved) co_return unexpected(std::move(approved).error());

  auto published = co_await publish_key_packages(state, kRegistrationKeyPackages);
  // The identity and the approval are already stored here, so this error does not undo them.
  if (!published) co_return unexpected(std::move(published).error());
  if (!state.self_group_id.get()) (void)co_await create_self_group(state);
  (void)co_await backup::restore_message_backup(state, std::nullopt);
  co_return CoreResult<void>{};
}

}  // namespace velnor::api::device
