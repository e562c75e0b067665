/*
 * Runs SQL on a SQLite connection and turns SQLite's result codes into CoreResult errors. A
 * Statement is prepared, bound, then stepped, and a RowReader reads the row that the latest step
 * made ready. Bind and read failures are kept in the object: step() reports the first bind
 * failure, while the user of a RowReader asks failed(). WriteTransaction sends its opening and
 * closing statements through the same path and rolls back unless it is committed.
 */
#include "native/sqlcipher/statement.h"

#include <fmt/format.h>

#include "base/text.h"
#include "native/sqlcipher/statement_cache.h"

namespace velnor::native {

namespace {

const char* storage_class_name(int type) {
  switch (type) {
    case SQLITE_NULL: return "Null";
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    default: return "Blob";
  }
}

// SQLite can return a null name when memory runs out, and a null C string must not reach the
// formatter.
const char* column_name(sqlite3_stmt* st, int col) {
  const char* name = sqlite3_column_name(st, col);
  return name ? name : "";
}

}  // namespace

CoreError sqlite_error(sqlite3* db) { return CoreError::storage(sqlite3_errmsg(db)); }

CoreResult<void> exec_batch(sqlite3* db, const char* sql) {
  char* msg = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) == SQLITE_OK) return {};
  CoreError err = CoreError::storage(msg ? msg : sqlite3_errmsg(db));
  sqlite3_free(msg);
  return unexpected(std::move(err));
}

CoreResult<Statement> Statement::prepare(sqlite3* db, std::string_view sql) {
  // The cache can answer with a failure, a kept statement to borrow, or neither, which falls
  // through to a statement of its own, as when there is no cache.
  if (StatementCache* cache = StatementCache::of(db)) {
    StatementCache::Loan loan = cache->lend(db, sql);
    if (loan.failed) return unexpected(sqlite_error(db));
    if (loan.stmt) return Statement(db, loan.stmt, loan.lent);
  }
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &st, nullptr) != SQLITE_OK) {
    // A failed prepare leaves st null, so this does nothing and the message read next is still the
    // prepare's.
    sqlite3_finalize(st);
    return unexpected(sqlite_error(db));
  }
  return Statement(db, st, nullptr);
}

Statement::~Statement() {
  // A moved-from Statement has both pointers null and ends here too, as finalizing null does
  // nothing.
  if (!lent_) {
    sqlite3_finalize(st_);
    return;
  }
  // Reset ends a half-read query but keeps the bindings, which point into the borrower's text and
  // blobs and so are cleared separately. The mark falls last, once the statement is ready to be
  // lent again.
  sqlite3_reset(st_);
  sqlite3_clear_bindings(st_);
  *lent_ = false;
}

Statement& Statement::bind_text(int i, std::string_view v) {
  // A zero-length text must stay TEXT: bind a valid pointer even for an empty view.
  note_bind(sqlite3_bind_text64(st_, i, v.empty() ? "" : v.data(), v.size(), SQLITE_STATIC, SQLITE_UTF8));
  return *this;
}

Statement& Statement::bind_opt_text(int i, const std::optional<std::string>& v) {
  if (!v) {
    note_bind(sqlite3_bind_null(st_, i));
    return *this;
  }
  return bind_text(i, std::string_view(*v));
}

Statement& Statement::bind_int64(int i, std::int64_t v) {
  note_bind(sqlite3_bind_int64(st_, i, v));
  return *this;
}

Statement& Statement::bind_opt_int64(int i, const std::optional<std::int64_t>& v) {
  note_bind(v ? sqlite3_bind_int64(st_, i, *v) : sqlite3_bind_null(st_, i));
  return *this;
}

Statement& Statement::bind_blob(int i, std::span<const std::uint8_t> v) {
  // A null data pointer would bind NULL, which a NOT NULL column such as leaf_key refuses.
  note_bind(v.empty() ? sqlite3_bind_zeroblob(st_, i, 0)
                      : sqlite3_bind_blob64(st_, i, v.data(), v.size(), SQLITE_STATIC));
  return *this;
}

CoreResult<bool> Statement::step() {
  // bind_rc_ is never cleared, so after a failed bind this statement is not stepped at all. The
  // text comes from the code itself, since later calls may have replaced the connection's message.
  if (bind_rc_ != SQLITE_OK) return unexpected(CoreError::storage(sqlite3_errstr(bind_rc_)));
  switch (sqlite3_step(st_)) {
    case SQLITE_ROW: return true;
    case SQLITE_DONE: return false;
    default: return unexpected(sqlite_error(db_));
  }
}

CoreResult<void> Statement::run() {
  for (;;) {
    CoreResult<bool> row = step();
    if (!row) return unexpected(std::move(row).error());
    if (!*row) return {};
  }
}

CoreResult<void> run_statement(sqlite3* db, std::string_view sql) {
  CoreResult<Statement> st = Statement::prepare(db, sql);
  if (!st) return unexpected(std::move(st).error());
  return st->run();
}

namespace {
// IMMEDIATE takes the write lock at the start, so a competing writer makes begin() fail instead of
// a later write.
constexpr std::string_view kWriteBegin = "BEGIN IMMEDIATE";
constexpr std::string_view kWriteCommit = "COMMIT";
constexpr std::string_view kWriteRollback = "ROLLBACK";
// One name serves every level: a savepoint's RELEASE and ROLLBACK TO name the innermost one of that name.
constexpr std::string_view kWriteSavepoint = "SAVEPOINT velnor_write";
constexpr std::string_view kWriteRelease = "RELEASE velnor_write";
// This undoes the writes but keeps the savepoint, so a RELEASE must follow; otherwise an enclosing
// level's RELEASE would name the leftover one.
constexpr std::string_view kWriteRollbackTo = "ROLLBACK TO velnor_write";
}  // namespace

CoreResult<WriteTransaction> WriteTransaction::begin(sqlite3* db) {
  // Autocommit is off inside a transaction, so a first begin() sends BEGIN IMMEDIATE and a second,
  // before the first has ended, sends SAVEPOINT. Nested levels must end innermost first.
  const bool nested = sqlite3_get_autocommit(db) == 0;
  if (CoreResult<void> r = run_statement(db, nested ? kWriteSavepoint : kWriteBegin); !r)
    return unexpected(std::move(r).error());
  return WriteTransaction(db, nested);
}

CoreResult<void> WriteTransaction::commit() {
  CoreResult<void> r = run_statement(db_, nested_ ? kWriteRelease : kWriteCommit);
  // A COMMIT refused because the database is busy leaves the transaction open. r keeps the
  // commit's own error, and open_ turns false either way, so the destructor does not roll back
  // again.
  if (!r) roll_back();
  open_ = false;
  return r;
}

void WriteTransaction::roll_back() {
  if (nested_) {
    // Undoes the savepoint's writes, then ends it; the enclosing transaction stays open.
    if (run_statement(db_, kWriteRollbackTo)) (void)run_statement(db_, kWriteRelease);
    return;
  }
  // A failed COMMIT may have ended the transaction already.
  if (!sqlite3_get_autocommit(db_)) (void)run_statement(db_, kWriteRollback);
}

WriteTransaction::~WriteTransaction() {
  if (open_) roll_back();
}

CoreResult<void> exec_with_text(sqlite3* db, std::string_view sql, std::string_view arg) {
  CoreResult<Statement> st = Statement::prepare(db, sql);
  if (!st) return unexpected(std::move(st).error());
  st->bind_text(1, arg);
  return st->run();
}

bool RowReader::expect(int col, int type) {
  if (error_) return false;
  // The range is checked before SQLite is asked for the type, as its result for a bad index is
  // undefined. With 27 columns, index 27 fails here.
  if (col < 0 || col >= sqlite3_column_count(st_)) {
    error_ = CoreError::storage(fmt::format("Invalid column index: {}", col));
    return false;
  }
  const int got = sqlite3_column_type(st_, col);
  if (got == type) return true;
  error_ = CoreError::storage(
      fmt::format("Invalid column type {} at index: {}, name: {}", storage_class_name(got), col, column_name(st_, col)));
  return false;
}

std::optional<std::string> RowReader::utf8(int col) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
  // The length is asked after the text call, which settles the encoding being counted; it also
  // keeps text with embedded zero bytes whole.
  const std::string_view bytes(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(st_, col)));
  const std::size_t valid = valid_utf8_prefix(bytes);
  if (valid == bytes.size()) return std::string(bytes);
  error_ = CoreError::storage(
      fmt::format("Conversion error from type Text at index: {}, invalid UTF-8 sequence at byte {}", col, valid));
  return std::nullopt;
}

std::string RowReader::text(int col) {
  if (!expect(col, SQLITE_TEXT)) return {};
  return utf8(col).value_or(std::string());
}

std::optional<std::string> RowReader::opt_text(int col) {
  // NULL counts as absent only with a valid index and no earlier error; otherwise expect() sets or
  // keeps the error. An absent result can thus also mean a failed reading, which failed() tells
  // apart.
  if (!error_ && col >= 0 && col < sqlite3_column_count(st_) && sqlite3_column_type(st_, col) == SQLITE_NULL)
    return std::nullopt;
  if (!expect(col, SQLITE_TEXT)) return std::nullopt;
  return utf8(col);
}

std::int64_t RowReader::int64(int col) {
  if (!expect(col, SQLITE_INTEGER)) return 0;
  return sqlite3_column_int64(st_, col);
}

std::optional<std::int64_t> RowReader::opt_int64(int col) {
  if (!error_ && col >= 0 && col < sqlite3_column_count(st_) && sqlite3_column_type(st_, col) == SQLITE_NULL)
    return std::nullopt;
  if (!expect(col, SQLITE_INTEGER)) return std::nullopt;
  return sqlite3_column_int64(st_, col);
}

bool RowReader::boolean(int col) { return int64(col) != 0; }

std::vector<std::uint8_t> RowReader::blob(int col) {
  if (!expect(col, SQLITE_BLOB)) return {};
  const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(st_, col));
  const auto n = static_cast<std::size_t>(sqlite3_column_bytes(st_, col));
  // SQLite gives a null pointer for a zero-length BLOB, which is a valid empty value here.
  return p ? std::vector<std::uint8_t>(p, p + n) : std::vector<std::uint8_t>();
}

}  // namespace velnor::native
