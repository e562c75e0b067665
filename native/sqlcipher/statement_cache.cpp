/*
 * Keeps prepared statements by their text and hands each to one borrower at a time. lend()
 * prepares a missing text and returns a pointer to its entry's mark, which the borrower clears to
 * make the statement available again.
 */
#include "native/sqlcipher/statement_cache.h"

namespace velnor::native {

namespace {
constexpr const char* kClientDataName = "velnor.statement_cache";
}  // namespace

StatementCache::~StatementCache() { clear(); }

void StatementCache::clear() {
  for (auto& [sql, kept] : kept_) sqlite3_finalize(kept.stmt);
  kept_.clear();
}

void StatementCache::install(sqlite3* conn, StatementCache* cache) {
  // SQLite gets no destructor, so closing the connection never deletes the cache.
  sqlite3_set_clientdata(conn, kClientDataName, cache, nullptr);
}

StatementCache* StatementCache::of(sqlite3* conn) {
  return static_cast<StatementCache*>(sqlite3_get_clientdata(conn, kClientDataName));
}

StatementCache::Loan StatementCache::lend(sqlite3* conn, std::string_view sql) {
  auto it = kept_.find(sql);
  if (it == kept_.end()) {
    // A full cache is no failure: the 129th text gets an empty loan with failed unset.
    if (kept_.size() >= kMaxKept) return {};
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v3(conn, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &st,
                           nullptr) != SQLITE_OK) {
      sqlite3_finalize(st);
      return Loan{nullptr, nullptr, true};
    }
    if (!st) return {};  // a text without a statement: nothing to keep
    it = kept_.emplace(std::string(sql), Kept{st, false}).first;
  }
  Kept& kept = it->second;
  if (kept.lent) return {};
  kept.lent = true;
  return Loan{kept.stmt, &kept.lent, false};
}

}  // namespace velnor::native
