#pragma once
// StatementCache: the prepared statements of one connection, kept by their SQL text for the connection's
// life, so that an operation run again binds and steps a statement prepared once rather than parsing and
// planning its text anew. The profile database installs one on its connection (install()); Statement::prepare
// borrows from it (statement.h). Every use runs under the connection lock; nothing here locks.
//
// A statement is lent to one Statement at a time: a text asked for while its statement is out (an
// operation that runs the same text inside itself) gets a statement of its own. At most kMaxKept texts are
// kept; texts beyond them are prepared for each use. SQLite prepares a kept statement again by itself when
// the schema changes.

#include <sqlite3.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velnor::native {

class StatementCache {
 public:
  /// The statement texts of the program are a fixed set, far below this.
  static constexpr std::size_t kMaxKept = 128;

  StatementCache() = default;
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;
  /// Finalizes every kept statement; none may be lent.
  ~StatementCache();

  /// Finalizes every kept statement; none may be lent.
  void clear();

  /// Makes `cache` the one of() finds for `conn`, or none; the caller keeps it alive while it is installed.
  static void install(sqlite3* conn, StatementCache* cache);
  /// The cache installed on `conn`, or none.
  static StatementCache* of(sqlite3* conn);

  struct Loan {
    sqlite3_stmt* stmt = nullptr;  // none: prepare one of your own
    bool* lent = nullptr;          // set while lent; the borrower clears it when it hands the statement back
    bool failed = false;           // the text did not prepare: the connection's error says why
  };
  /// The kept statement of `sql`, prepared on its first use, marked lent.
  Loan lend(sqlite3* conn, std::string_view sql);

 private:
  struct Kept {
    sqlite3_stmt* stmt = nullptr;
    bool lent = false;
  };
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  // Node-based: a Kept's address (its lent mark) stays put while others are added.
  std::unordered_map<std::string, Kept, TextHash, std::equal_to<>> kept_;
};

}  // namespace velnor::native
