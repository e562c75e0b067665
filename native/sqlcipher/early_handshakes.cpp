// The commits and proposals kept for a group's Welcome (table early_handshake, one row each, in the order
// they were kept): written before the frame that brought each is acknowledged, removed once the Welcome's
// group applied it, or when the bounds of what is kept push it out (core/api/early_handshakes.h).

#include "native/sqlcipher/profile_db.h"
#include "native/sqlcipher/statement.h"
#include "native/sqlcipher/store_op.h"

namespace velnor::native {

namespace {

constexpr std::string_view kKeepEarly =
    "INSERT INTO early_handshake (group_id, content_type, payload) VALUES (?1, ?2, ?3)";
constexpr std::string_view kListEarly = "SELECT ord, group_id, content_type, payload FROM early_handshake ORDER BY ord";
constexpr std::string_view kDeleteEarly = "DELETE FROM early_handshake WHERE ord = ?1";

EarlyHandshake early_from_row(RowReader& r) {
  return EarlyHandshake{r.int64(0), r.text(1), static_cast<std::int32_t>(r.int64(2)), r.blob(3)};
}

}  // namespace

StoreOp<std::int64_t> ProfileDb::keep_early_handshake(const EarlyHandshake& handshake) {
  return completed(with_connection([&](sqlite3* c) -> CoreResult<std::int64_t> {
    CoreResult<Statement> st = Statement::prepare(c, kKeepEarly);
    if (!st) return unexpected(std::move(st).error());
    st->bind_text(1, handshake.group_id).bind_int64(2, handshake.content_type).bind_blob(3, handshake.payload);
    if (CoreResult<void> r = st->run(); !r) return unexpected(std::move(r).error());
    return static_cast<std::int64_t>(sqlite3_last_insert_rowid(c));
  }));
}

StoreOp<std::vector<EarlyHandshake>> ProfileDb::list_early_handshakes() {
  return completed(with_connection([&](sqlite3* c) {
    using R = CoreResult<std::vector<EarlyHandshake>>;
    CoreResult<Statement> st = Statement::prepare(c, kListEarly);
    if (!st) return R(unexpected(std::move(st).error()));
    return R(collect_rows(*st, early_from_row));
  }));
}

StoreOp<void> ProfileDb::delete_early_handshake(std::int64_t ord) {
  return completed(with_connection([&](sqlite3* c) -> CoreResult<void> {
    CoreResult<Statement> st = Statement::prepare(c, kDeleteEarly);
    if (!st) return unexpected(std::move(st).error());
    st->bind_int64(1, ord);
    return st->run();
  }));
}

}  // namespace velnor::native
