/*
 * Moves conversation history between the account's devices through the own-devices group.
 * request_history is the asking side, trying the backup before it sends a request;
 * send_history_bundles is the answering side, which walks the conversation list, filters it by
 * membership and sends one bundle at a time. transfer_history is the answering side with no
 * conversation filter.
 */
#include "core/api/history_transfer.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/api/approval.h"
#include "core/api/backup.h"
#include "core/api/conversations.h"
#include "core/api/engine_call.h"
#include "core/api/local_state.h"
#include "core/api/self_group_content.h"
#include "core/content/sub_records.h"
#include "core/content/wire_content.h"

namespace velnor::api::messaging {

namespace {

// The outer check covers an engine call that failed, the inner one a device with no leaf in the
// group. Both read as not a member, so an engine error withholds history rather than sharing it.
bool is_member(CoreState& state, const std::string& conv, const std::string& device) {
  auto leaf = with_engine(state, [&](MlsEngine& engine) { return engine.find_member(mls_bytes(conv), mls_bytes(device)); });
  return leaf && leaf->has_value();
}

/// Whether the history of `conv` may go to `target` from this device.
bool shares_history(CoreState& state, const std::string& conv, const std::string& self_group,
                    const std::string& own_id, const std::string& target) {
  if (conv == self_group || conv.starts_with("self:") || is_open_or_unsecured_conv(conv)) return false;
  // This device's own membership is required too, so a conversation that is still listed but whose
  // group no longer has this device's leaf sends nothing.
  return is_member(state, conv, target) && is_member(state, conv, own_id);
}

}  // namespace

boost::asio::awaitable<CoreResult<void>> request_history(CoreState& state, std::optional<std::string> conv) {
  auto restored = co_await backup::restore_message_backup(state, conv);
  // A failed restore is handled like one that brought back 0 conversations: both go on to ask the
  // own devices, and the backup's error is not returned.
  if (restored && restored->conversations > 0) co_return CoreResult<void>{};
  if (!conv) co_await device::sync_own_devices(state);

  std::optional<std::string> self_group = state.self_group_id.get();
  if (!self_group) co_return CoreResult<void>{};
  std::optional<std::string> own_id = core_device_id(state);
  if (!own_id) co_return unexpected(CoreError::unauthorized());

  WireContent content;
  content.history_request = conv_payload_serialize(HistoryRequest{std::move(conv)});
  auto sent = co_await send_self_group_content(state, std::move(*self_group), std::move(*own_id),
                                               build_wire_content(content));
  co_return sent;
}

boost::asio::awaitable<CoreResult<void>> transfer_history(CoreState& state, std::string target_device,
                                                          std::uint32_t max_per_conv, std::int64_t since_ms) {
  // The last two arguments swap places between the two functions. Both are integers, so passing
  // them in the wrong order would still compile.
  auto sent = co_await send_history_bundles(state, std::nullopt, std::move(target_device), since_ms, max_per_conv);
  co_return sent;
}

boost::asio::awaitable<CoreResult<void>> send_history_bundles(CoreState& state, std::optional<std::string> conv,
                                                              std::string target_device, std::int64_t since_ms,
                                                              std::uint32_t max_per_conv) {
  const std::optional<std::string> self_group = state.self_group_id.get();
  if (!self_group) co_return CoreResult<void>{};
  const std::optional<std::string> own_id = core_device_id(state);
  if (!own_id) co_return unexpected(CoreError::unauthorized());

  auto order = co_await conversations::list_conversation_order(state);
  // A failure to list the conversations becomes an empty list, so the call then succeeds with
  // nothing sent.
  const std::vector<std::string> ids = order ? std::move(*order) : std::vector<std::string>{};
  for (const std::string& id : ids) {
    if (conv && id != *conv) continue;
    if (!shares_history(state, id, *self_group, *own_id, target_device)) continue;
    // The count limit applies before the age filter and is not topped up afterwards: with
    // max_per_conv 50 and 20 of those messages older than since_ms, the bundle carries 30.
    auto stored = co_await state.store->list_messages(id, max_per_conv);
    std::vector<WireMessage> messages = stored ? std::move(*stored) : std::vector<WireMessage>{};
    if (since_ms > 0) {
      // A message sent exactly at since_ms stays in.
      std::erase_if(messages, [&](const WireMessage& m) { return m.sent_at < since_ms; });
    }
    if (messages.empty()) continue;

    WireContent content;
    content.history_sync = backup_bundle_to_json(HistoryBundle{id, std::move(messages)});
    // One conversation's failure does not hold up the others.
    (void)co_await send_self_group_content(state, *self_group, *own_id, build_wire_content(content));
  }
  co_return CoreResult<void>{};
}

}  // namespace velnor::api::messaging
