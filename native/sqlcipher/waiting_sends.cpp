// The messages of this device waiting for the server's confirmation (table waiting_send, one row per
// client tag, in the order they were put): written with the sender's copy of the message, removed when its
// MessageSent is applied or the core gives it up. The text they hold goes with the row (secure_delete).
// A row whose sender deleted it (or, written by an earlier version, edited it) names the deletion's tag in
// replaced_by: it is listed no more and goes with that row, or is listed again in its place when that send
// is taken back.

#include "json/record.h"
#include "native/sqlcipher/message_search.h"
#include "native/sqlcipher/profile_db.h"
#include "native/sqlcipher/statement.h"
#include "native/sqlcipher/store_op.h"

namespace velnor::native {

namespace {

// A tag put again keeps its place: the row is updated, never moved to the end.
constexpr std::string_view kPutWaiting =
    "INSERT INTO waiting_send (client_tag, conv, message_id, content, epoch, members, expire_at)\n"
    "             VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)\n"
    "  ON CONFLICT (client_tag) DO UPDATE SET conv = excluded.conv, message_id = excluded.message_id,\n"
    "    content = excluded.content, epoch = excluded.epoch, members = excluded.members,\n"
    "    expire_at = excluded.expire_at";
constexpr std::string_view kListWaiting =
    "SELECT client_tag, conv, message_id, content, epoch, members, expire_at FROM waiting_send\n"
    "  WHERE replaced_by IS NULL ORDER BY ord";
constexpr std::string_view kDeleteWaiting = "DELETE FROM waiting_send WHERE client_tag = ?1 OR replaced_by = ?1";
constexpr std::string_view kMarkReplaced = "UPDATE waiting_send SET replaced_by = ?2 WHERE client_tag = ?1";
constexpr std::string_view kListReplaced = "SELECT message_id FROM waiting_send WHERE replaced_by = ?1 ORDER BY ord";
constexpr std::string_view kUnmarkReplaced = "UPDATE waiting_send SET replaced_by = NULL WHERE replaced_by = ?1";
constexpr std::string_view kSentRecords =
    "SELECT conv, id, idx, edit_target, delete_target FROM message INDEXED BY message_by_id WHERE conv = ?1 AND id = ?2";
constexpr std::string_view kDeleteSentRecords = "DELETE FROM message WHERE conv = ?1 AND id = ?2";

/// client_tag, conv, message_id, content, epoch, members, expire_at.
WaitingSend waiting_from_row(RowReader& r) {
  WaitingSend w;
  w.client_tag = r.text(0);
  w.conversation = r.text(1);
  w.message_id = r.text(2);
  w.content = r.text(3);
  // The unsigned epoch is kept in the signed column bit for bit.
  w.epoch = static_cast<std::uint64_t>(r.int64(4));
  auto members = json::from_text<std::vector<std::string>>(r.text(5));
  if (members) w.members = std::move(*members);  // one that does not read names nobody: the send is given up
  w.expire_at = r.opt_int64(6);
  return w;
}

RemovedRecord removed_from_row(RowReader& r) {
  return RemovedRecord{r.text(0), r.text(1), r.int64(2), r.opt_text(3), r.opt_text(4)};
}

}  // namespace

StoreOp<void> ProfileDb::put_waiting_send(const WaitingSend& send) {
  const std::string members = json::to_text(send.members);
  return completed(with_connection([&](sqlite3* c) -> CoreResult<void> {
    CoreResult<Statement> st = Statement::prepare(c, kPutWaiting);
    if (!st) return unexpected(std::move(st).error());
    st->bind_text(1, send.client_tag)
        .bind_text(2, send.conversation)
        .bind_text(3, send.message_id)
        .bind_text(4, send.content)
        .bind_int64(5, static_cast<std::int64_t>(send.epoch))
        .bind_text(6, members)
        .bind_opt_int64(7, send.expire_at);
    return st->run();
  }));
}

StoreOp<std::vector<WaitingSend>> ProfileDb::list_waiting_sends() {
  return completed(with_connection([&](sqlite3* c) {
    using R = CoreResult<std::vector<WaitingSend>>;
    CoreResult<Statement> st = Statement::prepare(c, kListWaiting);
    if (!st) return R(unexpected(std::move(st).error()));
    return R(collect_rows(*st, waiting_from_row));
  }));
}

StoreOp<void> ProfileDb::delete_waiting_send(const std::string& client_tag) {
  return completed(with_connection([&](sqlite3* c) { return exec_with_text(c, kDeleteWaiting, client_tag); }));
}

StoreOp<void> ProfileDb::mark_waiting_replaced(const std::string& client_tag, const std::string& by_tag) {
  return completed(with_connection([&](sqlite3* c) -> CoreResult<void> {
    CoreResult<Statement> st = Statement::prepare(c, kMarkReplaced);
    if (!st) return unexpected(std::move(st).error());
    st->bind_text(1, client_tag).bind_text(2, by_tag);
    return st->run();
  }));
}

StoreOp<std::vector<std::string>> ProfileDb::list_replaced_waiting(const std::string& by_tag) {
  return completed(with_connection([&](sqlite3* c) {
    using R = CoreResult<std::vector<std::string>>;
    CoreResult<Statement> st = Statement::prepare(c, kListReplaced);
    if (!st) return R(unexpected(std::move(st).error()));
    st->bind_text(1, by_tag);
    return R(collect_rows(*st, [](RowReader& r) { return r.text(0); }));
  }));
}

StoreOp<void> ProfileDb::withdraw_send(const std::string& conv, const std::string& message_id,
                                       const std::string& client_tag) {
  return completed(with_connection([&](sqlite3* c) -> CoreResult<void> {
    CoreResult<WriteTransaction> tx = WriteTransaction::begin(c);
    if (!tx) return unexpected(std::move(tx).error());
    std::vector<RemovedRecord> removed;
    {
      CoreResult<Statement> st = Statement::prepare(c, kSentRecords);
      if (!st) return unexpected(std::move(st).error());
      st->bind_text(1, conv).bind_text(2, message_id);
      auto rows = collect_rows(*st, removed_from_row);
      if (!rows) return unexpected(std::move(rows).error());
      removed = std::move(*rows);
    }
    {
      CoreResult<Statement> st = Statement::prepare(c, kDeleteSentRecords);
      if (!st) return unexpected(std::move(st).error());
      st->bind_text(1, conv).bind_text(2, message_id);
      if (CoreResult<void> r = st->run(); !r) return r;
    }
    if (CoreResult<void> r = search_index_removed(c, removed); !r) return r;
    // What the send replaced waits again, in its place; then the send's own row goes.
    if (CoreResult<void> r = exec_with_text(c, kUnmarkReplaced, client_tag); !r) return r;
    if (CoreResult<void> r = exec_with_text(c, kDeleteWaiting, client_tag); !r) return r;
    return tx->commit();
  }));
}

}  // namespace velnor::native
