/*
 * Answers questions about a profile's stored rows with fixed SELECT statements. Each function
 * borrows the profile's connection through with_connection, prepares its statement there and turns
 * the result into a plain value. Nothing is kept between calls, and a failed read is reported in
 * the return value, as -1 or as text.
 */
#include "testing/crash/stored_messages.h"

#include "native/sqlcipher/statement.h"

namespace velnor::crash {

namespace {

constexpr std::string_view kCopies = "SELECT COUNT(*) FROM message WHERE conv = ?1 AND id = ?2";
// max over no rows is NULL, which coalesce turns into 0, so -1 stays free for a failed read.
constexpr std::string_view kPosition = "SELECT coalesce(max(seq), 0) FROM stream_cursor WHERE stream = ?1";
// Both halves name ?1, so one bind serves them. An id m1 stored twice with the body b1 gives two
// rows, "id m1" and "body b1".
constexpr std::string_view kTwice =
    "SELECT 'id ' || id FROM message WHERE conv = ?1 GROUP BY id HAVING COUNT(*) > 1 "
    "UNION ALL SELECT 'body ' || body FROM message WHERE conv = ?1 AND body <> '' GROUP BY body HAVING COUNT(*) > 1";

// One statement reads all three counts, so they come from the same state of the database even if
// another connection commits meanwhile.
constexpr std::string_view kUnsettled =
    "SELECT (SELECT COUNT(*) FROM waiting_send), (SELECT COUNT(*) FROM pending_leave), "
    "(SELECT COUNT(*) FROM commit_in_flight)";

}  // namespace

std::string stored_unsettled(native::ProfileDb& db) {
  return db.with_connection([&](sqlite3* c) -> std::string {
    auto st = native::Statement::prepare(c, kUnsettled);
    if (!st) return "the store cannot be read: " + st.error().text;
    auto counts = native::first_row(*st, [](native::RowReader& r) {
      return std::vector<std::int64_t>{r.int64(0), r.int64(1), r.int64(2)};
    });
    if (!counts || !*counts) return std::string("the store cannot be read");
    const std::vector<std::int64_t>& n = **counts;
    if (n[0] == 0 && n[1] == 0 && n[2] == 0) return std::string("none");
    return std::to_string(n[0]) + " waiting messages, " + std::to_string(n[1]) + " leaves, " + std::to_string(n[2]) +
           " commits in flight";
  });
}

int stored_copies(native::ProfileDb& db, const std::string& conv, const std::string& id) {
  return db.with_connection([&](sqlite3* c) -> int {
    auto st = native::Statement::prepare(c, kCopies);
    if (!st) return -1;
    st->bind_text(1, conv).bind_text(2, id);
    auto n = native::first_row(*st, [](native::RowReader& r) { return r.int64(0); });
    // *n tests that a value is present, not that it is non-zero: a count of 0 is returned as 0.
    return n && *n ? static_cast<int>(**n) : -1;
  });
}

std::int64_t stored_stream_position(native::ProfileDb& db, const std::string& stream) {
  return db.with_connection([&](sqlite3* c) -> std::int64_t {
    auto st = native::Statement::prepare(c, kPosition);
    if (!st) return -1;
    st->bind_text(1, stream);
    auto n = native::first_row(*st, [](native::RowReader& r) { return r.int64(0); });
    return n && *n ? **n : -1;
  });
}

std::vector<std::string> stored_twice(native::ProfileDb& db, const std::string& conv) {
  return db.with_connection([&](sqlite3* c) -> std::vector<std::string> {
    auto st = native::Statement::prepare(c, kTwice);
    // The failure is an entry of its own, so a caller testing for an empty list does not take an
    // unreadable store for one without duplicates.
    if (!st) return {"the store cannot be read: " + st.error().text};
    st->bind_text(1, conv);
    auto rows = native::collect_rows(*st, [](native::RowReader& r) { return r.text(0); });
    if (!rows) return {"the store cannot be read: " + rows.error().text};
    return std::move(*rows);
  });
}

}  // namespace velnor::crash
