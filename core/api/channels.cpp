/*
 * Creates channels, adds a peer's devices to a conversation's group one after another, and changes
 * topics, building on the device and conversation operations. A failure that a step reports ends
 * the operation and leaves the earlier steps in place, so the order of the steps decides what
 * remains.
 */
#include "core/api/channels.h"

#include <optional>
#include <utility>

#include "core/api/conversations.h"
#include "core/api/devices.h"
#include "core/api/local_state.h"
#include "core/ids.h"
#include "proto/client_frame.h"

namespace velnor::api::conversations {

boost::asio::awaitable<CoreResult<std::string>> create_channel(CoreState& state, std::string name,
                                                               std::string workspace_id) {
  if (core_posture(state) == "compliance") co_return unexpected(CoreError::other(std::string(kChannelsInComplianceMode)));
  auto id = new_random_id("ch:");
  if (!id) co_return unexpected(std::move(id).error());
  // The id is copied into this call because it is also the result given at the end.
  auto created = co_await create_secure_conversation(state, *id, std::string(kChannelKind), std::move(name),
                                                     std::string(), std::move(workspace_id));
  if (!created) co_return unexpected(std::move(created).error());
  co_await device::add_my_devices_to_conversations(state);
  co_return std::move(*id);
}

boost::asio::awaitable<CoreResult<void>> add_to_channel(CoreState& state, std::string conversation_id,
                                                        std::string peer) {
  auto entries = co_await device::key_packages(state, peer);
  if (!entries) co_return unexpected(std::move(entries).error());
  for (proto::KeyPackageEntry& entry : *entries) {
    // A device without a key package is passed over, not treated as a failure: of three entries
    // where the second has none, the first and third are added.
    if (!entry.key_package) continue;
    auto added = co_await device::add_device_to_group(state, conversation_id, std::move(entry.device_id),
                                                      std::move(*entry.key_package), std::move(entry.attestation),
                                                      device::peer_owner(peer));
    if (!added) co_return added;
  }
  co_return CoreResult<void>{};
}

boost::asio::awaitable<CoreResult<void>> update_topic(CoreState& state, std::string conversation_id,
                                                      std::string topic) {
  proto::ClientFrame frame;
  // Both strings are copied into the request, since the cache update after the send still needs
  // them.
  frame.request.emplace(proto::UpdateTopicRequest{conversation_id, topic});
  auto sent = co_await state.transport->send(std::move(frame));
  if (!sent) co_return sent;
  // The changed record is handed out as a copy, so the store write below can wait without holding
  // the cache lock.
  auto updated = state.conv_meta_cache.with([&](TextMap<ConvMeta>& cache) -> std::optional<ConvMeta> {
    auto it = cache.find(conversation_id);
    if (it == cache.end()) return std::nullopt;
    it->second.topic = std::move(topic);
    return it->second;
  });
  if (!updated) co_return CoreResult<void>{};
  auto stored = co_await state.store->put_conv_meta(*updated);
  co_return stored;
}

}  // namespace velnor::api::conversations
