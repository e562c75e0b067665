#pragma once
// Messages sent later. Server-visible conversations ("open:", "udm:") hand the post to the server at once
// with its send time, and the server publishes it; every other conversation keeps a local row in the
// profile database that goes out through the ordinary outgoing path once a flush finds it due. Only
// local rows recur. The core has no timer: the interface calls flush_due_scheduled at a rate of its own.
//
// Ids tell the two apart: an id beginning with "sched:" is a local row, any other id a server-held post
// (the "msg:" id this client gave it).
//
// Threading: core actor thread, one command at a time; no lock is held across an await.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/core_error.h"
#include "core/state/core_state.h"
#include "core/store.h"

namespace velnor::api::scheduled {

inline constexpr std::string_view kLocalPrefix = "sched:";
inline constexpr std::string_view kNothingToSchedule = "nothing to schedule";
inline constexpr std::string_view kTimeNotInFuture = "scheduled time must be in the future";
inline constexpr std::string_view kRecurrenceNotPositive = "recurrence interval must be positive";
inline constexpr std::string_view kRecurringSecureOnly = "recurring schedules are POC-only for Secure conversations";
inline constexpr std::string_view kUnknownScheduled = "unknown scheduled message";

/// One entry of the merged list: a local row (server_held false) or a server-held post.
struct ScheduledItem {
  std::string id;
  std::string conv;
  std::string text;
  std::string reply_to;  // "" when it replies to nothing
  std::int64_t send_at_ms = 0;
  std::int64_t created_at_ms = 0;
  bool server_held = false;
  std::optional<std::int64_t> recurrence_ms;  // local recurring rows only
  friend bool operator==(const ScheduledItem&, const ScheduledItem&) = default;
};

template <class T>
using Op = boost::asio::awaitable<CoreResult<T>>;

/// The schedule's id: the post's "msg:" id once the server accepted it, or the new row's "sched:" id.
/// Refused, with nothing sent or stored, for a blank body, a time not later than now, or (local rows) a
/// closed trust gate. The body is kept as given, untrimmed.
Op<std::string> schedule_message(CoreState& state, std::string conv, std::string body, std::int64_t send_at_ms,
                                 std::optional<std::string> reply_to);

/// A local row sent first at `first_at_ms` and then every `recurrence_ms`; the template is expanded at
/// each send. Server-visible conversations cannot recur.
Op<std::string> schedule_recurring_message(CoreState& state, std::string conv, std::string template_text,
                                           std::int64_t first_at_ms, std::int64_t recurrence_ms);

/// Local rows and the server's held posts, by send time and then id (byte order); all or nothing.
Op<std::vector<ScheduledItem>> list_scheduled(CoreState& state);

/// Deletes a local row ("unknown scheduled message" without one) or cancels a held post on the server.
Op<void> cancel_scheduled(CoreState& state, std::string id);

/// Sends one schedule now and gives the sent message's id. A local row is taken out and put back when
/// its send fails (a recurring row sent now stops recurring). A held post is cancelled on the server and
/// sent verbatim; when that send fails it is handed back to the server with its text and send time.
Op<std::string> send_scheduled_now(CoreState& state, std::string id);

/// Sends every due local row (send time not later than now), oldest first; the ids sent, in order. A
/// failed send leaves its row for the next flush; a recurring row moves to its first occurrence after
/// now, skipping missed ones. A store failure stops the flush and is the result.
Op<std::vector<std::string>> flush_due_scheduled(CoreState& state);

/// Waits for the ScheduleResult of `id` (label "schedule result"): success for an empty error, else the
/// error text unchanged. Results for other ids stay in the stash.
Op<void> await_schedule_result(CoreState& state, std::string id);

/// The first send_at_ms + k × recurrence_ms (k ≥ 1) later than `now_ms`, held at the int64 limit.
std::int64_t next_occurrence(std::int64_t send_at_ms, std::int64_t recurrence_ms, std::int64_t now_ms) noexcept;

/// The merged list's order: send time, then id in byte order (a prefix first); stable.
void sort_scheduled(std::vector<ScheduledItem>& items);

}  // namespace velnor::api::scheduled

namespace velnor::api::messaging {

/// Sends one local row now: its text with the scheduled-message variables expanded, replying to its
/// reply_to unless that is "". The sent message's id or the outgoing path's error.
boost::asio::awaitable<CoreResult<std::string>> send_scheduled_row(CoreState& state, const ScheduledRow& row);

}  // namespace velnor::api::messaging
