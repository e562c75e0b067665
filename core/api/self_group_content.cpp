/*
 * Encrypts a content body for the self group with the MLS engine, then passes the sealed message
 * on to be sent as application content.
 */
#include "core/api/self_group_content.h"

#include <memory>
#include <utility>

#include "core/api/request.h"

namespace velnor::api {

boost::asio::awaitable<CoreResult<void>> send_self_group_content(CoreState& state, std::string group_id,
                                                                 std::string device_id, std::string body) {
  // Copied before group_id is moved into the send below.
  const MlsBytes group(group_id.begin(), group_id.end());
  const MlsBytes plaintext(body.begin(), body.end());
  // The engine is used only inside this callback, which awaits nothing; an absent engine becomes a
  // crypto error and nothing is sent.
  auto sealed = state.engine.with([&](std::unique_ptr<MlsEngine>& engine) -> CoreResult<MlsBytes> {
    if (!engine) return unexpected(CoreError::crypto("no MLS engine"));
    return engine->encrypt(group, plaintext);
  });
  if (!sealed) co_return unexpected(std::move(sealed).error());

  PreparedSend send;
  send.group_id = std::move(group_id);
  send.device_id = std::move(device_id);
  send.content_type = kApplicationContent;
  send.message = std::move(*sealed);
  auto sent = co_await send_to_self_group(state, std::move(send));
  co_return sent;
}

}  // namespace velnor::api
