/*
 * Splits schedules by conversation: a post for a server-visible conversation is handed over at
 * once, and the command ends only when the result carrying its id arrives, while other
 * conversations get a stored row that a later flush sends. The id prefix set at creation is what
 * cancelling and sending now use to choose between store and server. Local sends go through
 * send_scheduled_row, which expands the template at that moment, so rows hold the unexpanded text.
 * Commands that move a schedule from one place to another depend on the order of their steps to
 * keep its text.
 */
#include "core/api/scheduled.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "base/text.h"
#include "core/api/checked_reply.h"
#include "core/api/local_state.h"
#include "core/api/messaging.h"
#include "core/api/trust.h"
#include "core/ids.h"

namespace velnor::api::scheduled {

// Awaited values are kept in named locals before use: GCC 12 destroys the temporaries of a co_await
// expression's operands twice.

namespace {

constexpr std::string_view kScheduleResultLabel = "schedule result";
constexpr std::string_view kListScheduledLabel = "list scheduled";

CoreError refusal(std::string_view text) { return CoreError::other(std::string(text)); }

std::int64_t now_ms(const CoreState& state) { return static_cast<std::int64_t>(core_now_ms(state)); }

bool is_local_id(std::string_view id) { return id.starts_with(kLocalPrefix); }

/// The gate of a local schedule: only the conversations the outgoing path gates are asked.
Op<void> check_gate(CoreState& state, const std::string& conv) {
  // A conversation that is no group passes without a question. For a group, a failed query and a
  // closed gate both refuse, the first with its own error, the second with one built from the
  // gate.
  if (!is_group_conversation(state, conv)) co_return CoreResult<void>{};
  auto gate = co_await trust_api::send_gate(state, conv);
  if (!gate) co_return unexpected(std::move(gate).error());
  if (!gate->clear) co_return unexpected(trust_api::trust_gate_error(*gate));
  co_return CoreResult<void>{};
}

/// Hands a post to the server (request 95) and waits for its result.
Op<void> hand_to_server(CoreState& state, std::string conv, std::string id, std::string text, std::string reply_to,
                        std::int64_t send_at_ms) {
  proto::OpenPost post;
  post.conv = std::move(conv);
  // Copied, not moved: the same id is needed below to recognise the result that belongs to this
  // post.
  post.id = id;
  post.text = std::move(text);
  post.reply_to = std::move(reply_to);
  proto::ClientFrame request = client_frame(proto::SchedulePostRequest{std::move(post), send_at_ms});
  auto sent = co_await state.transport->send(std::move(request));
  if (!sent) co_return unexpected(std::move(sent).error());
  // A successful send says only that the request went out; acceptance or refusal comes in the
  // result.
  auto result = co_await await_schedule_result(state, std::move(id));
  co_return result;
}

Op<std::string> store_row(CoreState& state, std::string conv, std::string text, std::string reply_to,
                          std::int64_t send_at_ms, std::optional<std::int64_t> recurrence_ms) {
  // The prefix makes the row recognisable as local later; the id is copied into the row because it
  // is also the return value.
  auto id = new_random_id(kLocalPrefix);
  if (!id) co_return unexpected(std::move(id).error());
  ScheduledRow row{*id, std::move(conv), std::move(text), std::move(reply_to), send_at_ms, now_ms(state), recurrence_ms};
  auto stored = co_await state.store->put_scheduled(row);
  if (!stored) co_return unexpected(std::move(stored).error());
  co_return std::move(*id);
}

ScheduledItem local_item(ScheduledRow row) {
  return ScheduledItem{std::move(row.id),     std::move(row.conv), std::move(row.text), std::move(row.reply_to),
                       row.send_at_ms,        row.created_at_ms,   false,               row.recurrence_ms};
}

}  // namespace

// Precondition: recurrence_ms is above zero, since it divides. Both callers' paths ensure it, by
// refusing the schedule or by testing the row first.
std::int64_t next_occurrence(std::int64_t send_at_ms, std::int64_t recurrence_ms, std::int64_t now_ms) noexcept {
  // Computed in 128 bits: neither the distance to now nor the next time can wrap.
  const __int128 base = send_at_ms;
  const __int128 step = recurrence_ms;
  const __int128 behind = static_cast<__int128>(now_ms) - base;
  // Whole periods already passed, plus one, so the result is strictly later than now. With a send
  // time of 1000 and a step of 300, now 1700 gives 700 / 300 + 1 = 3 and so 1900; now 1600 also
  // gives 1900, as 1600 itself no longer counts. A send time still ahead moves by one period.
  const __int128 periods = behind < 0 ? 1 : behind / step + 1;
  const __int128 next = base + periods * step;
  if (next > std::numeric_limits<std::int64_t>::max()) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(next);
}

void sort_scheduled(std::vector<ScheduledItem>& items) {
  std::stable_sort(items.begin(), items.end(), [](const ScheduledItem& a, const ScheduledItem& b) {
    // Time decides first; at equal times "msg:1" comes before "sched:1".
    if (a.send_at_ms != b.send_at_ms) return a.send_at_ms < b.send_at_ms;
    return a.id < b.id;  // char_traits<char> compares as unsigned bytes
  });
}

Op<void> await_schedule_result(CoreState& state, std::string id) {
  std::optional<proto::ScheduleResult> reply;
  auto waited = co_await await_reply(state, kScheduleResultLabel, [&](proto::Payload& p) {
    auto* r = p.get_if<proto::ScheduleResult>();
    // Another post's result must be declined here, or this command would end with an answer that
    // is not its own. The reply is moved out only once the id matches.
    if (r == nullptr || r->id != id) return false;
    reply = std::move(*r);
    return true;
  });
  if (!waited) co_return unexpected(std::move(waited).error());
  co_return reply_error_result(std::move(reply->error));
}

Op<std::string> schedule_message(CoreState& state, std::string conv, std::string body, std::int64_t send_at_ms,
                                 std::optional<std::string> reply_to) {
  if (is_blank(body)) co_return unexpected(refusal(kNothingToSchedule));
  // A time equal to now is refused too, so the earliest accepted time is one millisecond ahead.
  if (send_at_ms <= now_ms(state)) co_return unexpected(refusal(kTimeNotInFuture));
  std::string answers = std::move(reply_to).value_or(std::string());
  // This branch asks no trust gate and stores no row; the id is returned only after the server's
  // result is a success.
  if (is_open_or_unsecured_conv(conv)) {
    auto id = new_random_id("msg:");
    if (!id) co_return unexpected(std::move(id).error());
    auto held = co_await hand_to_server(state, std::move(conv), *id, std::move(body), std::move(answers), send_at_ms);
    if (!held) co_return unexpected(std::move(held).error());
    co_return std::move(*id);
  }
  // The gate comes before the row is written, so a refusal leaves nothing behind to be flushed.
  auto gate = co_await check_gate(state, conv);
  if (!gate) co_return unexpected(std::move(gate).error());
  auto stored = co_await store_row(state, std::move(conv), std::move(body), std::move(answers), send_at_ms, std::nullopt);
  co_return stored;
}

Op<std::string> schedule_recurring_message(CoreState& state, std::string conv, std::string template_text,
                                           std::int64_t first_at_ms, std::int64_t recurrence_ms) {
  if (is_blank(template_text)) co_return unexpected(refusal(kNothingToSchedule));
  if (first_at_ms <= now_ms(state)) co_return unexpected(refusal(kTimeNotInFuture));
  // Zero or less would leave next_occurrence without a usable step.
  if (recurrence_ms <= 0) co_return unexpected(refusal(kRecurrenceNotPositive));
  if (is_open_or_unsecured_conv(conv)) co_return unexpected(refusal(kRecurringSecureOnly));
  auto gate = co_await check_gate(state, conv);
  if (!gate) co_return unexpected(std::move(gate).error());
  auto stored =
      co_await store_row(state, std::move(conv), std::move(template_text), std::string(), first_at_ms, recurrence_ms);
  co_return stored;
}

Op<std::vector<ScheduledItem>> list_scheduled(CoreState& state) {
  auto rows = co_await state.store->list_scheduled();
  if (!rows) co_return unexpected(std::move(rows).error());
  std::vector<ScheduledItem> items;
  items.reserve(rows->size());
  for (ScheduledRow& row : *rows) items.push_back(local_item(std::move(row)));

  proto::ClientFrame request = client_frame(proto::ListScheduledRequest{});
  auto list = co_await request_reply(state, std::move(request), kListScheduledLabel, match_kind<proto::ScheduledPostList>);
  // The local rows already gathered are dropped here, so a caller never takes a partial list for
  // the whole.
  if (!list) co_return unexpected(std::move(list).error());
  for (proto::ScheduledPost& held : list->scheduled) {
    // An entry without a post has no id or text to show.
    if (!held.post) continue;
    proto::OpenPost& post = *held.post;
    items.push_back(ScheduledItem{std::move(post.id), std::move(post.conv), std::move(post.text),
                                  std::move(post.reply_to), held.send_at_ms, held.created_at_ms, true, std::nullopt});
  }
  sort_scheduled(items);
  co_return items;
}

Op<void> cancel_scheduled(CoreState& state, std::string id) {
  if (is_local_id(id)) {
    auto taken = co_await state.store->take_scheduled(id);
    if (!taken) co_return unexpected(std::move(taken).error());
    // Taking yields an empty optional when no row has this id, which is told apart from a store
    // error above.
    if (!*taken) co_return unexpected(refusal(kUnknownScheduled));
    co_return CoreResult<void>{};
  }
  proto::ClientFrame request = client_frame(proto::CancelScheduledRequest{id});
  auto sent = co_await state.transport->send(std::move(request));
  if (!sent) co_return unexpected(std::move(sent).error());
  auto result = co_await await_schedule_result(state, std::move(id));
  co_return result;
}

Op<std::string> send_scheduled_now(CoreState& state, std::string id) {
  if (is_local_id(id)) {
    auto taken = co_await state.store->take_scheduled(id);
    if (!taken) co_return unexpected(std::move(taken).error());
    if (!*taken) co_return unexpected(refusal(kUnknownScheduled));
    // Kept whole and const through the send, so a failure can put back the same row with its id,
    // time and recurrence.
    const ScheduledRow row = std::move(**taken);
    auto sent = co_await messaging::send_scheduled_row(state, row);
    if (sent) co_return sent;
    // When putting it back fails as well, the store's error is returned in place of the send's.
    auto restored = co_await state.store->put_scheduled(row);
    if (!restored) co_return unexpected(std::move(restored).error());
    co_return sent;
  }

  // Cancelling needs only the id, but sending needs the text, so the post is looked up before it
  // is cancelled.
  auto items = co_await list_scheduled(state);
  if (!items) co_return unexpected(std::move(items).error());
  auto it = std::find_if(items->begin(), items->end(), [&](const ScheduledItem& i) { return i.id == id; });
  if (it == items->end()) co_return unexpected(refusal(kUnknownScheduled));
  const ScheduledItem item = std::move(*it);
  // Cancelled before sending: the other order could let the server publish the post as well.
  auto cancelled = co_await cancel_scheduled(state, item.id);
  if (!cancelled) co_return unexpected(std::move(cancelled).error());
  std::optional<std::string> reply_to;
  if (!item.reply_to.empty()) reply_to = item.reply_to;
  auto sent = co_await messaging::send_text(state, item.conv, item.text, std::move(reply_to));
  if (sent) co_return sent;
  // The server no longer holds the post: give it back, as it was, rather than lose it.
  auto handed_back = co_await hand_to_server(state, item.conv, item.id, item.text, item.reply_to, item.send_at_ms);
  if (!handed_back) co_return unexpected(std::move(handed_back).error());
  co_return sent;
}

Op<std::vector<std::string>> flush_due_scheduled(CoreState& state) {
  // Read once, so every row is judged, and every recurrence advanced, against the same instant
  // however long the sends take.
  const std::int64_t now = now_ms(state);
  auto rows = co_await state.store->list_scheduled();
  if (!rows) co_return unexpected(std::move(rows).error());
  std::vector<std::string> sent_ids;
  for (ScheduledRow& row : *rows) {
    if (row.send_at_ms > now) continue;
    auto sent = co_await messaging::send_scheduled_row(state, row);
    if (!sent) continue;  // left as it is for the next flush
    // The row is changed only after its send succeeded. A recurring row keeps its id and gets a
    // new time; a single one is removed.
    if (row.recurrence_ms && *row.recurrence_ms > 0) {
      row.send_at_ms = next_occurrence(row.send_at_ms, *row.recurrence_ms, now);
      auto moved = co_await state.store->put_scheduled(row);
      if (!moved) co_return unexpected(std::move(moved).error());
    } else {
      auto taken = co_await state.store->take_scheduled(row.id);
      if (!taken) co_return unexpected(std::move(taken).error());
    }
    sent_ids.push_back(std::move(row.id));
  }
  co_return sent_ids;
}

}  // namespace velnor::api::scheduled

namespace velnor::api::messaging {

boost::asio::awaitable<CoreResult<std::string>> send_scheduled_row(CoreState& state, const ScheduledRow& row) {
  // Applies to every local row, single or recurring, and works on a copy, leaving the stored
  // template intact for its next occurrence.
  std::string text = expand_template(state.scheduled_vars, row.text);
  std::optional<std::string> reply_to;
  if (!row.reply_to.empty()) reply_to = row.reply_to;
  auto sent = co_await send_text(state, row.conv, std::move(text), std::move(reply_to));
  co_return sent;
}

}  // namespace velnor::api::messaging
