// The messages of this device the core gave up as not delivered (table not_delivered, one row per
// conversation and message id, in the order they were put): kept until a poll has taken their
// "notDelivered" event, so that a program stopped before that tells them at its next start. A row holds
// ids and a reason only, never text.

#include "native/sqlcipher/profile_db.h"
#include "native/sqlcipher/statement.h"
#include "native/sqlcipher/store_op.h"

namespace velnor::native {

namespace {

// One given up again keeps its place: the row is updated, never moved to the end.
constexpr std::string_view kPutNotDelivered =
    "INSERT INTO not_delivered (conv, message_id, reason) VALUES (?1, ?2, ?3)\n"
    "  ON CONFLICT (conv, message_id) DO UPDATE SET reason = excluded.reason";
constexpr std::string_view kListNotDelivered = "SELECT conv, message_id, reason FROM not_delivered ORDER BY ord";
constexpr std::string_view kDeleteNotDelivered = "DELETE FROM not_delivered WHERE conv = ?1 AND message_id = ?2";

NotDeliveredEntry not_delivered_from_row(RowReader& r) { return NotDeliveredEntry{r.text(0), r.text(1), r.text(2)}; }

}  // namespace

StoreOp<void> ProfileDb::put_not_delivered(const NotDeliveredEntry& entry) {
  return completed(with_connection([&](sqlite3* c) -> CoreResult<void> {
    CoreResult<Statement> st = Statement::prepare(c, kPutNotDelivered);
    if (!st) return unexpected(std::move(st).error());
    st->bind_text(1, entry.conversation).bind_text(2, entry.message_id).bind_text(3, entry.reason);
    return st->run();
  }));
}

StoreOp<std::vector<NotDeliveredEntry>> ProfileDb::list_not_delivered() {
  return completed(with_connection([&](sqlite3* c) {
    using R = CoreResult<std::vector<NotDeliveredEntry>>;
    CoreResult<Statement> st = Statement::prepare(c, kListNotDelivered);
    if (!st) return R(unexpected(std::move(st).error()));
    return R(collect_rows(*st, not_delivered_from_row));
  }));
}

StoreOp<void> ProfileDb::delete_not_delivered(const std::string& conv, const std::string& message_id) {
  return completed(with_connection([&](sqlite3* c) -> CoreResult<void> {
    CoreResult<Statement> st = Statement::prepare(c, kDeleteNotDelivered);
    if (!st) return unexpected(std::move(st).error());
    st->bind_text(1, conv).bind_text(2, message_id);
    return st->run();
  }));
}

}  // namespace velnor::native
