// Arms of the commands 0 to 73: registration, the self group, approval, offboarding, resume and the cached
// profile, blob sealing, connection and account state, the reconnect, the rekey progress, the conversation
// order and the cached snapshots. The other commands of the range answer the not-available text until
// their operations are part of the core.

#include <span>
#include <utility>

#include "core/api/approval.h"
#include "core/api/conversations.h"
#include "core/api/local_state.h"
#include "core/api/offboard.h"
#include "core/api/own_devices.h"
#include "core/api/registration.h"
#include "core/api/resume.h"
#include "core/api/self_group.h"
#include "core/keys/blob_sealing.h"
#include "crypto/base64.h"
#include "native/dispatch/arms.h"

namespace velnor::dispatch {

using namespace velnor::commands;

namespace {

// Only the sealed bytes are encoded here; key and nonce are moved across as they are. Base64 makes
// 4 characters of every 3 bytes, so 30 sealed bytes become 40 characters.
commands::SealedBlob sealed_as_text(velnor::SealedBlob blob) {
  return {std::move(blob.key), std::move(blob.nonce), crypto::base64_encode(std::span<const std::uint8_t>(blob.sealed))};
}

/// Opens a blob whose three parts arrive as Base64 text. A sealed text that is not Base64 cannot be the
/// sealed bytes: it fails as tampered ciphertext does, after the key and nonce checks.
CoreResult<std::vector<std::uint8_t>> open_blob_text(const DecryptBlob& p) {
  // The decoded bytes must stay in this local until open_blob returns, because the span passed
  // below only views them.
  auto sealed = crypto::base64_decode(p.sealed);
  // A failed decode is passed on as an empty span instead of returning early, so open_blob still
  // runs its checks in order and chooses the error. An empty sealed text ends up as the same empty
  // span.
  return open_blob(p.key, p.nonce, sealed ? std::span<const std::uint8_t>(*sealed) : std::span<const std::uint8_t>());
}

}  // namespace

// Unlike a dispatcher that returns a bool, this one answers every command it is given, through a
// case or through the default branch. The cases keep references into cmd across their awaits, and
// state and limits are references too, so all three must outlive the coroutine.
boost::asio::awaitable<void> dispatch_0_73(CoreCommand& cmd, CoreState& state, const DispatchLimits& limits) {
  switch (cmd.kind()) {
    case CommandKind::SubmitRegistration: {
      auto& p = cmd.as<SubmitRegistration>();
      auto registered = co_await api::device::register_device(state, std::move(p.auth), std::move(p.name));
      answer_result(p, std::move(registered));
      co_return;
    }
    case CommandKind::CreateSelfGroup: {
      // The operation needs nothing but the state; the payload is fetched for its reply slot,
      // which is used once the await is over.
      auto& p = cmd.as<CreateSelfGroup>();
      auto created = co_await api::device::create_self_group(state);
      answer_result(p, std::move(created));
      co_return;
    }
    case CommandKind::RequestApproval: {
      auto& p = cmd.as<RequestApproval>();
      auto sent = co_await api::device::request_approval(state);
      answer_result(p, std::move(sent));
      co_return;
    }
    case CommandKind::ApproveDevice: {
      auto& p = cmd.as<ApproveDevice>();
      auto approved = co_await api::device::approve(state, std::move(p.request_id));
      answer_result(p, std::move(approved));
      co_return;
    }
    case CommandKind::Offboard: {
      auto& p = cmd.as<Offboard>();
      // Both arguments are moved from the payload, so after this line only its reply slot may be
      // relied on.
      auto done = co_await api::conversations::offboard(state, std::move(p.conv), std::move(p.device_id));
      answer_result(p, std::move(done));
      co_return;
    }
    case CommandKind::Resume: {
      auto& p = cmd.as<Resume>();
      auto resumed = co_await api::device::resume(state);
      answer_result(p, std::move(resumed));
      co_return;
    }
    case CommandKind::CachedProfile: {
      auto& p = cmd.as<CachedProfile>();
      // Despite its name this is awaited and can fail, so it goes through answer_result, while the
      // CachedWorkspaces read below answers directly from the state.
      auto loaded = co_await api::device::cached_profile(state);
      answer_result(p, std::move(loaded));
      co_return;
    }
    case CommandKind::EncryptBlob: {
      auto& p = cmd.as<EncryptBlob>();
      // Sealing runs without suspending, so the core thread is busy until it ends. The converter
      // is applied only to a sealed blob; a failure is answered with the error's text.
      answer_result(p, seal_blob(p.plaintext), sealed_as_text);
      co_return;
    }
    case CommandKind::DecryptBlob: {
      auto& p = cmd.as<DecryptBlob>();
      // The payload is passed as const, so its three texts stay in place while they are read, and
      // only the reply slot is used afterwards.
      answer_result(p, open_blob_text(p));
      co_return;
    }
    case CommandKind::ConnectionClosed:
      // The state reads answered with answer() have no error branch and do not suspend: the value
      // is taken and sent in one step.
      answer(cmd.as<ConnectionClosed>(), core_connection_closed(state));
      co_return;
    // The only case that uses limits. The awaited result goes into the reply slot as it is,
    // without the conversion of a CoreError to text that answer_result does.
    case CommandKind::Reconnect: {
      auto& p = cmd.as<Reconnect>();
      (void)p.reply.send(co_await reconnect_with_timeout(state, limits.reconnect_timeout));
      co_return;
    }
    case CommandKind::IsApproved:
      answer(cmd.as<IsApproved>(), core_is_approved(state));
      co_return;
    case CommandKind::Fingerprint:
      answer(cmd.as<Fingerprint>(), core_fingerprint(state));
      co_return;
    case CommandKind::IsFirstDevice:
      answer(cmd.as<IsFirstDevice>(), core_is_first_device(state));
      co_return;
    case CommandKind::IsMessageBackupEnabled:
      answer(cmd.as<IsMessageBackupEnabled>(), core_is_message_backup_enabled(state));
      co_return;
    case CommandKind::Metrics:
      answer(cmd.as<Metrics>(), core_metrics(state));
      co_return;
    case CommandKind::RekeyProgress: {
      auto& p = cmd.as<RekeyProgress>();
      answer_result(p, co_await api::rekey_progress(state, std::move(p.conv)));
      co_return;
    }
    case CommandKind::ListConversationOrder: {
      auto& p = cmd.as<ListConversationOrder>();
      auto order = co_await api::conversations::list_conversation_order(state);
      answer_result(p, std::move(order));
      co_return;
    }
    case CommandKind::DeviceId:
      answer(cmd.as<DeviceId>(), core_device_id(state));
      co_return;
    case CommandKind::ResumedDevice:
      answer(cmd.as<ResumedDevice>(), core_resumed_device(state));
      co_return;
    case CommandKind::ConversationMetaSnapshot:
      answer(cmd.as<commands::ConversationMetaSnapshot>(), core_conversation_meta_snapshot(state));
      co_return;
    case CommandKind::CachedWorkspaces:
      answer(cmd.as<CachedWorkspaces>(), core_local_snapshot_49(state));
      co_return;
    // Any kind without a case above lands here, so a forgotten case is not a build error as it is
    // with the area tables; it shows only at run time, as the not-available text. Answering here
    // matters because the function returns nothing that could tell its caller the command was not
    // served.
    default:
      answer_not_available(cmd);
      co_return;
  }
}

}  // namespace velnor::dispatch
