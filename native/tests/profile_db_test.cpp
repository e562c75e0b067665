// Opening the profile database: schema, column migrations, keys, and the meta primitives.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "native/sqlcipher/schema.h"
#include "native/tests/store_test_support.h"

namespace velnor::native {
namespace {

namespace fs = std::filesystem;
using testing::await_op;
using testing::exec_sql;
using testing::kTestKey;
using testing::query_int;
using testing::TempDir;

std::string file_bytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

std::span<const std::uint8_t> bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::vector<std::string> table_names(ProfileDb& db) {
  return db.with_connection([](sqlite3* c) {
    std::vector<std::string> out;
    auto st = Statement::prepare(c, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid");
    while (st && *st->step()) out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st->handle(), 0)));
    return out;
  });
}

std::vector<std::string> index_names(ProfileDb& db) {
  return db.with_connection([](sqlite3* c) {
    std::vector<std::string> out;
    auto st = Statement::prepare(c, "SELECT name FROM sqlite_master WHERE type = 'index' "
                                    "AND name NOT LIKE 'sqlite_autoindex_%' ORDER BY name");
    while (st && *st->step()) out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st->handle(), 0)));
    return out;
  });
}

const std::vector<std::string> kIndexes = {"message_by_id", "message_edits"};

std::string expected_cannot_decrypt(const fs::path& p) {
  return "cannot decrypt " + p.string() +
         " — the DB key does not match this file (key changed, or it was created with a lost key). Recover the "
         "key, or delete the file to start a fresh profile: storage error: file is not a database";
}

TEST(ProfileDbOpen, NewFileGetsTheSchemaAndAReopenKeepsEverything) {
  TempDir dir;
  const fs::path path = dir.path() / "velnor.db";
  {
    CoreResult<ProfileDbHandle> db = open_profile_db(path, kTestKey);
    ASSERT_TRUE(db) << db.error().text;
    EXPECT_EQ(table_names(**db),
              (std::vector<std::string>{"mls_kv", "message", "conv_expire", "scheduled_send", "stream_cursor",
                                        "verified", "device_identity", "device_owner", "conversation", "conv_meta",
                                        "meta"}));
    EXPECT_EQ(query_int(**db, "SELECT count(*) FROM pragma_table_info('message')"), 29);
    EXPECT_EQ(index_names(**db), kIndexes);
    EXPECT_EQ(query_int(**db, "SELECT count(*) FROM sqlite_master WHERE type IN ('view', 'trigger')"), 0);
    EXPECT_EQ(query_int(**db, "PRAGMA user_version"), 0);
    ASSERT_TRUE(await_op((*db)->insert_message("c:1", testing::make_message("m:1", "d", "hello"))));
  }
  const std::string after_first = file_bytes(path);
  EXPECT_EQ(after_first.find("hello"), std::string::npos) << "the file must be encrypted";

  // Every migration meets "duplicate column name" and is skipped; nothing is changed.
  CoreResult<ProfileDbHandle> again = open_profile_db(path, kTestKey);
  ASSERT_TRUE(again) << again.error().text;
  EXPECT_EQ(query_int(**again, "SELECT count(*) FROM pragma_table_info('message')"), 29);
  EXPECT_EQ(await_op((*again)->list_messages("c:1", 0))->at(0).body, "hello");
  EXPECT_EQ(file_bytes(path), after_first);
}

TEST(ProfileDbOpen, AWrongKeyCannotDecryptAndLeavesTheFileUnchanged) {
  TempDir dir;
  const fs::path path = dir.path() / "velnor.db";
  const std::string quoted_key = "it's a key; DROP TABLE meta; --";  // applied as given, never as SQL
  {
    CoreResult<ProfileDbHandle> db = open_profile_db(path, quoted_key);
    ASSERT_TRUE(db) << db.error().text;
    ASSERT_TRUE(meta_put(**db, "profile_id", bytes("alice")));
  }
  const std::string before = file_bytes(path);

  CoreResult<ProfileDbHandle> wrong = open_profile_db(path, kTestKey);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), CoreError::storage(expected_cannot_decrypt(path)));
  EXPECT_EQ(open_profile_db_text(wrong.error()), "storage error: " + expected_cannot_decrypt(path));
  EXPECT_EQ(file_bytes(path), before);

  CoreResult<ProfileDbHandle> right = open_profile_db(path, quoted_key);
  ASSERT_TRUE(right) << right.error().text;
  EXPECT_EQ(*read_profile_id(**right), "alice");
}

TEST(ProfileDbOpen, ATextFileIsNotADatabase) {
  TempDir dir;
  const fs::path path = dir.path() / "notes.txt";
  std::ofstream(path) << "just some notes, long enough to fill a header of sixteen bytes\n";
  const std::string before = file_bytes(path);
  CoreResult<ProfileDbHandle> db = open_profile_db(path, kTestKey);
  ASSERT_FALSE(db);
  EXPECT_EQ(db.error(), CoreError::storage(expected_cannot_decrypt(path)));
  EXPECT_EQ(file_bytes(path), before);
}

TEST(ProfileDbOpen, RefusesBadArgumentsBeforeTouchingAnyFile) {
  TempDir dir;
  const fs::path path = dir.path() / "velnor.db";
  CoreResult<ProfileDbHandle> empty_key = open_profile_db(path, "");
  ASSERT_FALSE(empty_key);
  EXPECT_EQ(empty_key.error().kind, CoreError::Kind::Storage);
  EXPECT_FALSE(fs::exists(path));

  CoreResult<ProfileDbHandle> nul = open_profile_db(std::string("velnor\0.db", 10), kTestKey);
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error(), CoreError::storage("database path holds a NUL character"));

  const fs::path missing = dir.path() / "no-such-dir" / "velnor.db";
  CoreResult<ProfileDbHandle> cannot = open_profile_db(missing, kTestKey);
  ASSERT_FALSE(cannot);
  EXPECT_EQ(cannot.error(), CoreError::storage("unable to open database file: " + missing.string()));
}

TEST(ProfileDbOpen, AFileOfAnEarlierReleaseGainsTheLaterColumns) {
  TempDir dir;
  const fs::path path = dir.path() / "velnor.db";
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_key_v2(raw, "main", kTestKey, 64), SQLITE_OK);
    const char* old_schema =
        "CREATE TABLE message (conv TEXT NOT NULL, idx INTEGER NOT NULL, sender TEXT NOT NULL, body TEXT NOT NULL,"
        "  id TEXT NOT NULL, sent_at INTEGER NOT NULL, PRIMARY KEY (conv, idx));"
        "CREATE TABLE device_owner (device_id TEXT PRIMARY KEY, user_id TEXT NOT NULL, identity_fp TEXT NOT NULL,"
        "  attested INTEGER NOT NULL DEFAULT 0);"
        "CREATE TABLE scheduled_send (id TEXT PRIMARY KEY, conv TEXT NOT NULL, text TEXT NOT NULL,"
        "  reply_to TEXT NOT NULL DEFAULT '', send_at_ms INTEGER NOT NULL, created_at_ms INTEGER NOT NULL);"
        "INSERT INTO message VALUES ('c:1', 0, 'dev:1', 'old body', 'm:1', 77);"
        "INSERT INTO device_owner VALUES ('dev:1', 'u:1', 'fp', 1);"
        "INSERT INTO scheduled_send VALUES ('sched:1', 'c:1', 'hi', '', 5, 4);";
    EXPECT_EQ(sqlite3_exec(raw, old_schema, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
    sqlite3_close_v2(raw);
  }
  CoreResult<ProfileDbHandle> db = open_profile_db(path, kTestKey);
  ASSERT_TRUE(db) << db.error().text;
  const WireMessage expected = testing::make_message("m:1", "dev:1", "old body", 77);
  EXPECT_EQ(*await_op((*db)->list_messages("c:1", 0)), std::vector<WireMessage>{expected});
  // The lookup indexes come after the columns they cover, and find the rows stored before them.
  EXPECT_EQ(index_names(**db), kIndexes);
  EXPECT_EQ(*await_op((*db)->find_messages("c:1", "m:1")), std::vector<WireMessage>{expected});
  EXPECT_EQ(*await_op((*db)->list_device_owners()),
            (std::vector<DeviceOwnerRow>{DeviceOwnerRow{"dev:1", "u:1", "fp", true, false}}));
  EXPECT_EQ(*await_op((*db)->list_scheduled()),
            (std::vector<ScheduledRow>{ScheduledRow{"sched:1", "c:1", "hi", "", 5, 4, std::nullopt}}));
}

class MetaTest : public testing::SharedDbTest {};

TEST_F(MetaTest, ValuesAreBlobsAndEmptyIsNotAbsent) {
  EXPECT_EQ(*meta_get(db(), "mgmt_session"), std::nullopt);
  ASSERT_TRUE(meta_put(db(), "mgmt_session", {}));
  EXPECT_EQ(*meta_get(db(), "mgmt_session"), std::vector<std::uint8_t>{});
  ASSERT_TRUE(meta_put(db(), "mgmt_session", bytes("tok")));
  EXPECT_EQ(*meta_get(db(), "mgmt_session"), (std::vector<std::uint8_t>{'t', 'o', 'k'}));

  exec_sql(db(), "INSERT OR REPLACE INTO meta (k, v) VALUES ('signed_out', '1')");
  CoreResult<std::optional<std::vector<std::uint8_t>>> text = meta_get(db(), "signed_out");
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error(), CoreError::storage("Invalid column type Text at index: 0, name: v"));
}

TEST_F(MetaTest, ProfileIdStampIsReadOnlyWhenValid) {
  EXPECT_EQ(*read_profile_id(db()), std::nullopt);
  const struct {
    std::string stamp;
    std::optional<std::string> read;
  } cases[] = {
      {"work-2", "work-2"},
      {" \twork\n", "work"},
      {"-work", std::nullopt},
      {"work-", std::nullopt},
      {"wo--rk", std::nullopt},
      {"Work", std::nullopt},
      {"", std::nullopt},
      {std::string(255, 'a'), std::string(255, 'a')},
      {std::string(256, 'a'), std::nullopt},
      {"w\xff", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stamp);
    ASSERT_TRUE(store_profile_id(db(), c.stamp));
    EXPECT_EQ(*read_profile_id(db()), c.read);
  }
}

}  // namespace
}  // namespace velnor::native
