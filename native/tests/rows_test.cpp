// Row readings: which stored values each field accepts, and the exact error of the first failing column.
// Rows are built as SELECTs of literals so that any storage class can stand in any column, as it can in a
// damaged file.
#include <gtest/gtest.h>

#include <map>

#include "native/sqlcipher/rows.h"

namespace velnor::native {
namespace {

// The order is part of the test: a column's place in this list is the index that the expected
// errors quote, so is_action is index 15 and note is index 21. Moving or inserting a name shifts
// those numbers.
constexpr const char* kMessageColumns[] = {
    "sender", "body", "id", "sent_at", "sender_user", "reply_to", "react_target", "react_remove", "edit_target",
    "delete_target", "attachment", "meeting", "link_preview", "system_action", "system_actor", "is_action",
    "expire_at", "expire_timer_ms", "forwarded_from", "decorations", "poll", "note", "artifact", "reroute", "focus",
    "imported", "unverified"};

class RowsTest : public ::testing::Test {
 protected:
  // A failed open ends the test before its body runs. TearDown still follows, and sqlite3_close_v2
  // does nothing for a null handle.
  void SetUp() override { ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK); }
  void TearDown() override { sqlite3_close_v2(db_); }

  /// One message row: every column NULL, except the required ones, then `values` (column -> SQL literal).
  CoreResult<std::vector<WireMessage>> message(std::map<std::string, std::string> values) {
    // These eight columns get a value that reads without error, so a test names only the columns
    // it is about and a failure comes from them alone.
    std::map<std::string, std::string> row = {{"sender", "'s'"},      {"body", "'b'"},        {"id", "'i'"},
                                              {"sent_at", "1"},       {"sender_user", "''"},  {"react_remove", "0"},
                                              {"is_action", "0"}, {"unverified", "0"}};
    // Given values replace the defaults, so "NULL" can also be put into a required column. A key
    // missing from kMessageColumns never reaches the SQL.
    for (auto& [k, v] : values) row[k] = v;
    std::string sql = "SELECT ";
    for (const char* col : kMessageColumns) {
      // "SELECT " is 7 characters long, so a longer string means that a column already stands
      // before this one.
      if (sql.size() > 7) sql += ", ";
      // The alias gives the column the name that the reading errors quote.
      sql += (row.count(col) ? row[col] : "NULL") + " AS " + col;
    }
    CoreResult<Statement> st = Statement::prepare(db_, sql);
    if (!st) return unexpected(std::move(st).error());
    return collect_rows(*st, message_from_row);
  }

  sqlite3* db_ = nullptr;
};

TEST_F(RowsTest, MessageReadingsKeepEmptyTextsAndAnyNonZeroFlag) {
  // An empty text must stay apart from NULL, and a timer of 0 from no timer. The flags 5 and -1
  // show that true is not tied to the value 1.
  CoreResult<std::vector<WireMessage>> got =
      message({{"reply_to", "''"}, {"react_remove", "5"}, {"is_action", "-1"}, {"expire_timer_ms", "0"}});
  ASSERT_TRUE(got) << got.error().text;
  ASSERT_EQ(got->size(), 1u);
  const WireMessage& m = (*got)[0];
  EXPECT_EQ(m.reply_to, std::string());
  EXPECT_EQ(m.react_target, std::nullopt);
  EXPECT_TRUE(m.react_remove);
  EXPECT_TRUE(m.is_action);
  EXPECT_EQ(m.expire_at, std::nullopt);
  EXPECT_EQ(m.expire_timer_ms, 0);
  EXPECT_FALSE((*message({}))[0].react_remove);
}

TEST_F(RowsTest, TheFirstFailingFieldIsReportedExactly) {
  // With two bad columns, the one read first is reported, which need not be the leftmost. A bad
  // sender (0) wins over a bad body (1), but a bad id (2) wins over a bad sender, so id is read
  // before sender.
  const struct {
    std::map<std::string, std::string> row;
    const char* error;
  } cases[] = {
      {{{"is_action", "NULL"}}, "Invalid column type Null at index: 15, name: is_action"},
      {{{"sent_at", "2.5"}}, "Invalid column type Real at index: 3, name: sent_at"},
      {{{"body", "x'00'"}}, "Invalid column type Blob at index: 1, name: body"},
      {{{"sender", "7"}, {"body", "x'00'"}}, "Invalid column type Integer at index: 0, name: sender"},
      {{{"sender", "7"}, {"id", "3"}}, "Invalid column type Integer at index: 2, name: id"},
      {{{"sent_at", "'1'"}}, "Invalid column type Text at index: 3, name: sent_at"},
      {{{"reply_to", "4"}}, "Invalid column type Integer at index: 5, name: reply_to"},
      {{{"expire_at", "'9'"}}, "Invalid column type Text at index: 16, name: expire_at"},
      {{{"sender_user", "NULL"}}, "Invalid column type Null at index: 4, name: sender_user"},
      {{{"id", "CAST(x'61ff' AS TEXT)"}}, "Conversion error from type Text at index: 2, invalid UTF-8 sequence at byte 1"},
      {{{"note", "CAST(x'c3' AS TEXT)"}}, "Conversion error from type Text at index: 21, invalid UTF-8 sequence at byte 0"},
  };
  // The two CAST rows place the UTF-8 fault: in 61 ff the first byte is a valid letter and the
  // fault is at byte 1, while a lone c3 lacks its second byte and fails at byte 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    CoreResult<std::vector<WireMessage>> got = message(c.row);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), CoreError::storage(c.error));
  }
}

TEST_F(RowsTest, OtherRowKinds) {
  // The row reader is a template parameter, so one helper serves each row kind. It uses EXPECT
  // because ASSERT cannot be used in a function that returns a value.
  auto one = [&](const char* sql, auto map) {
    CoreResult<Statement> st = Statement::prepare(db_, sql);
    EXPECT_TRUE(st);
    return collect_rows(*st, map);
  };
  EXPECT_EQ(*one("SELECT 's:1', 'c', 't', '', 1, 2, NULL", scheduled_from_row),
            (std::vector<ScheduledRow>{{"s:1", "c", "t", "", 1, 2, std::nullopt}}));
  EXPECT_EQ(one("SELECT 's:1', 'c', 't', NULL AS reply_to, 1, 2, NULL", scheduled_from_row).error(),
            CoreError::storage("Invalid column type Null at index: 3, name: reply_to"));
  EXPECT_EQ(*one("SELECT 'd', 'u', '', 1, 0, x'0b0c'", device_owner_from_row),
            (std::vector<DeviceOwnerRow>{{"d", "u", "", true, false, {0x0B, 0x0C}}}));
  EXPECT_EQ(one("SELECT 'd', 'u', '', '1' AS attested, 0, x''", device_owner_from_row).error(),
            CoreError::storage("Invalid column type Text at index: 3, name: attested"));
  // An empty text is not taken for an empty blob: the storage class decides, not the length.
  EXPECT_EQ(one("SELECT 'd', 'u', '', 1, 0, '' AS leaf_key", device_owner_from_row).error(),
            CoreError::storage("Invalid column type Text at index: 5, name: leaf_key"));
  EXPECT_EQ(*one("SELECT 'a', 'b' UNION ALL SELECT 'c', 'd'", text_pair_from_row),
            (std::vector<std::pair<std::string, std::string>>{{"a", "b"}, {"c", "d"}}));
  // No rows is a success with an empty vector, not an error.
  EXPECT_TRUE(one("SELECT 'a' WHERE 0", text_from_row)->empty());
  EXPECT_EQ(one("SELECT 1 AS id", text_from_row).error(),
            CoreError::storage("Invalid column type Integer at index: 0, name: id"));
  // The row has one column and the pair reader asks for a second, so the error carries an index
  // but no name.
  EXPECT_EQ(one("SELECT 'only'", text_pair_from_row).error(), CoreError::storage("Invalid column index: 1"));
}

}  // namespace
}  // namespace velnor::native
