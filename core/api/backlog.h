#pragma once
// What waits until the device's stream is read to its end. The server sends what it holds for the device
// (its backlog) right after the greeting of a start or a reconnect: the verdicts of commits, the
// confirmations (MessageSent) of messages it accepted before the link ended or the program stopped, and
// the other members' frames. Whatever these may decide is decided only once they are read: a commit whose
// stale refusal the stream had not decided yet (commit_exchange.h), the members' leaves this device
// queued (pending_leaves.h), and the waiting messages, which are sent again or given up only then, so that
// a message the server had accepted is confirmed and never told as not delivered.
//
// Threading: core actor thread.

#include <cstddef>

#include <boost/asio/awaitable.hpp>

#include "core/state/core_state.h"

namespace velnor::api {

/// Whether the stream is read to its end: the link is open, nothing is stashed, and nothing more has
/// arrived on it. A frame that has arrived is stashed, for the next poll.
boost::asio::awaitable<bool> stream_read_to_end(CoreState& state);

/// Asks for the waiting messages to be sent again once the stream is read to its end (the start and the
/// reconnect, right after their greeting and the commits they resolve).
void resend_after_backlog(CoreState& state);

/// Once the stream is read to its end: the commits the stream was deciding are held
/// (device::hold_undecided_commits), the members' leaves this device queued are committed
/// (messaging::complete_pending_leaves), then, when a start or a reconnect asked for it, the waiting
/// messages are sent again or given up (messaging::resend_unconfirmed). Run by an event poll that finds
/// nothing to read, and as the last step of the start and of the reconnect, whose requests meanwhile gave
/// the backlog time to come; until then nothing is decided, and a link that ends first leaves it to the
/// next reconnect. A leave is committed here rather than where its proposal or the commit that left it
/// behind is applied: a commit made there would take the group on before the frames queued behind them
/// are read, past the one earlier epoch whose messages the group still reads.
boost::asio::awaitable<void> decide_after_backlog(CoreState& state);

/// The most frames apply_arrived_frames applies in one call.
inline constexpr std::size_t kFramesBeforeCommit = 1024;

/// Applies the frames that have already arrived, in their order (the stash first, then the link, never
/// waiting), as the event poll does, up to kFramesBeforeCommit: run before this device makes a commit, so
/// that a message of the epoch its group is in, or of the one before, that the stream already holds is
/// read before the commit takes the group past the epochs it can read. Their message events wait in
/// `held_messages` for the next polls; a frame whose application fails is reported in a diagnostic line
/// and ends the call, as it would end a poll. Nothing while a frame is being applied (a commit made inside
/// the inbound operation): frames are applied one at a time, in order.
boost::asio::awaitable<void> apply_arrived_frames(CoreState& state);

}  // namespace velnor::api
