// The members' leaves this device will commit (table pending_leave, one row per group and leaf, in the
// order they were first put): written when the member's proposal of its own removal is applied, before its
// frame is acknowledged, removed once a commit took the leaf out or the leave cannot be completed
// (core/api/pending_leaves.h).

#include "native/sqlcipher/profile_db.h"
#include "native/sqlcipher/statement.h"
#include "native/sqlcipher/store_op.h"

namespace velnor::native {

namespace {

// A leave put again keeps its place: the row is updated, never moved to the end.
constexpr std::string_view kPutLeave =
    "INSERT INTO pending_leave (group_id, leaf, leaf_key, device, proposed_at) VALUES (?1, ?2, ?3, ?4, ?5)\n"
    "  ON CONFLICT (group_id, leaf) DO UPDATE SET leaf_key = excluded.leaf_key, device = excluded.device,\n"
    "    proposed_at = excluded.proposed_at";
constexpr std::string_view kListLeaves =
    "SELECT group_id, leaf, leaf_key, device, proposed_at FROM pending_leave ORDER BY ord";
constexpr std::string_view kDeleteLeave = "DELETE FROM pending_leave WHERE group_id = ?1 AND leaf = ?2";

std::pair<std::string, PendingLeave> leave_from_row(RowReader& r) {
  // The unsigned epoch is kept in the signed column bit for bit.
  return {r.text(0), PendingLeave{static_cast<std::uint32_t>(r.int64(1)), r.blob(2), r.text(3),
                                  static_cast<std::uint64_t>(r.int64(4))}};
}

}  // namespace

StoreOp<void> ProfileDb::put_pending_leave(const std::string& group, const PendingLeave& leave) {
  return completed(with_connection([&](sqlite3* c) -> CoreResult<void> {
    CoreResult<Statement> st = Statement::prepare(c, kPutLeave);
    if (!st) return unexpected(std::move(st).error());
    st->bind_text(1, group)
        .bind_int64(2, leave.leaf)
        .bind_blob(3, leave.leaf_key)
        .bind_text(4, leave.device)
        .bind_int64(5, static_cast<std::int64_t>(leave.proposed_at));
    return st->run();
  }));
}

StoreOp<std::vector<std::pair<std::string, PendingLeave>>> ProfileDb::list_pending_leaves() {
  return completed(with_connection([&](sqlite3* c) {
    using R = CoreResult<std::vector<std::pair<std::string, PendingLeave>>>;
    CoreResult<Statement> st = Statement::prepare(c, kListLeaves);
    if (!st) return R(unexpected(std::move(st).error()));
    return R(collect_rows(*st, leave_from_row));
  }));
}

StoreOp<void> ProfileDb::delete_pending_leave(const std::string& group, std::uint32_t leaf) {
  return completed(with_connection([&](sqlite3* c) -> CoreResult<void> {
    CoreResult<Statement> st = Statement::prepare(c, kDeleteLeave);
    if (!st) return unexpected(std::move(st).error());
    st->bind_text(1, group).bind_int64(2, leaf);
    return st->run();
  }));
}

}  // namespace velnor::native
