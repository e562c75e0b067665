#include "core/api/message_history.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "core/api/local_state.h"
#include "core/api/messaging.h"
#include "core/message_authorship.h"
#include "core/message_decorations.h"
#include "core/message_filters.h"
#include "core/message_reactions.h"

namespace velnor::api::messaging {

namespace {

/// The sweep both listing and purging run. Each swept conversation is marked for backup, so that its
/// expired messages do not come back with the next restore of the server's copy.
boost::asio::awaitable<CoreResult<std::vector<ExpiredMessage>>> sweep(CoreState& state) {
  const auto now = static_cast<std::int64_t>(core_now_ms(state));
  auto swept = co_await state.store->sweep_expired(now);
  if (!swept) co_return unexpected(std::move(swept).error());
  if (!swept->empty()) forget_expired_waiting(state, now);
  for (const auto& pair : *swept) (void)mark_for_backup(state, pair.conv);
  co_return std::move(*swept);
}

/// The write batch a read by position runs in, the sweep's removals with it. Such a read makes a statement
/// or two for each message it gives; on its own every statement would take and give back the file's lock
/// again, which costs as much as the statements themselves. Nothing waits on the link inside one.
StoreBatch reading_batch(CoreState& state) { return StoreBatch(*state.store); }

// The records a walk over a history reads beyond the visible messages it still wants, so that the event
// records between messages (reactions, edits) seldom cost another read.
constexpr std::uint32_t kWalkSlack = 16;

/// Which way a walk goes from its start: to older records or to newer ones.
enum class Walk { Older, Newer };

/// Whether a deletion that applies to `m` (deletion_applies) is stored in `conv`.
boost::asio::awaitable<CoreResult<bool>> is_deleted(CoreState& state, const std::string& conv, const WireMessage& m) {
  auto deletions = co_await state.store->find_deletions(conv, m.id);
  if (!deletions) co_return unexpected(std::move(deletions).error());
  co_return deleted_by_any(conv, m, *deletions);
}

/// Up to `want` visible messages of `conv` (is_visible_message, and no applying deletion names it) stored
/// before `from` (any, when absent) going older, or after it going newer, nearest first.
boost::asio::awaitable<CoreResult<std::vector<StoredMessage>>> visible_from(CoreState& state, const std::string& conv,
                                                                            Walk walk,
                                                                            std::optional<std::int64_t> from,
                                                                            std::size_t want) {
  std::vector<StoredMessage> out;
  while (out.size() < want) {
    const auto ask = static_cast<std::uint32_t>(std::min<std::size_t>(want - out.size() + kWalkSlack,
                                                                      std::numeric_limits<std::uint32_t>::max()));
    // Not one conditional expression with an await in each branch: GCC 12 destroys its result twice.
    CoreResult<std::vector<StoredMessage>> records;
    if (walk == Walk::Older) {
      records = co_await state.store->messages_before(conv, from, ask);
    } else {
      records = co_await state.store->messages_after(conv, from.value_or(-1), ask);
    }
    if (!records) co_return unexpected(std::move(records).error());
    for (StoredMessage& r : *records) {
      from = r.idx;
      if (out.size() == want || !is_visible_message(r.message)) continue;
      auto deleted = co_await is_deleted(state, conv, r.message);
      if (!deleted) co_return unexpected(std::move(deleted).error());
      if (!*deleted) out.push_back(std::move(r));
    }
    if (records->size() < ask) break;
  }
  co_return out;
}

/// A visible message as a reader sees it: the decorations the listing gives the stored record, then the
/// latest edit of it that applies (edit_applies: its author's), its mark with it (take_edit).
boost::asio::awaitable<CoreResult<WireMessage>> folded(CoreState& state, const std::string& conv, WireMessage m) {
  m.decorations = apply_message_decorations(state, conv, m);
  auto edits = co_await state.store->find_edits(conv, m.id);
  if (!edits) co_return unexpected(std::move(edits).error());
  if (const WireMessage* edit = latest_applied_edit(m, *edits)) take_edit(m, *edit);
  co_return m;
}

/// folded() of every record, in order, appended to `out`.
boost::asio::awaitable<CoreResult<void>> append_folded(CoreState& state, const std::string& conv,
                                                       std::vector<StoredMessage> records,
                                                       std::vector<WireMessage>& out) {
  for (StoredMessage& r : records) {
    auto m = co_await folded(state, conv, std::move(r.message));
    if (!m) co_return unexpected(std::move(m).error());
    out.push_back(std::move(*m));
  }
  co_return CoreResult<void>{};
}

/// What the history says of each of `messages` (visible ones of `conv`) beside its record: whether an edit
/// of it applies (its author's: another's changes nothing, not even the mark), and the reactions it shows
/// (fold_reactions), in order.
boost::asio::awaitable<CoreResult<std::vector<MessageMarks>>> marks_of(CoreState& state, const std::string& conv,
                                                                       const std::vector<WireMessage>& messages) {
  const std::string self_user = core_self_user_id(state);
  std::vector<MessageMarks> out;
  out.reserve(messages.size());
  for (const WireMessage& m : messages) {
    auto edits = co_await state.store->find_edits(conv, m.id);
    if (!edits) co_return unexpected(std::move(edits).error());
    auto reactions = co_await state.store->find_reactions(conv, m.id);
    if (!reactions) co_return unexpected(std::move(reactions).error());
    out.push_back(MessageMarks{latest_applied_edit(m, *edits) != nullptr, fold_reactions(*reactions, self_user)});
  }
  co_return out;
}

}  // namespace

boost::asio::awaitable<CoreResult<std::vector<WireMessage>>> messages(CoreState& state, std::string conv) {
  auto swept = co_await sweep(state);
  if (!swept) co_return unexpected(std::move(swept).error());
  auto listed = co_await state.store->list_messages(conv, 0);
  if (!listed) co_return unexpected(std::move(listed).error());
  // Filtered in place: a history is read once into one list, and only the records after the first one left
  // out move.
  std::vector<WireMessage>& records = *listed;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    WireMessage& m = records[i];
    if (!is_listed_message(m)) continue;
    m.decorations = apply_message_decorations(state, conv, m);
    if (kept != i) records[kept] = std::move(m);
    ++kept;
  }
  records.erase(records.begin() + static_cast<std::ptrdiff_t>(kept), records.end());
  co_return std::move(records);
}

boost::asio::awaitable<CoreResult<VisiblePage>> message_page(CoreState& state, std::string conv,
                                                             std::uint64_t before, std::uint32_t limit) {
  StoreBatch batch = reading_batch(state);
  auto swept = co_await sweep(state);
  if (!swept) co_return unexpected(std::move(swept).error());
  std::optional<std::int64_t> below;
  if (before != 0) below = static_cast<std::int64_t>(std::min<std::uint64_t>(before, std::numeric_limits<std::int64_t>::max()));
  // One more than the page, to know whether older ones exist.
  auto older = co_await visible_from(state, conv, Walk::Older, below, std::size_t{limit} + 1);
  if (!older) co_return unexpected(std::move(older).error());
  VisiblePage page;
  if (older->size() > limit) {
    older->pop_back();
    page.has_more = true;
    page.oldest_position = static_cast<std::uint64_t>(older->back().idx);
  }
  std::reverse(older->begin(), older->end());
  auto done = co_await append_folded(state, conv, std::move(*older), page.messages);
  if (!done) co_return unexpected(std::move(done).error());
  auto marks = co_await marks_of(state, conv, page.messages);
  if (!marks) co_return unexpected(std::move(marks).error());
  page.marks = std::move(*marks);
  if (auto committed = batch.commit(); !committed) co_return unexpected(std::move(committed).error());
  co_return page;
}

boost::asio::awaitable<CoreResult<std::optional<VisibleWindow>>> message_window(CoreState& state, std::string conv,
                                                                                std::string anchor_id,
                                                                                std::uint32_t radius) {
  using Out = std::optional<VisibleWindow>;
  StoreBatch batch = reading_batch(state);
  auto swept = co_await sweep(state);
  if (!swept) co_return unexpected(std::move(swept).error());
  auto found = co_await state.store->find_messages(conv, anchor_id);
  if (!found) co_return unexpected(std::move(found).error());
  // The first visible record of the id that no applying deletion hides (records of one id may come from
  // different senders, and a deletion applies to its author's alone).
  auto anchor = found->end();
  for (auto it = found->begin(); it != found->end() && anchor == found->end(); ++it) {
    if (!is_visible_message(it->message)) continue;
    auto deleted = co_await is_deleted(state, conv, it->message);
    if (!deleted) co_return unexpected(std::move(deleted).error());
    if (!*deleted) anchor = it;
  }
  if (anchor == found->end()) co_return Out();

  auto older = co_await visible_from(state, conv, Walk::Older, anchor->idx, std::size_t{radius} + 1);
  if (!older) co_return unexpected(std::move(older).error());
  auto newer = co_await visible_from(state, conv, Walk::Newer, anchor->idx, std::size_t{radius} + 1);
  if (!newer) co_return unexpected(std::move(newer).error());
  VisibleWindow window;
  window.has_more_before = older->size() > radius;
  window.has_more_after = newer->size() > radius;
  if (window.has_more_before) {
    older->pop_back();
    // With the radius 0 the anchor is the oldest given.
    window.oldest_position = static_cast<std::uint64_t>(older->empty() ? anchor->idx : older->back().idx);
  }
  if (window.has_more_after) newer->pop_back();
  std::reverse(older->begin(), older->end());
  older->push_back(std::move(*anchor));
  older->insert(older->end(), std::make_move_iterator(newer->begin()), std::make_move_iterator(newer->end()));
  auto done = co_await append_folded(state, conv, std::move(*older), window.messages);
  if (!done) co_return unexpected(std::move(done).error());
  auto marks = co_await marks_of(state, conv, window.messages);
  if (!marks) co_return unexpected(std::move(marks).error());
  window.marks = std::move(*marks);
  if (auto committed = batch.commit(); !committed) co_return unexpected(std::move(committed).error());
  co_return Out(std::move(window));
}

boost::asio::awaitable<CoreResult<std::optional<WireMessage>>> listed_message(CoreState& state, std::string conv,
                                                                              std::string id) {
  using Out = std::optional<WireMessage>;
  auto swept = co_await sweep(state);
  if (!swept) co_return unexpected(std::move(swept).error());
  auto found = co_await state.store->find_messages(conv, id);
  if (!found) co_return unexpected(std::move(found).error());
  for (StoredMessage& r : *found) {
    if (!is_listed_message(r.message)) continue;
    r.message.decorations = apply_message_decorations(state, conv, r.message);
    co_return Out(std::move(r.message));
  }
  co_return Out();
}

boost::asio::awaitable<CoreResult<std::vector<SearchHit>>> search_stored(CoreState& state,
                                                                         std::vector<std::string> convs,
                                                                         std::string query, std::uint32_t limit) {
  StoreBatch batch = reading_batch(state);
  auto swept = co_await sweep(state);
  if (!swept) co_return unexpected(std::move(swept).error());
  auto found = co_await state.store->search_messages(convs, search_text(query), limit);
  if (!found) co_return unexpected(std::move(found).error());
  std::vector<SearchHit> hits;
  hits.reserve(found->size());
  for (StoredHit& h : *found) {
    auto m = co_await folded(state, h.conv, std::move(h.stored.message));
    if (!m) co_return unexpected(std::move(m).error());
    hits.push_back(SearchHit{std::move(h.conv), std::move(*m)});
  }
  if (auto committed = batch.commit(); !committed) co_return unexpected(std::move(committed).error());
  co_return hits;
}

boost::asio::awaitable<CoreResult<bool>> changes_its_target(CoreState& state, const std::string& conv,
                                                            const WireMessage& record) {
  const std::optional<std::string>& target = record.edit_target ? record.edit_target : record.delete_target;
  if (!target) co_return true;
  auto found = co_await state.store->find_messages(conv, *target);
  if (!found) co_return unexpected(std::move(found).error());
  const auto original = std::find_if(found->begin(), found->end(),
                                     [](const StoredMessage& r) { return !is_event_record(r.message); });
  if (original == found->end()) co_return true;
  if (record.edit_target && !edit_applies(original->message, record)) co_return false;
  if (record.delete_target && !deletion_applies(conv, original->message, record)) co_return false;
  co_return true;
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
