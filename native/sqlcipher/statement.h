#pragma once
// Statement: one prepared SQLite statement, finalized when it goes out of scope, and the typed readings of
// its result columns. Nothing here takes the connection lock: callers hold it for a statement's whole life.
//
// Values reach SQL only as bound parameters. Text and blob parameters are bound without copying, so what
// they view must outlive the statement's last step. The first failing bind is remembered and reported by
// the next step().
//
// On a connection that keeps its statements (every profile database's, native/sqlcipher/statement_cache.h)
// prepare() lends the kept statement of the same text, and the Statement hands it back, reset and with its
// bindings cleared, when it goes out of scope; elsewhere it prepares and finalizes its own.

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/core_error.h"

namespace velnor::native {

/// The connection's current error message as a Storage error.
CoreError sqlite_error(sqlite3* db);

/// Runs `sql` (one or more statements, no parameters) as one batch.
CoreResult<void> exec_batch(sqlite3* db, const char* sql);

/// Prepares and runs one statement that takes a single text parameter (?1) and gives no rows.
CoreResult<void> exec_with_text(sqlite3* db, std::string_view sql, std::string_view arg);

class Statement {
 public:
  static CoreResult<Statement> prepare(sqlite3* db, std::string_view sql);

  Statement(Statement&& other) noexcept
      : db_(other.db_), st_(other.st_), lent_(other.lent_), bind_rc_(other.bind_rc_) {
    other.st_ = nullptr;
    other.lent_ = nullptr;
  }
  Statement& operator=(Statement&&) = delete;
  ~Statement();

  int parameter_count() const { return sqlite3_bind_parameter_count(st_); }

  // Parameters are numbered from 1.
  Statement& bind_text(int i, std::string_view v);
  /// Absent binds NULL.
  Statement& bind_opt_text(int i, const std::optional<std::string>& v);
  Statement& bind_int64(int i, std::int64_t v);
  Statement& bind_opt_int64(int i, const std::optional<std::int64_t>& v);
  Statement& bind_bool(int i, bool v) { return bind_int64(i, v ? 1 : 0); }
  /// An empty value is bound as a zero-length BLOB, never as NULL.
  Statement& bind_blob(int i, std::span<const std::uint8_t> v);

  /// True when a row is ready, false when the statement is done.
  CoreResult<bool> step();
  /// Steps to the end, for statements that give no rows.
  CoreResult<void> run();
  /// Number of rows the last completed INSERT, UPDATE or DELETE changed.
  std::int64_t changes() const { return sqlite3_changes64(db_); }

  sqlite3_stmt* handle() const { return st_; }

 private:
  Statement(sqlite3* db, sqlite3_stmt* st, bool* lent) : db_(db), st_(st), lent_(lent) {}
  void note_bind(int rc) {
    if (bind_rc_ == SQLITE_OK) bind_rc_ = rc;
  }

  sqlite3* db_;
  sqlite3_stmt* st_;
  bool* lent_;  // the kept statement's mark while it is lent to this Statement; null for an own statement
  int bind_rc_ = SQLITE_OK;
};

/// One write transaction on a connection: BEGIN IMMEDIATE … COMMIT, or, on a connection already inside a
/// transaction (a write batch, ProfileDb::begin_batch), a savepoint of it, released by commit(), so that a
/// failure undoes this transaction's writes alone and the batch goes on. Rolled back (to its savepoint)
/// when it goes out of scope uncommitted. The caller holds the connection lock throughout.
class WriteTransaction {
 public:
  static CoreResult<WriteTransaction> begin(sqlite3* db);
  WriteTransaction(WriteTransaction&& other) noexcept
      : db_(other.db_), nested_(other.nested_), open_(other.open_) {
    other.open_ = false;
  }
  WriteTransaction& operator=(WriteTransaction&&) = delete;
  ~WriteTransaction();

  /// Whether this is a savepoint of a transaction opened before it.
  bool nested() const { return nested_; }
  /// Commits (releases the savepoint); a failed commit is rolled back.
  CoreResult<void> commit();

 private:
  WriteTransaction(sqlite3* db, bool nested) : db_(db), nested_(nested) {}
  void roll_back();

  sqlite3* db_;
  bool nested_;
  bool open_ = true;
};

/// Prepares (or borrows) and runs one statement that takes no parameters and gives no rows.
CoreResult<void> run_statement(sqlite3* db, std::string_view sql);

/// Reads the current row's columns by position. No reading converts between storage classes. After the
/// first failing reading every further reading gives a default value, so a mapping can read its fields in
/// order and report the first failure.
class RowReader {
 public:
  explicit RowReader(const Statement& st) : st_(st.handle()) {}

  /// TEXT in valid UTF-8.
  std::string text(int col);
  /// NULL: absent; TEXT in valid UTF-8: present, an empty text included.
  std::optional<std::string> opt_text(int col);
  /// INTEGER.
  std::int64_t int64(int col);
  /// NULL: absent; INTEGER: present.
  std::optional<std::int64_t> opt_int64(int col);
  /// INTEGER: 0 is false, any other value true.
  bool boolean(int col);
  /// BLOB, a zero-length one included.
  std::vector<std::uint8_t> blob(int col);

  bool failed() const { return error_.has_value(); }
  CoreError take_error() { return std::move(*error_); }

 private:
  bool expect(int col, int type);
  std::optional<std::string> utf8(int col);

  sqlite3_stmt* st_;
  std::optional<CoreError> error_;
};

/// Steps `st` to its end and fills one new record per row with `fill` (RowReader&, T&), in the statement's
/// order, into a list with room reserved for `expected` rows: each record is made in the list and filled
/// there, never moved into it. The first failing step or reading fails the whole listing; no partial list
/// is given.
template <class T, class Fill>
CoreResult<std::vector<T>> collect_rows_in_place(Statement& st, Fill&& fill, std::size_t expected = 0) {
  std::vector<T> out;
  out.reserve(expected);
  for (;;) {
    CoreResult<bool> row = st.step();
    if (!row) return unexpected(std::move(row).error());
    if (!*row) return out;
    RowReader r(st);
    fill(r, out.emplace_back());
    if (r.failed()) return unexpected(r.take_error());
  }
}

/// collect_rows_in_place for a mapping that makes each record (RowReader& -> T).
template <class Map>
auto collect_rows(Statement& st, Map&& map, std::size_t expected = 0)
    -> CoreResult<std::vector<decltype(map(std::declval<RowReader&>()))>> {
  using T = decltype(map(std::declval<RowReader&>()));
  return collect_rows_in_place<T>(st, [&](RowReader& r, T& out) { out = map(r); }, expected);
}

/// Steps `st` once: none when it gives no row, else the first row mapped with `map` (RowReader& -> T).
template <class Map>
auto first_row(Statement& st, Map&& map) -> CoreResult<std::optional<decltype(map(std::declval<RowReader&>()))>> {
  using T = decltype(map(std::declval<RowReader&>()));
  CoreResult<bool> row = st.step();
  if (!row) return unexpected(std::move(row).error());
  if (!*row) return std::optional<T>();
  RowReader r(st);
  T item = map(r);
  if (r.failed()) return unexpected(r.take_error());
  return std::optional<T>(std::move(item));
}

/// Column 0 as an integer; column 0 as a BLOB.
inline std::int64_t int64_column(RowReader& r) { return r.int64(0); }
inline std::vector<std::uint8_t> blob_column(RowReader& r) { return r.blob(0); }

}  // namespace velnor::native
