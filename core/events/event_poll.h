#pragma once
// The event poll: each poll moves the core forward by the frames that have already arrived (it never
// waits for one): the next one, with those after it that share its write batch (api::apply_server_events),
// or none while a message of the last batch is still to be answered. It then runs the core's
// housekeeping, and answers at most one event for the interface in a fixed order: the message of a frame
// applied (the oldest held one first), the approved flag, queues 1 to 14, the trust-document, settings,
// history and scheduled flags, and last a new approval request.
//
// Threading: core actor thread, one poll at a time with exclusive use of the CoreState.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/core_error.h"
#include "core/events/core_event.h"
#include "core/state/core_state.h"

namespace velnor {

/// A message backup is due when more than this many ms have passed since the last change...
inline constexpr std::int64_t kBackupQuietMs = 20000;
/// ...or at least this many since the last run.
inline constexpr std::int64_t kBackupMaxIntervalMs = 120000;
/// Conversations backed up per poll at most.
inline constexpr std::size_t kBackupBatch = 3;

namespace api {

/// One poll. Fails with the error of counting the pending approvals or of applying the frame (the
/// housekeeping is then skipped and nothing queued is taken); failures of the housekeeping are dropped.
boost::asio::awaitable<CoreResult<std::optional<CoreEvent>>> poll_events(CoreState& state);

/// One poll, and with its event the messages held from the write batch applied by it or before it: the
/// events the polls after it would answer, in their order, up to the one that would apply a further frame.
/// Empty when the poll answers none; fails as the poll fails. The housekeeping runs once, with the poll: the
/// polls it stands for would apply no frame, so theirs would find nothing new to do.
boost::asio::awaitable<CoreResult<std::vector<CoreEvent>>> poll_event_batch(CoreState& state);

}  // namespace api

/// The housekeeping step that uploads due message backups; part of every poll. `now_ms` is the wall
/// clock read at the start of the step.
boost::asio::awaitable<void> run_message_backup(CoreState& state, std::int64_t now_ms);

/// The first queued event in poll order (the approved flag, queues 1 to 14, then the trust-document,
/// settings, history and scheduled flags), taken out; none when nothing waits.
std::optional<CoreEvent> take_next_event(CoreState& state);

}  // namespace velnor
