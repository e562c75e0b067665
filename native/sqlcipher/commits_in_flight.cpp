// The commits of this device in flight (table commit_in_flight, one row per group): written when a commit
// is staged, rewritten when it is merged with a Welcome still to send, removed once it is settled.

#include "json/record.h"
#include "native/sqlcipher/profile_db.h"
#include "native/sqlcipher/statement.h"
#include "native/sqlcipher/store_op.h"

namespace velnor::native {

namespace {

constexpr std::string_view kPutCommit =
    "INSERT OR REPLACE INTO commit_in_flight (group_id, epoch, commit_msg, added, removed, welcome, merged)\n"
    "             VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
constexpr std::string_view kListCommits =
    "SELECT group_id, epoch, commit_msg, added, removed, welcome, merged FROM commit_in_flight ORDER BY group_id";
constexpr std::string_view kDeleteCommit = "DELETE FROM commit_in_flight WHERE group_id = ?1";

/// A device list as stored: a JSON array of texts. One that does not read counts as empty.
std::vector<std::string> devices_from_text(const std::string& text) {
  auto read = json::from_text<std::vector<std::string>>(text);
  return read ? std::move(*read) : std::vector<std::string>{};
}

/// group_id, epoch, commit_msg, added, removed, welcome, merged.
std::pair<std::string, CommitInFlight> commit_from_row(RowReader& r) {
  std::pair<std::string, CommitInFlight> out;
  out.first = r.text(0);
  // The unsigned epoch is kept in the signed column bit for bit.
  out.second.epoch = static_cast<std::uint64_t>(r.int64(1));
  out.second.commit = r.blob(2);
  out.second.added = devices_from_text(r.text(3));
  out.second.removed = devices_from_text(r.text(4));
  out.second.welcome = r.blob(5);
  out.second.merged = r.boolean(6);
  return out;
}

}  // namespace

StoreOp<void> ProfileDb::put_commit_in_flight(const std::string& group, const CommitInFlight& commit) {
  const std::string added = json::to_text(commit.added);
  const std::string removed = json::to_text(commit.removed);
  return completed(with_connection([&](sqlite3* c) -> CoreResult<void> {
    CoreResult<Statement> st = Statement::prepare(c, kPutCommit);
    if (!st) return unexpected(std::move(st).error());
    st->bind_text(1, group)
        .bind_int64(2, static_cast<std::int64_t>(commit.epoch))
        .bind_blob(3, commit.commit)
        .bind_text(4, added)
        .bind_text(5, removed)
        .bind_blob(6, commit.welcome)
        .bind_bool(7, commit.merged);
    return st->run();
  }));
}

StoreOp<std::vector<std::pair<std::string, CommitInFlight>>> ProfileDb::list_commits_in_flight() {
  return completed(with_connection([&](sqlite3* c) {
    using R = CoreResult<std::vector<std::pair<std::string, CommitInFlight>>>;
    CoreResult<Statement> st = Statement::prepare(c, kListCommits);
    if (!st) return R(unexpected(std::move(st).error()));
    return R(collect_rows(*st, commit_from_row));
  }));
}

StoreOp<void> ProfileDb::delete_commit_in_flight(const std::string& group) {
  return completed(with_connection([&](sqlite3* c) { return exec_with_text(c, kDeleteCommit, group); }));
}

}  // namespace velnor::native
