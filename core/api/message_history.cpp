#include "core/api/message_history.h"

#include <algorithm>
#include <utility>

#include "core/api/local_state.h"
#include "core/api/messaging.h"
#include "core/message_decorations.h"
#include "core/message_filters.h"

namespace velnor::api::messaging {

namespace {

/// The sweep both listing and purging run. Each swept conversation is marked for backup, so that its
/// expired messages do not come back with the next restore of the server's copy.
boost::asio::awaitable<CoreResult<std::vector<ExpiredMessage>>> sweep(CoreState& state) {
  auto swept = co_await state.store->sweep_expired(static_cast<std::int64_t>(core_now_ms(state)));
  if (!swept) co_return unexpected(std::move(swept).error());
  for (const auto& pair : *swept) (void)mark_for_backup(state, pair.conv);
  co_return std::move(*swept);
}

}  // namespace

boost::asio::awaitable<CoreResult<std::vector<WireMessage>>> messages(CoreState& state, std::string conv) {
  auto swept = co_await sweep(state);
  if (!swept) co_return unexpected(std::move(swept).error());
  auto listed = co_await state.store->list_messages(conv, 0);
  if (!listed) co_return unexpected(std::move(listed).error());
  std::vector<WireMessage> out;
  out.reserve(listed->size());
  for (auto& m : *listed) {
    if (!is_listed_message(m)) continue;
    m.decorations = apply_message_decorations(state, conv, m);
    out.push_back(std::move(m));
  }
  co_return out;
}

boost::asio::awaitable<CoreResult<bool>> locate_local(CoreState& state, std::string conv, std::string anchor_id) {
  auto found = co_await state.store->find_messages(conv, anchor_id);
  if (!found) co_return unexpected(std::move(found).error());
  co_return !found->empty();
}

boost::asio::awaitable<CoreResult<std::int64_t>> expire_timer(CoreState& state, std::string conv) {
  auto timer = co_await state.store->get_conversation_expiry(conv);
  if (!timer) co_return unexpected(std::move(timer).error());
  co_return (*timer && **timer > 0) ? **timer : std::int64_t{0};
}

boost::asio::awaitable<CoreResult<std::string>> set_expire_timer(CoreState& state, std::string conv,
                                                                 std::int64_t timer_ms) {
  if (is_open_or_unsecured_conv(conv)) co_return unexpected(CoreError::other(std::string(kTimerSecureOnly)));
  if (timer_ms < 0) co_return unexpected(CoreError::other(std::string(kTimerNegative)));
  OutgoingContent content;
  content.expire_timer_ms = timer_ms;
  auto sent = co_await send_content(state, std::move(conv), std::string(), std::move(content));
  co_return sent;
}

boost::asio::awaitable<CoreResult<std::vector<ExpiredMessage>>> purge_expired(CoreState& state) {
  auto swept = co_await sweep(state);
  co_return swept;
}

}  // namespace velnor::api::messaging
