#include "core/api/peer_signals.h"

#include <optional>
#include <utility>

#include "core/api/checked_reply.h"
#include "core/api/engine_call.h"
#include "core/api/local_state.h"
#include "core/api/request.h"
#include "core/api/self_group_content.h"
#include "core/content/sub_records.h"
#include "core/content/wire_content.h"

namespace velnor::api::open_channel {

// Frames are built into locals and results awaited into locals before they are returned: GCC 12
// destroys the temporaries of a co_await expression's operands twice.

namespace {

/// True when `conv` is the user's own-devices group; false while that group is not known yet.
bool is_self_group(const CoreState& state, std::string_view conv) {
  const std::optional<std::string> self = state.self_group_id.get();
  return self && *self == conv;
}

boost::asio::awaitable<CoreResult<void>> send_request(CoreState& state, proto::ClientFrame frame) {
  auto sent = co_await state.transport->send(std::move(frame));
  co_return sent;
}

/// `content` encrypted for the group of `conv`, or the engine's error.
CoreResult<MlsBytes> seal(CoreState& state, std::string_view conv, const WireContent& content) {
  const std::string body = build_wire_content(content);
  return with_engine(state, [&](MlsEngine& engine) { return engine.encrypt(mls_bytes(conv), mls_bytes(body)); });
}

/// Sends sealed content as an ephemeral application message of `conv` from `device_id`: no client tag,
/// no listed devices.
boost::asio::awaitable<CoreResult<void>> send_ephemeral(CoreState& state, std::string conv, std::string device_id,
                                                        MlsBytes sealed) {
  PreparedSend send;
  send.group_id = std::move(conv);
  send.device_id = std::move(device_id);
  send.content_type = kApplicationContent;
  send.message = std::move(sealed);
  send.ephemeral = true;
  auto sent = co_await send_content_frame(state, std::move(send));
  co_return sent;
}

}  // namespace

boost::asio::awaitable<CoreResult<void>> send_typing(CoreState& state, std::string conv) {
  if (is_open_or_unsecured_conv(conv)) {
    proto::ClientFrame frame = client_frame(proto::SendTypingRequest{std::move(conv)});
    auto sent = co_await send_request(state, std::move(frame));
    co_return sent;
  }
  if (is_self_group(state, conv)) co_return CoreResult<void>{};
  std::optional<std::string> device = core_device_id(state);
  if (!device) co_return CoreResult<void>{};
  WireContent content;
  content.typing = true;
  auto sealed = seal(state, conv, content);
  if (!sealed) co_return CoreResult<void>{};  // typing is best effort: a group we cannot speak in gets none
  auto sent = co_await send_ephemeral(state, std::move(conv), std::move(*device), std::move(*sealed));
  co_return sent;
}

boost::asio::awaitable<CoreResult<void>> send_plugin_signal(CoreState& state, std::string conv, std::string plugin_id,
                                                            std::string to_user, std::string payload) {
  if (plugin_id.empty()) co_return unexpected(CoreError::other("plugin id required"));
  if (is_open_or_unsecured_conv(conv)) {
    proto::ClientFrame frame = client_frame(
        proto::SendPluginSignalRequest{std::move(conv), std::move(plugin_id), std::move(to_user), std::move(payload)});
    auto sent = co_await send_request(state, std::move(frame));
    co_return sent;
  }
  if (is_self_group(state, conv)) co_return unexpected(CoreError::other("plugin signals are peer-conversation only"));
  std::optional<std::string> device = core_device_id(state);
  if (!device) co_return unexpected(CoreError::unauthorized());
  WireContent content;
  content.plugin = write_plugin_envelope(PluginEnvelope{std::move(plugin_id), std::move(to_user), std::move(payload)});
  auto sealed = seal(state, conv, content);
  if (!sealed) co_return unexpected(std::move(sealed).error());
  auto sent = co_await send_ephemeral(state, std::move(conv), std::move(*device), std::move(*sealed));
  co_return sent;
}

boost::asio::awaitable<CoreResult<void>> huddle_ring(CoreState& state, std::string conv) {
  if (conv.empty()) co_return unexpected(CoreError::other("conversation required"));
  if (is_self_group(state, conv)) co_return unexpected(CoreError::other("huddle rings are peer-conversation only"));
  proto::ClientFrame frame = client_frame(proto::HuddleRingRequest{std::move(conv)});
  auto sent = co_await send_request(state, std::move(frame));
  co_return sent;
}

}  // namespace velnor::api::open_channel
