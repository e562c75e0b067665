/*
 * Postpones decisions that depend on frames still to be read, and applies frames that have already
 * arrived ahead of a commit. Both paths look at the stash before the link, which keeps frames in
 * order. The wish to resend is an atomic flag that survives until a call finds the stream read
 * out.
 */
#include "core/api/backlog.h"

#include <deque>
#include <optional>

#include "core/api/commit_exchange.h"
#include "core/api/messaging.h"
#include "core/api/pending_leaves.h"
#include "core/api/request.h"
#include "core/events/server_push.h"

namespace velnor::api {

boost::asio::awaitable<bool> stream_read_to_end(CoreState& state) {
  if (state.transport->is_closed()) co_return false;
  if (!state.inbound_stash.with([](const std::deque<InboundFrame>& stash) { return stash.empty(); })) co_return false;
  // Looking for a frame takes it off the link, so it must be put back. The stash was just found
  // empty, so the order holds.
  if (std::optional<InboundFrame> arrived = co_await state.transport->try_recv()) {
    put_back_frames(state, {std::move(*arrived)});
    co_return false;
  }
  co_return true;
}

void resend_after_backlog(CoreState& state) { state.resend_after_backlog.store(true, std::memory_order_release); }

boost::asio::awaitable<void> decide_after_backlog(CoreState& state) {
  co_await device::hold_undecided_commits(state);
  const bool resend = state.resend_after_backlog.load(std::memory_order_acquire);
  const bool leaves = messaging::has_pending_leaves(state);
  if (!resend && !leaves) co_return;
  const bool read = co_await stream_read_to_end(state);
  // The resend flag is still set here, so a later call tries again.
  if (!read) co_return;
  // The leaver goes first: what is sent again is then sealed for the group without it.
  if (leaves) co_await messaging::complete_pending_leaves(state);
  if (!resend) co_return;
  // Cleared before the wait below, so that a request made while the resend runs is kept for the
  // next call.
  state.resend_after_backlog.store(false, std::memory_order_release);
  co_await messaging::resend_unconfirmed(state);
}

boost::asio::awaitable<void> apply_arrived_frames(CoreState& state) {
  if (state.frames_being_applied.load(std::memory_order_acquire) > 0) co_return;
  for (std::size_t n = 0; n < kFramesBeforeCommit; ++n) {
    std::optional<InboundFrame> frame = pop_front_locked(state.inbound_stash);
    if (!frame) frame = co_await state.transport->try_recv();
    if (!frame) co_return;
    auto applied = co_await apply_server_events(state, std::move(*frame));
    if (!applied) {
      core_diagnostic(state, "a frame applied before a commit failed: " + core_error_text(applied.error()));
      co_return;
    }
    // A frame can apply successfully without yielding an event; then nothing is queued.
    if (*applied) push_back_locked(state.held_messages, std::move(**applied));
  }
}

}  // namespace velnor::api
