#include "core/api/backlog.h"

#include <deque>
#include <optional>

#include "core/api/commit_exchange.h"
#include "core/api/messaging.h"
#include "core/api/request.h"

namespace velnor::api {

boost::asio::awaitable<bool> stream_read_to_end(CoreState& state) {
  if (state.transport->is_closed()) co_return false;
  if (!state.inbound_stash.with([](const std::deque<InboundFrame>& stash) { return stash.empty(); })) co_return false;
  if (std::optional<InboundFrame> arrived = co_await state.transport->try_recv()) {
    put_back_frames(state, {std::move(*arrived)});
    co_return false;
  }
  co_return true;
}

void resend_after_backlog(CoreState& state) { state.resend_after_backlog.store(true, std::memory_order_release); }

boost::asio::awaitable<void> decide_after_backlog(CoreState& state) {
  co_await device::hold_undecided_commits(state);
  if (!state.resend_after_backlog.load(std::memory_order_acquire)) co_return;
  const bool read = co_await stream_read_to_end(state);
  if (!read) co_return;
  state.resend_after_backlog.store(false, std::memory_order_release);
  co_await messaging::resend_unconfirmed(state);
}

}  // namespace velnor::api
