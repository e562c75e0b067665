// Stored messages, conversation timers and scheduled sends: the message, conv_expire and scheduled_send
// tables, and forgetting a conversation. The search index over the messages is message_search.cpp's; the
// writes here that remove messages keep it exact.

#include <algorithm>
#include <limits>

#include "native/sqlcipher/message_queries.h"
#include "native/sqlcipher/message_search.h"
#include "native/sqlcipher/profile_db.h"
#include "native/sqlcipher/rows.h"
#include "native/sqlcipher/statement.h"
#include "native/sqlcipher/store_op.h"

namespace velnor::native {

namespace {

// The new row's idx is computed inside the INSERT: the conversation's largest plus one, 0 for its first.
constexpr std::string_view kInsertMessage =
    "INSERT INTO message\n"
    "             (conv, idx, sender, body, id, sent_at, sender_user, reply_to, react_target,\n"
    "              react_remove, edit_target, delete_target, attachment, meeting,\n"
    "              link_preview, system_action, system_actor, is_action, expire_at,\n"
    "              expire_timer_ms, forwarded_from, decorations, poll, note, artifact, reroute,\n"
    "              focus, imported, unverified)\n"
    "         VALUES (?1, (SELECT COALESCE(MAX(idx), -1) + 1 FROM message WHERE conv = ?1),\n"
    "                 ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17,\n"
    "                 ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, ?27, ?28)";

std::string select_from(std::string_view columns, std::string_view from_where) {
  std::string sql = "SELECT ";
  sql += columns;
  sql += " FROM ";
  sql += from_where;
  return sql;
}

// The (conv, idx) primary key serves both listings without a sort. A whole history is read oldest first,
// into a list sized once by the count before it (each record is some 900 bytes: a list grown by doubling
// moves every record about twice more and, past glibc's mmap threshold, faults in new pages every time);
// the newest `limit` are read newest first and reversed.
const std::string kListAllMessages = select_from(kMessageColumns, "message WHERE conv = ?1 ORDER BY idx");
constexpr std::string_view kCountMessages = "SELECT count(*) FROM message WHERE conv = ?1";
const std::string kListNewestMessages =
    select_from(kMessageColumns, "message WHERE conv = ?1 ORDER BY idx DESC LIMIT ?2");

constexpr std::string_view kDeleteConversationMessages = "DELETE FROM message WHERE conv = ?1";
constexpr std::string_view kSetDecorations = "UPDATE message SET decorations = ?3 WHERE conv = ?1 AND id = ?2";
// The records an attribution changes, as the search index needs to know them (RemovedRecord's columns).
constexpr std::string_view kUnverifiedOf =
    "SELECT conv, id, idx, edit_target, delete_target FROM message WHERE conv = ?1 AND sender = ?2 AND unverified = 1";
constexpr std::string_view kAttributeUnverified =
    "UPDATE message SET sender_user = ?3, unverified = 0 WHERE conv = ?1 AND sender = ?2 AND unverified = 1";
const std::string kMessageById = select_from(kMessageColumns, "message WHERE conv = ?1 AND id = ?2 LIMIT 1");
// The stored records with their idx (kMessageColumns, then idx), in pages through the primary key.
const std::string kStoredColumns = std::string(kMessageColumns) + ", idx";
const std::string kStoredBefore =
    select_from(kStoredColumns, "message WHERE conv = ?1 AND idx < ?2 ORDER BY idx DESC LIMIT ?3");
const std::string kStoredAfter = select_from(kStoredColumns, "message WHERE conv = ?1 AND idx > ?2 ORDER BY idx LIMIT ?3");
const std::string kStoredFrom = select_from(kStoredColumns, "message WHERE conv = ?1 AND idx >= ?2 ORDER BY idx");
const std::string kStoredAt = select_from(kStoredColumns, "message WHERE conv = ?1 AND idx = ?2");
// Named indexes, since the planner would rather walk the conversation in idx order than sort the few rows
// found; a missing index fails the statement rather than silently reading the whole history.
const std::string kMessagesById =
    select_from(kStoredColumns, "message INDEXED BY message_by_id WHERE conv = ?1 AND id = ?2 ORDER BY idx");
const std::string kEditsOf =
    select_from(kMessageColumns, "message INDEXED BY message_edits WHERE conv = ?1 AND edit_target = ?2 ORDER BY idx");
const std::string kReactionsTo = select_from(
    kMessageColumns, "message INDEXED BY message_reactions WHERE conv = ?1 AND react_target = ?2 ORDER BY idx");
const std::string kDeletionsOf = select_from(
    kMessageColumns, "message INDEXED BY message_deletes WHERE conv = ?1 AND delete_target = ?2 ORDER BY idx");
constexpr std::string_view kPutScheduled =
    "INSERT OR REPLACE INTO scheduled_send\n"
    "                     (id, conv, text, reply_to, send_at_ms, created_at_ms, recurrence_ms)\n"
    "                 VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
const std::string kListScheduled = select_from(kScheduledColumns, "scheduled_send ORDER BY send_at_ms, id");
const std::string kScheduledById = select_from(kScheduledColumns, "scheduled_send WHERE id = ?1");
constexpr std::string_view kDeleteScheduled = "DELETE FROM scheduled_send WHERE id = ?1";
constexpr std::string_view kSetExpiry = "INSERT OR REPLACE INTO conv_expire (conv, expire_after_ms) VALUES (?1, ?2)";
constexpr std::string_view kGetExpiry = "SELECT expire_after_ms FROM conv_expire WHERE conv = ?1";
// Through the partial index of the rows that expire, so that a sweep, which runs before every listing and
// every read of a page, reads only what expires and never the whole history.
constexpr std::string_view kExpiredMessages =
    "SELECT conv, id, idx, edit_target, delete_target FROM message INDEXED BY message_expiry"
    " WHERE expire_at IS NOT NULL AND expire_at <= ?1";
constexpr std::string_view kDeleteExpired =
    "DELETE FROM message INDEXED BY message_expiry WHERE expire_at IS NOT NULL AND expire_at <= ?1";
// A waiting message expires with the sender's copy it was written with (the same expire_at).
constexpr std::string_view kDeleteExpiredWaiting =
    "DELETE FROM waiting_send WHERE expire_at IS NOT NULL AND expire_at <= ?1";
constexpr std::string_view kForgetSteps[] = {
    kDeleteConversationMessages,
    "DELETE FROM conversation WHERE id = ?1",
    "DELETE FROM conv_expire WHERE conv = ?1",
    "DELETE FROM conv_meta WHERE id = ?1",
    "DELETE FROM scheduled_send WHERE conv = ?1",
    // What waits to be sent again, or to be told as not delivered, goes with the conversation: a start would
    // otherwise send a message of a conversation that is gone, or tell of one.
    "DELETE FROM waiting_send WHERE conv = ?1",
    "DELETE FROM not_delivered WHERE conv = ?1",
    // So do the group's changes kept for it: its leaves to commit, its commits kept for a Welcome.
    "DELETE FROM pending_leave WHERE group_id = ?1",
    "DELETE FROM early_handshake WHERE group_id = ?1",
};

/// The caller holds the connection lock.
CoreResult<void> insert_message_row(sqlite3* c, const std::string& conv, const WireMessage& m) {
  CoreResult<Statement> st = Statement::prepare(c, kInsertMessage);
  if (!st) return unexpected(std::move(st).error());
  st->bind_text(1, conv)
      .bind_text(2, m.sender)
      .bind_text(3, m.body)
      .bind_text(4, m.id)
      .bind_int64(5, m.sent_at)
      .bind_text(6, m.sender_user)
      .bind_opt_text(7, m.reply_to)
      .bind_opt_text(8, m.react_target)
      .bind_bool(9, m.react_remove)
      .bind_opt_text(10, m.edit_target)
      .bind_opt_text(11, m.delete_target)
      .bind_opt_text(12, m.attachment)
      .bind_opt_text(13, m.meeting)
      .bind_opt_text(14, m.link_preview)
      .bind_opt_text(15, m.system_action)
      .bind_opt_text(16, m.system_actor)
      .bind_bool(17, m.is_action)
      .bind_opt_int64(18, m.expire_at)
      .bind_opt_int64(19, m.expire_timer_ms)
      .bind_opt_text(20, m.forwarded_from)
      .bind_opt_text(21, m.decorations)
      .bind_opt_text(22, m.poll)
      .bind_opt_text(23, m.note)
      .bind_opt_text(24, m.artifact)
      .bind_opt_text(25, m.reroute)
      .bind_opt_text(26, m.focus)
      .bind_opt_text(27, m.imported)
      .bind_bool(28, m.unverified);
  return st->run();
}

/// Every record of `conv`, oldest first. The caller holds the connection lock.
CoreResult<std::vector<WireMessage>> list_all(sqlite3* c, const std::string& conv) {
  std::size_t count = 0;
  {
    CoreResult<Statement> st = Statement::prepare(c, kCountMessages);
    if (!st) return unexpected(std::move(st).error());
    st->bind_text(1, conv);
    auto n = first_row(*st, int64_column);
    if (!n) return unexpected(std::move(n).error());
    count = static_cast<std::size_t>(n->value_or(0));
  }
  CoreResult<Statement> st = Statement::prepare(c, kListAllMessages);
  if (!st) return unexpected(std::move(st).error());
  st->bind_text(1, conv);
  return collect_rows_in_place<WireMessage>(*st, read_message_row, count);
}

/// The `limit` newest records of `conv`, oldest first. The caller holds the connection lock.
CoreResult<std::vector<WireMessage>> list_newest(sqlite3* c, const std::string& conv, std::uint32_t limit) {
  CoreResult<Statement> st = Statement::prepare(c, kListNewestMessages);
  if (!st) return unexpected(std::move(st).error());
  st->bind_text(1, conv).bind_int64(2, std::int64_t{limit});
  CoreResult<std::vector<WireMessage>> out = collect_rows(*st, message_from_row, limit);
  if (out) std::reverse(out->begin(), out->end());
  return out;
}

/// Records of `conv` through `sql`, which takes the conversation, an idx and a limit. The caller holds the
/// connection lock.
CoreResult<std::vector<StoredMessage>> stored_page(sqlite3* c, const std::string& sql, const std::string& conv,
                                                   std::int64_t idx, std::uint32_t limit) {
  CoreResult<Statement> st = Statement::prepare(c, sql);
  if (!st) return unexpected(std::move(st).error());
  st->bind_text(1, conv).bind_int64(2, idx).bind_int64(3, std::int64_t{limit});
  return collect_rows(*st, stored_message_from_row, limit);
}

CoreResult<void> replace_messages(sqlite3* c, const std::string& conv, const std::vector<WireMessage>& msgs) {
  CoreResult<WriteTransaction> tx = WriteTransaction::begin(c);
  if (!tx) return unexpected(std::move(tx).error());
  CoreResult<void> r = search_index_drop(c, conv);
  if (r) r = exec_with_text(c, kDeleteConversationMessages, conv);
  for (auto it = msgs.begin(); r && it != msgs.end(); ++it) r = insert_message_row(c, conv, *it);
  if (!r) return r;  // the transaction rolls back as it goes
  return tx->commit();
}

CoreResult<std::optional<WireMessage>> set_decorations(sqlite3* c, const std::string& conv, const std::string& id,
                                                        const std::optional<std::string>& decorations) {
  using Out = std::optional<WireMessage>;
  {
    CoreResult<Statement> st = Statement::prepare(c, kSetDecorations);
    if (!st) return unexpected(std::move(st).error());
    st->bind_text(1, conv).bind_text(2, id).bind_opt_text(3, decorations);
    if (CoreResult<void> r = st->run(); !r) return unexpected(std::move(r).error());
    if (st->changes() == 0) return Out();
  }
  CoreResult<Statement> st = Statement::prepare(c, kMessageById);
  if (!st) return unexpected(std::move(st).error());
  st->bind_text(1, conv).bind_text(2, id);
  return first_row(*st, message_from_row);
}

CoreResult<std::optional<ScheduledRow>> take_scheduled_row(sqlite3* c, const std::string& id) {
  std::optional<ScheduledRow> row;
  {
    CoreResult<Statement> st = Statement::prepare(c, kScheduledById);
    if (!st) return unexpected(std::move(st).error());
    st->bind_text(1, id);
    auto found = first_row(*st, scheduled_from_row);
    if (!found) return unexpected(std::move(found).error());
    row = std::move(*found);
  }
  if (!row) return row;
  if (CoreResult<void> r = exec_with_text(c, kDeleteScheduled, id); !r) return unexpected(std::move(r).error());
  return row;
}

RemovedRecord removed_from_row(RowReader& r) {
  return RemovedRecord{r.text(0), r.text(1), r.int64(2), r.opt_text(3), r.opt_text(4)};
}

/// Removes the expired records and, in the same transaction, their search entries and the waiting
/// messages written with them.
CoreResult<std::vector<ExpiredMessage>> sweep(sqlite3* c, std::int64_t now_ms) {
  std::vector<RemovedRecord> removed;
  {
    CoreResult<Statement> st = Statement::prepare(c, kExpiredMessages);
    if (!st) return unexpected(std::move(st).error());
    st->bind_int64(1, now_ms);
    auto rows = collect_rows(*st, removed_from_row);
    if (!rows) return unexpected(std::move(rows).error());
    removed = std::move(*rows);
  }
  if (removed.empty()) return std::vector<ExpiredMessage>();
  CoreResult<WriteTransaction> tx = WriteTransaction::begin(c);
  if (!tx) return unexpected(std::move(tx).error());
  for (std::string_view sql : {kDeleteExpired, kDeleteExpiredWaiting}) {
    CoreResult<Statement> st = Statement::prepare(c, sql);
    if (!st) return unexpected(std::move(st).error());
    st->bind_int64(1, now_ms);
    if (CoreResult<void> r = st->run(); !r) return unexpected(std::move(r).error());
  }
  if (CoreResult<void> r = search_index_removed(c, removed); !r) return unexpected(std::move(r).error());
  if (CoreResult<void> r = tx->commit(); !r) return unexpected(std::move(r).error());
  std::vector<ExpiredMessage> out;
  out.reserve(removed.size());
  for (RemovedRecord& r : removed) out.push_back({std::move(r.conv), std::move(r.id)});
  return out;
}

}  // namespace

CoreResult<std::vector<StoredMessage>> stored_with_id(sqlite3* c, const std::string& conv, const std::string& id) {
  CoreResult<Statement> st = Statement::prepare(c, kMessagesById);
  if (!st) return unexpected(std::move(st).error());
  st->bind_text(1, conv).bind_text(2, id);
  return collect_rows(*st, stored_message_from_row);
}

CoreResult<std::vector<WireMessage>> edits_of(sqlite3* c, const std::string& conv, const std::string& target) {
  CoreResult<Statement> st = Statement::prepare(c, kEditsOf);
  if (!st) return unexpected(std::move(st).error());
  st->bind_text(1, conv).bind_text(2, target);
  return collect_rows(*st, message_from_row);
}

CoreResult<std::vector<WireMessage>> reactions_to(sqlite3* c, const std::string& conv, const std::string& target) {
  CoreResult<Statement> st = Statement::prepare(c, kReactionsTo);
  if (!st) return unexpected(std::move(st).error());
  st->bind_text(1, conv).bind_text(2, target);
  return collect_rows(*st, message_from_row);
}

CoreResult<std::vector<WireMessage>> deletions_of(sqlite3* c, const std::string& conv, const std::string& target) {
  CoreResult<Statement> st = Statement::prepare(c, kDeletionsOf);
  if (!st) return unexpected(std::move(st).error());
  st->bind_text(1, conv).bind_text(2, target);
  return collect_rows(*st, message_from_row);
}

CoreResult<std::vector<StoredMessage>> stored_from(sqlite3* c, const std::string& conv, std::int64_t from) {
  CoreResult<Statement> st = Statement::prepare(c, kStoredFrom);
  if (!st) return unexpected(std::move(st).error());
  st->bind_text(1, conv).bind_int64(2, from);
  return collect_rows(*st, stored_message_from_row);
}

CoreResult<std::optional<StoredMessage>> stored_at(sqlite3* c, const std::string& conv, std::int64_t idx) {
  CoreResult<Statement> st = Statement::prepare(c, kStoredAt);
  if (!st) return unexpected(std::move(st).error());
  st->bind_text(1, conv).bind_int64(2, idx);
  return first_row(*st, stored_message_from_row);
}

StoreOp<void> ProfileDb::insert_message(const std::string& conv, const WireMessage& msg) {
  return completed(with_connection([&](sqlite3* c) { return insert_message_row(c, conv, msg); }));
}

StoreOp<std::vector<WireMessage>> ProfileDb::list_messages(const std::string& conv, std::uint32_t limit) {
  return completed(
      with_connection([&](sqlite3* c) { return limit == 0 ? list_all(c, conv) : list_newest(c, conv, limit); }));
}

StoreOp<std::vector<StoredMessage>> ProfileDb::messages_before(const std::string& conv,
                                                                std::optional<std::int64_t> before,
                                                                std::uint32_t limit) {
  const std::int64_t below = before.value_or(std::numeric_limits<std::int64_t>::max());
  return completed(with_connection([&](sqlite3* c) { return stored_page(c, kStoredBefore, conv, below, limit); }));
}

StoreOp<std::vector<StoredMessage>> ProfileDb::messages_after(const std::string& conv, std::int64_t after,
                                                               std::uint32_t limit) {
  return completed(with_connection([&](sqlite3* c) { return stored_page(c, kStoredAfter, conv, after, limit); }));
}

StoreOp<std::vector<StoredMessage>> ProfileDb::find_messages(const std::string& conv, const std::string& id) {
  return completed(with_connection([&](sqlite3* c) { return stored_with_id(c, conv, id); }));
}

StoreOp<std::vector<WireMessage>> ProfileDb::find_edits(const std::string& conv, const std::string& target) {
  return completed(with_connection([&](sqlite3* c) { return edits_of(c, conv, target); }));
}

StoreOp<std::vector<WireMessage>> ProfileDb::find_reactions(const std::string& conv, const std::string& target) {
  return completed(with_connection([&](sqlite3* c) { return reactions_to(c, conv, target); }));
}

StoreOp<std::vector<WireMessage>> ProfileDb::find_deletions(const std::string& conv, const std::string& target) {
  return completed(with_connection([&](sqlite3* c) { return deletions_of(c, conv, target); }));
}

StoreOp<std::vector<StoredHit>> ProfileDb::search_messages(const std::vector<std::string>& convs,
                                                           const std::string& needle, std::uint32_t limit) {
  return completed(with_connection([&](sqlite3* c) { return search_index_find(c, convs, needle, limit); }));
}

StoreOp<void> ProfileDb::replace_conversation_messages(const std::string& conv, const std::vector<WireMessage>& msgs) {
  return completed(with_connection([&](sqlite3* c) { return replace_messages(c, conv, msgs); }));
}

StoreOp<std::optional<WireMessage>> ProfileDb::set_message_decorations(const std::string& conv, const std::string& id,
                                                                       const std::optional<std::string>& decorations) {
  return completed(with_connection([&](sqlite3* c) { return set_decorations(c, conv, id, decorations); }));
}

StoreOp<void> ProfileDb::attribute_unverified(const std::string& conv, const std::string& device_id,
                                              const std::string& user_id) {
  return completed(with_connection([&](sqlite3* c) -> CoreResult<void> {
    std::vector<RemovedRecord> changed;
    {
      CoreResult<Statement> st = Statement::prepare(c, kUnverifiedOf);
      if (!st) return unexpected(std::move(st).error());
      st->bind_text(1, conv).bind_text(2, device_id);
      auto rows = collect_rows(*st, removed_from_row);
      if (!rows) return unexpected(std::move(rows).error());
      changed = std::move(*rows);
    }
    if (changed.empty()) return {};
    // The owner a record names decides which edits and deletions apply to it and which messages its own
    // edits and deletions change: the search entries they touch are folded again with the new owner.
    CoreResult<WriteTransaction> tx = WriteTransaction::begin(c);
    if (!tx) return unexpected(std::move(tx).error());
    CoreResult<Statement> st = Statement::prepare(c, kAttributeUnverified);
    if (!st) return unexpected(std::move(st).error());
    st->bind_text(1, conv).bind_text(2, device_id).bind_text(3, user_id);
    if (CoreResult<void> r = st->run(); !r) return r;
    if (CoreResult<void> r = search_index_reattributed(c, changed); !r) return r;
    return tx->commit();
  }));
}

StoreOp<void> ProfileDb::put_scheduled(const ScheduledRow& row) {
  return completed(with_connection([&](sqlite3* c) -> CoreResult<void> {
    CoreResult<Statement> st = Statement::prepare(c, kPutScheduled);
    if (!st) return unexpected(std::move(st).error());
    st->bind_text(1, row.id)
        .bind_text(2, row.conv)
        .bind_text(3, row.text)
        .bind_text(4, row.reply_to)
        .bind_int64(5, row.send_at_ms)
        .bind_int64(6, row.created_at_ms)
        .bind_opt_int64(7, row.recurrence_ms);
    return st->run();
  }));
}

StoreOp<std::vector<ScheduledRow>> ProfileDb::list_scheduled() {
  return completed(with_connection([&](sqlite3* c) -> CoreResult<std::vector<ScheduledRow>> {
    CoreResult<Statement> st = Statement::prepare(c, kListScheduled);
    if (!st) return unexpected(std::move(st).error());
    return collect_rows(*st, scheduled_from_row);
  }));
}

StoreOp<std::optional<ScheduledRow>> ProfileDb::take_scheduled(const std::string& id) {
  return completed(with_connection([&](sqlite3* c) { return take_scheduled_row(c, id); }));
}

StoreOp<void> ProfileDb::set_conversation_expiry(const std::string& conv, std::int64_t expire_after_ms) {
  return completed(with_connection([&](sqlite3* c) -> CoreResult<void> {
    CoreResult<Statement> st = Statement::prepare(c, kSetExpiry);
    if (!st) return unexpected(std::move(st).error());
    st->bind_text(1, conv).bind_int64(2, expire_after_ms);
    return st->run();
  }));
}

StoreOp<std::optional<std::int64_t>> ProfileDb::get_conversation_expiry(const std::string& conv) {
  return completed(with_connection([&](sqlite3* c) -> CoreResult<std::optional<std::int64_t>> {
    CoreResult<Statement> st = Statement::prepare(c, kGetExpiry);
    if (!st) return unexpected(std::move(st).error());
    st->bind_text(1, conv);
    return first_row(*st, int64_column);
  }));
}

StoreOp<std::vector<ExpiredMessage>> ProfileDb::sweep_expired(std::int64_t now_ms) {
  return completed(with_connection([&](sqlite3* c) { return sweep(c, now_ms); }));
}

StoreOp<void> ProfileDb::forget_conversation(const std::string& conv) {
  return completed(with_connection([&](sqlite3* c) -> CoreResult<void> {
    // One transaction: a conversation is never left half forgotten, its waiting messages kept without it.
    CoreResult<WriteTransaction> tx = WriteTransaction::begin(c);
    if (!tx) return unexpected(std::move(tx).error());
    // The search entries first: entries outliving their messages would name the records a conversation of
    // the same id stores later.
    if (CoreResult<void> r = search_index_drop(c, conv); !r) return r;
    for (std::string_view sql : kForgetSteps)
      if (CoreResult<void> r = exec_with_text(c, sql, conv); !r) return r;
    return tx->commit();
  }));
}

}  // namespace velnor::native
