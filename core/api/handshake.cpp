/*
 * Greets the server over the current link and builds two ways of getting a usable link back on
 * that greeting. Both ensure_handshake and reconnect_and_resume go through handshake, which
 * gathers the device id and stored stream position, sends one hello and turns the reply into
 * success or an error. The device steps of a reconnect run only after a greeting has succeeded.
 */
#include "core/api/handshake.h"

#include "core/api/local_state.h"
#include "core/api/request.h"

namespace velnor {

boost::asio::awaitable<CoreResult<void>> handshake(CoreState& state) {
  std::vector<proto::StreamCursor> resume;
  if (auto device = core_device_id(state)) {
    auto cursor = co_await state.store->get_stream_cursor(*device);
    if (!cursor) co_return unexpected(std::move(cursor).error());
    // No stored position and a stored 0 both leave the resume list empty. The test is for
    // non-zero, not for above zero, because positions from 2^63 up read back as negative: a stored
    // -1 goes out as 18446744073709551615.
    if (cursor->has_value() && **cursor != 0) {
      // The store keeps the server's unsigned position in a signed column, bit for bit.
      resume.push_back(proto::StreamCursor{*device, static_cast<std::uint64_t>(**cursor)});
    }
  }
  ClientInfo info = state.client_info.get();

  proto::HelloRequest hello;
  hello.protocol_version = kClientProtocolVersion;
  hello.min_supported = kClientMinSupportedVersion;
  hello.device_id = core_device_id(state).value_or(std::string());
  hello.resume = std::move(resume);
  hello.client_name = std::move(info.client_name);
  hello.platform = std::move(info.client_platform);
  proto::ClientFrame frame;
  frame.request.emplace(std::move(hello));

  auto reply = co_await api::request_reply(state, std::move(frame), kHandshakeLabel,
                                           match_kind<proto::ServerHello>);
  if (!reply) co_return unexpected(std::move(reply).error());
  if (!reply->posture.empty()) state.posture.set(std::move(reply->posture));
  if (!reply->accepted) co_return unexpected(CoreError::protocol_version(reply->protocol_version));
  co_return CoreResult<void>{};
}

namespace api {

boost::asio::awaitable<CoreResult<void>> ensure_handshake(CoreState& state) {
  if (state.transport->is_closed()) {
    auto reopened = co_await state.transport->reconnect();
    if (!reopened) co_return reopened;
  }
  auto first = co_await handshake(state);
  // A link that was closed on entry and drops again during the first greeting uses up both
  // reconnects; the second greeting's result is then final, even if it is another Transport error.
  if (first || first.error().kind != CoreError::Kind::Transport) co_return first;
  auto reopened = co_await state.transport->reconnect();
  if (!reopened) co_return reopened;
  co_return co_await handshake(state);
}

}  // namespace api

boost::asio::awaitable<CoreResult<void>> reconnect_and_resume(CoreState& state, const ReconnectDeviceSteps& steps) {
  auto reopened = co_await state.transport->reconnect();
  if (!reopened) co_return reopened;
  auto greeted = co_await handshake(state);
  if (!greeted) co_return greeted;
  // Each step is checked before its call because invoking an empty std::function throws. They are
  // awaited one by one, so a step starts only once the one before it has finished.
  if (steps.resolve_commits) co_await steps.resolve_commits(state);
  if (steps.resend_messages) co_await steps.resend_messages(state);
  if (steps.publish_attestation) (void)co_await steps.publish_attestation(state);
  if (steps.publish_key_packages) (void)co_await steps.publish_key_packages(state, kReconnectKeyPackages);
  if (take_flag(state.resume_on_reconnect) && steps.resume_device) co_await steps.resume_device(state);
  if (steps.decide_after_backlog) co_await steps.decide_after_backlog(state);
  co_return CoreResult<void>{};
}

}  // namespace velnor
