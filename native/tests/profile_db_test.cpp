// Opening the profile database: schema, column migrations, keys, and the meta primitives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "core/state/core_state.h"
#include "native/mls_engine/mls_kv_store.h"
#include "native/sqlcipher/schema.h"
#include "native/tests/log_gate_vfs.h"
#include "native/tests/store_test_support.h"
#include "native/tests/sync_counting_vfs.h"

namespace velnor::native {
namespace {

namespace fs = std::filesystem;
using testing::await_op;
using testing::commit_points;
using testing::exec_sql;
using testing::file_bytes;
using testing::kTestKey;
using testing::query_int;
using testing::TempDir;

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

const std::vector<std::string> kIndexes = {"message_by_id", "message_deletes", "message_edits", "message_expiry",
                                           "message_reactions"};

std::string journal_mode(ProfileDb& db) {
  return db.with_connection([](sqlite3* c) {
    auto st = Statement::prepare(c, "PRAGMA journal_mode");
    return st && *st->step()
               ? std::string(reinterpret_cast<const char*>(sqlite3_column_text(st->handle(), 0)))
               : std::string();
  });
}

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
                                        "meta", "commit_in_flight", "waiting_send", "not_delivered", "early_handshake",
                                        "pending_leave", "search_conv", "message_search", "message_search_data",
                                        "message_search_idx", "message_search_content", "message_search_config"}));
    EXPECT_EQ(query_int(**db, "SELECT count(*) FROM pragma_table_info('message')"), 29);
    EXPECT_EQ(index_names(**db), kIndexes);
    EXPECT_EQ(query_int(**db, "SELECT count(*) FROM sqlite_master WHERE type = 'view'"), 0);
    EXPECT_EQ(query_int(**db, "SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND name = 'search_conv_stale'"), 1)
        << "the one trigger: a search index entry made stale by a new record";
    EXPECT_EQ(query_int(**db, "PRAGMA user_version"), 0);
    EXPECT_EQ(journal_mode(**db), "wal");
    EXPECT_EQ(query_int(**db, "PRAGMA synchronous"), 1);  // normal: the checkpoint after each commit syncs it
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
  EXPECT_EQ(journal_mode(**db), "wal");  // switched from the rollback journal it was made with
  const WireMessage expected = testing::make_message("m:1", "dev:1", "old body", 77);
  EXPECT_EQ(*await_op((*db)->list_messages("c:1", 0)), std::vector<WireMessage>{expected});
  // The lookup indexes come after the columns they cover, and find the rows stored before them.
  EXPECT_EQ(index_names(**db), kIndexes);
  EXPECT_EQ(*await_op((*db)->find_messages("c:1", "m:1")), (std::vector<StoredMessage>{{0, expected}}));
  // An owner row from before the leaf key was kept: attested, for no key (it vouches for no leaf).
  EXPECT_EQ(*await_op((*db)->list_device_owners()),
            (std::vector<DeviceOwnerRow>{DeviceOwnerRow{"dev:1", "u:1", "fp", true, false, {}}}));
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

// A process that ends right after a commit, without closing its database, loses nothing of it.
TEST(ProfileDbOpen, ACommitSurvivesTheProcessEndingWithoutClosing) {
  TempDir dir;
  const fs::path path = dir.path() / "velnor.db";
  EXPECT_EXIT(
      {
        auto db = open_profile_db(path, kTestKey);
        const bool stored =
            db && await_op((*db)->insert_message("c:1", testing::make_message("m:1", "d", "kept")));
        ::_exit(stored && fs::exists(fs::path(path.string() + "-wal")) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  CoreResult<ProfileDbHandle> db = open_profile_db(path, kTestKey);
  ASSERT_TRUE(db) << db.error().text;
  EXPECT_EQ(await_op((*db)->list_messages("c:1", 0))->at(0).body, "kept");
}

fs::path log_of(const fs::path& db) { return fs::path(db.string() + "-wal"); }

/// Whether the log beside `db` holds nothing, or one commit and nothing before or after it.
::testing::AssertionResult holds_at_most_one_commit(const fs::path& db) {
  const std::string log = file_bytes(log_of(db));
  const std::vector<std::size_t> commits = commit_points(log);
  if (log.empty() || commits == std::vector<std::size_t>{log.size()}) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "a log of " << log.size() << " bytes holds " << commits.size()
                                       << " commits";
}

/// The main file alone, copied beside itself, as a copy taken from the running program would be.
fs::path copy_main_file(const fs::path& db, const fs::path& to) {
  fs::create_directories(to);
  fs::copy_file(db, to / "velnor.db", fs::copy_options::overwrite_existing);
  return to / "velnor.db";
}

// Every commit, made alone, as a transaction or as a write batch, returns with its pages in the main file
// and nothing else in the log: no frame of an earlier commit, so no earlier image of a page. A commit made
// while a statement of the connection still reads cannot be copied into the file: it says so the first
// time, and the log is emptied as soon as the connection is free, whether or not another commit follows.
TEST(ProfileDbLog, EveryCommitLeavesInTheLogOnlyItsOwnPages) {
  TempDir dir;
  const fs::path path = dir.path() / "velnor.db";
  CoreResult<ProfileDbHandle> db = open_profile_db(path, kTestKey);
  ASSERT_TRUE(db) << db.error().text;
  MlsKvStorage kv(*db);
  const KvBytes key = storage_key("Tree", "t");
  const struct {
    const char* what;
    std::int64_t rows;  // in the three tables, once it committed
    std::function<void()> commit;
  } cases[] = {
      {"a statement", 1,
       [&] { ASSERT_TRUE(await_op((*db)->insert_message("c:1", testing::make_message("m:1", "d", "one")))); }},
      {"a transaction", 2, [&] { ASSERT_TRUE(kv.transaction([&] { return kv.kv_put(key, key); })); }},
      {"a batch", 4,
       [&] {
         ASSERT_TRUE((*db)->begin_batch());
         ASSERT_TRUE(await_op((*db)->insert_message("c:1", testing::make_message("m:2", "d", "two"))));
         ASSERT_TRUE(await_op((*db)->set_stream_cursor("dev-1", 7)));
         ASSERT_TRUE((*db)->commit_batch());
       }},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.commit();
    EXPECT_FALSE(file_bytes(log_of(path)).empty());
    EXPECT_TRUE(holds_at_most_one_commit(path));
    CoreResult<ProfileDbHandle> copy =
        open_profile_db(copy_main_file(path, dir.path() / ("copy-" + std::to_string(n++))), kTestKey);
    ASSERT_TRUE(copy) << copy.error().text;
    EXPECT_EQ(query_int(**copy, "SELECT count(*) FROM message") + query_int(**copy, "SELECT count(*) FROM mls_kv") +
                  query_int(**copy, "SELECT count(*) FROM stream_cursor"),
              c.rows);
  }

  const auto commit_while_reading = [&](const char* sql) {
    (*db)->with_connection([&](sqlite3* c) {
      auto reading = Statement::prepare(c, "SELECT id FROM message ORDER BY idx");
      ASSERT_TRUE(reading && *reading->step());
      ASSERT_TRUE(exec_batch(c, sql));
    });
  };
  ::testing::internal::CaptureStderr();
  commit_while_reading("INSERT INTO meta (k, v) VALUES ('a', x'01')");
  EXPECT_EQ(fs::file_size(log_of(path)), 0u);
  commit_while_reading("INSERT INTO meta (k, v) VALUES ('b', x'02')");
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(said,
            "velnor: profile database: a checkpoint could not run; the log is emptied once the connection is "
            "free (database is locked)\n");
  EXPECT_EQ(fs::file_size(log_of(path)), 0u);
  ASSERT_TRUE(meta_put(**db, "c", bytes("3")));
  EXPECT_TRUE(holds_at_most_one_commit(path));
}

// A commit is durable when it returns: the checkpoint that follows it syncs the log before copying it and
// the main file after; the commit itself does not sync the log a second time. Where the checkpoint cannot
// run (a statement of the connection still reads), the log is synced by hand before the commit returns.
TEST(ProfileDbLog, EveryCommitIsSyncedOnceBeforeItReturns) {
  TempDir dir;
  testing::SyncCountingVfs syncs;
  CoreResult<ProfileDbHandle> db = open_profile_db(dir.path() / "velnor.db", kTestKey);
  ASSERT_TRUE(db) << db.error().text;
  ASSERT_TRUE(meta_put(**db, "warm", bytes("1")));

  syncs.reset();
  ASSERT_TRUE(meta_put(**db, "ratchet", bytes("next-key")));
  // The log's header as it starts over, the log before the copy, the main file after it.
  EXPECT_EQ(syncs.log_syncs(), 2);
  EXPECT_EQ(syncs.main_syncs(), 1);

  syncs.reset();
  ::testing::internal::CaptureStderr();
  (*db)->with_connection([&](sqlite3* c) {
    auto reading = Statement::prepare(c, "SELECT k FROM meta");
    ASSERT_TRUE(reading && *reading->step());
    ASSERT_TRUE(exec_batch(c, "INSERT INTO meta (k, v) VALUES ('while-reading', x'01')"));
    EXPECT_GE(syncs.log_syncs(), 1) << "a commit whose checkpoint could not run returned unsynced";
    EXPECT_EQ(syncs.main_syncs(), 0);
  });
  (void)::testing::internal::GetCapturedStderr();
}

// Another connection to the profile (a second program, a database tool) holding a read would hold the log:
// the checkpoint after a commit could not copy it into the main file, which would keep the page as it was
// before, with the key a read message deleted. No other connection can read the file while the profile is
// open, so every commit still reaches the main file.
TEST(ProfileDbLog, ACheckpointThatCannotRunKeepsReadKeys) {
  TempDir dir;
  const fs::path path = dir.path() / "velnor.db";
  CoreResult<ProfileDbHandle> db = open_profile_db(path, kTestKey);
  ASSERT_TRUE(db) << db.error().text;
  ASSERT_TRUE(meta_put(**db, "ratchet", bytes("consumed-key")));

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> closer(other, sqlite3_close_v2);
  ASSERT_EQ(sqlite3_key_v2(other, "main", kTestKey, static_cast<int>(std::strlen(kTestKey))), SQLITE_OK);
  sqlite3_busy_timeout(other, 50);
  const int reading = sqlite3_exec(other, "BEGIN; SELECT count(*) FROM meta;", nullptr, nullptr, nullptr);
  EXPECT_EQ(reading & 0xff, SQLITE_BUSY) << "another connection read the open profile";

  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(meta_put(**db, "ratchet", bytes("next-key")));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  CoreResult<ProfileDbHandle> copy = open_profile_db(copy_main_file(path, dir.path() / "copy"), kTestKey);
  ASSERT_TRUE(copy) << copy.error().text;
  const auto kept = meta_get(**copy, "ratchet");
  ASSERT_TRUE(kept && *kept);
  EXPECT_EQ(std::string((*kept)->begin(), (*kept)->end()), "next-key");
}

// A listing writes back what the server sent (each conversation's metadata, the display names, the
// workspaces): what the profile holds already is not written again, so such a read commits nothing to the
// log and pays no sync and no checkpoint; a change is written as before.
TEST(ProfileDbLog, WritingBackWhatIsStoredWritesNothing) {
  TempDir dir;
  const fs::path path = dir.path() / "velnor.db";
  CoreResult<ProfileDbHandle> db = open_profile_db(path, kTestKey);
  ASSERT_TRUE(db) << db.error().text;
  ConvMeta meta;
  meta.id = "dm:1";
  meta.name = "first";
  const DisplayNames names{{"bob", "Bob"}};
  const std::vector<WorkspaceInfo> workspaces{WorkspaceInfo{"ws-1", "One"}};
  const struct {
    const char* what;
    std::function<bool()> write;
  } cases[] = {
      {"conversation metadata", [&] { return await_op((*db)->put_conv_meta(meta)).has_value(); }},
      {"display names", [&] { return await_op((*db)->set_display_names(names)).has_value(); }},
      {"workspaces", [&] { return await_op((*db)->set_workspaces(workspaces, "ws-1")).has_value(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.write());
    const std::string log = file_bytes(log_of(path));
    ASSERT_FALSE(log.empty());
    ASSERT_TRUE(c.write());
    EXPECT_EQ(file_bytes(log_of(path)), log) << "the same value was committed again";
  }
  meta.name = "renamed";
  const std::string log = file_bytes(log_of(path));
  ASSERT_TRUE(await_op((*db)->put_conv_meta(meta)));
  EXPECT_NE(file_bytes(log_of(path)), log);
  const auto stored = await_op((*db)->list_conv_meta());
  ASSERT_TRUE(stored && stored->size() == 1u);
  EXPECT_EQ(stored->front().name, "renamed");
}

// A log an earlier run left beside the file (a crash, or a version that copied it into the file only every
// thousand pages) is copied into the file and cut back at the open, with nothing of it lost.
TEST(ProfileDbOpen, ALogLeftByAnEarlierRunGoesIntoTheFileAtTheOpen) {
  TempDir dir;
  const fs::path running = dir.path() / "running";
  const fs::path left = dir.path() / "left";
  fs::create_directories(running);
  fs::create_directories(left);
  {
    sqlite3* raw = nullptr;
    const fs::path path = running / "velnor.db";
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_key_v2(raw, "main", kTestKey, 64), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(raw,
                           "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;"
                           "CREATE TABLE meta (k TEXT PRIMARY KEY, v BLOB NOT NULL);"
                           "INSERT INTO meta VALUES ('profile_id', CAST('alice' AS BLOB));",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(raw);
    // What a copy taken now, or a crash now, leaves: the rows are in the log only.
    for (std::string_view name : {"velnor.db", "velnor.db-wal"}) fs::copy_file(running / name, left / name);
    sqlite3_close_v2(raw);
  }
  ASSERT_FALSE(holds_at_most_one_commit(left / "velnor.db"));
  CoreResult<ProfileDbHandle> db = open_profile_db(left / "velnor.db", kTestKey);
  ASSERT_TRUE(db) << db.error().text;
  EXPECT_EQ(*read_profile_id(**db), "alice");
  EXPECT_TRUE(holds_at_most_one_commit(left / "velnor.db"));
  CoreResult<ProfileDbHandle> copy =
      open_profile_db(copy_main_file(left / "velnor.db", dir.path() / "copy"), kTestKey);
  ASSERT_TRUE(copy) << copy.error().text;
  EXPECT_EQ(*read_profile_id(**copy), "alice");
}

// A statement is kept by its text and lent to one user at a time: a second user of the same text while
// the first still steps gets one of its own, and a statement handed back starts from its first row again.
TEST(ProfileDbStatements, ATextInUseIsPreparedAgainAndAReturnedOneStartsOver) {
  TempDir dir;
  CoreResult<ProfileDbHandle> db = open_profile_db(dir.path() / "velnor.db", kTestKey);
  ASSERT_TRUE(db) << db.error().text;
  exec_sql(**db, "CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1), (2)");
  (*db)->with_connection([](sqlite3* c) {
    constexpr std::string_view kSql = "SELECT v FROM t ORDER BY v";
    auto outer = Statement::prepare(c, kSql);
    ASSERT_TRUE(outer && *outer->step());
    {
      auto inner = Statement::prepare(c, kSql);
      ASSERT_TRUE(inner);
      EXPECT_NE(inner->handle(), outer->handle());
      ASSERT_TRUE(*inner->step());
      EXPECT_EQ(sqlite3_column_int64(inner->handle(), 0), 1);
    }
    ASSERT_TRUE(*outer->step());
    EXPECT_EQ(sqlite3_column_int64(outer->handle(), 0), 2);
  });
  for (int round = 0; round < 2; ++round)
    EXPECT_EQ(query_int(**db, "SELECT v FROM t ORDER BY v"), 1) << round;
  // A kept statement follows a change of the schema.
  exec_sql(**db, "ALTER TABLE t ADD COLUMN w INTEGER DEFAULT 5");
  EXPECT_EQ(query_int(**db, "SELECT v FROM t ORDER BY v"), 1);
}

class BatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = open_profile_db(path(), kTestKey);
    ASSERT_TRUE(opened) << opened.error().text;
    db_ = std::move(*opened);
    kv_ = std::make_unique<MlsKvStorage>(db_);
  }
  fs::path path() const { return dir_.path() / "velnor.db"; }
  void reopen() {
    kv_.reset();
    db_.reset();
    SetUp();
  }
  /// One message, one MLS record (in a transaction of its own, as the engine writes) and a stream position.
  void write_all(const std::string& tag) {
    ASSERT_TRUE(await_op(db_->insert_message("c:1", testing::make_message("m:" + tag, "d", tag))));
    const KvBytes key = storage_key("Tree", tag);
    ASSERT_TRUE(kv_->transaction([&] { return kv_->kv_put(key, key); }));
    ASSERT_TRUE(await_op(db_->set_stream_cursor("dev-1", 7)));
  }
  /// What of write_all(tag) is stored: the message, the record, the position.
  std::vector<bool> stored(const std::string& tag) {
    const auto message = await_op(db_->find_messages("c:1", "m:" + tag));
    const auto record = kv_->kv_get(storage_key("Tree", tag));
    const auto cursor = await_op(db_->get_stream_cursor("dev-1"));
    return {message && !message->empty(), record && record->has_value(), cursor && cursor->has_value()};
  }

  TempDir dir_;
  ProfileDbHandle db_;
  std::unique_ptr<MlsKvStorage> kv_;
};

TEST_F(BatchTest, TheStoresAndTheMlsWritesCommitOrRollBackTogether) {
  const std::vector<bool> none{false, false, false}, all{true, true, true};
  bool undone = false;
  ASSERT_TRUE(db_->begin_batch());
  EXPECT_TRUE(db_->in_batch());
  write_all("a");
  ASSERT_TRUE(kv_->transaction([] { return KvResult<void>{}; }, [&] { undone = true; }));
  EXPECT_EQ(db_->begin_batch().error(), CoreError::storage("a write batch is already open"));
  db_->rollback_batch();
  EXPECT_FALSE(db_->in_batch());
  EXPECT_TRUE(undone);
  EXPECT_EQ(stored("a"), none);

  undone = false;
  ASSERT_TRUE(db_->begin_batch());
  write_all("b");
  ASSERT_TRUE(kv_->transaction([] { return KvResult<void>{}; }, [&] { undone = true; }));
  ASSERT_TRUE(db_->commit_batch());
  EXPECT_FALSE(undone);
  reopen();
  EXPECT_EQ(stored("b"), all);
  // Outside a batch, ending one does nothing.
  EXPECT_TRUE(db_->commit_batch());
  db_->rollback_batch();
}

TEST_F(BatchTest, AFailedTransactionInsideIsUndoneAloneAndTheBatchGoesOn) {
  ASSERT_TRUE(db_->begin_batch());
  write_all("a");
  const KvBytes key = storage_key("Tree", "lost");
  auto failed = kv_->transaction([&]() -> KvResult<void> {
    if (auto w = kv_->kv_put(key, key); !w) return w;
    return unexpected(MlsKvError::serialization());
  });
  EXPECT_FALSE(failed);
  ASSERT_TRUE(db_->commit_batch());
  EXPECT_EQ(stored("a"), (std::vector<bool>{true, true, true}));
  EXPECT_EQ(*kv_->kv_get(key), std::nullopt);
}

// A batch's commit handed to the commit thread: its caller goes on while the commit syncs, a call it makes
// meanwhile waits for the commit and runs after it, outside the batch, and no other thread reaches the
// database before the outcome is taken; finish_commit() answers once the commit is durable. A commit that
// fails is rolled back whole, its undo callbacks run, and finish_commit() says so.
TEST(ProfileDbCommit, AHandedOverCommitRunsAsideAndAnswersAsCommitBatch) {
  TempDir dir;
  testing::LogGateVfs gate;
  const fs::path path = dir.path() / "velnor.db";
  CoreResult<ProfileDbHandle> db = open_profile_db(path, kTestKey);
  ASSERT_TRUE(db) << db.error().text;
  ASSERT_TRUE(meta_put(**db, "warm", bytes("1")));
  const auto value = [&](std::string_view key) {
    auto v = meta_get(**db, key);
    return v && *v ? std::string((*v)->begin(), (*v)->end()) : std::string();
  };

  ASSERT_TRUE((*db)->begin_batch());
  ASSERT_TRUE(meta_put(**db, "a", bytes("1")));
  gate.hold_syncs();
  (*db)->start_commit();
  EXPECT_FALSE((*db)->in_batch());
  const std::optional<std::thread::id> syncing = gate.held_sync();
  ASSERT_TRUE(syncing) << "the commit never synced";
  EXPECT_NE(*syncing, std::this_thread::get_id()) << "the caller synced the commit itself";
  std::atomic<bool> other_read{false};
  std::thread other([&] {
    EXPECT_EQ(value("a"), "1");
    other_read = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(other_read.load()) << "another thread reached the database during the commit";
  gate.release();
  EXPECT_TRUE((*db)->finish_commit());
  other.join();

  // The caller's own call waits for the commit, then runs on its own.
  ASSERT_TRUE((*db)->begin_batch());
  ASSERT_TRUE(meta_put(**db, "b", bytes("2")));
  (*db)->start_commit();
  ASSERT_TRUE(meta_put(**db, "c", bytes("3")));
  EXPECT_TRUE((*db)->finish_commit());

  bool undone = false;
  ASSERT_TRUE((*db)->begin_batch());
  ASSERT_TRUE(meta_put(**db, "d", bytes("4")));
  (*db)->on_batch_undone([&] { undone = true; });
  gate.fail_log_writes(true);
  (*db)->start_commit();
  EXPECT_FALSE((*db)->finish_commit());
  gate.fail_log_writes(false);
  EXPECT_TRUE(undone);
  EXPECT_TRUE((*db)->finish_commit()) << "the outcome is taken once";

  db->reset();
  db = open_profile_db(path, kTestKey);
  ASSERT_TRUE(db) << db.error().text;
  EXPECT_EQ(value("a") + value("b") + value("c") + value("d"), "123");
}

// Another thread's statement waits for the batch to end and is not part of it: a rollback keeps it.
TEST_F(BatchTest, AnotherThreadsWriteWaitsAndSurvivesTheRollback) {
  ASSERT_TRUE(db_->begin_batch());
  write_all("a");
  std::thread other([&] { EXPECT_TRUE(meta_put(*db_, "mgmt_session", bytes("tok"))); });
  db_->rollback_batch();
  other.join();
  EXPECT_EQ(stored("a"), (std::vector<bool>{false, false, false}));
  EXPECT_EQ(*meta_get(*db_, "mgmt_session"), (std::vector<std::uint8_t>{'t', 'o', 'k'}));
}

// The lock order: an engine call takes the database's lock before the engine's. A thread in a batch (which
// holds the database's lock) calls the engine while another thread's engine call waits, and that call takes
// the engine's lock only once the batch has ended: it never holds the engine's lock while it waits for the
// database's, as the engine's own writes through the database would make it.
TEST_F(BatchTest, AnEngineCallTakesTheDatabasesLockBeforeTheEngines) {
  CoreState state(db_, nullptr, nullptr);
  ASSERT_TRUE(db_->begin_batch());
  std::atomic<bool> in_engine{false};
  std::thread other([&] { state.engine.with([&](std::unique_ptr<MlsEngine>&) { in_engine = true; }); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(in_engine) << "another thread took the engine's lock while this one held the database's";
  state.engine.with([](std::unique_ptr<MlsEngine>&) {});
  ASSERT_TRUE(db_->commit_batch());
  other.join();
  EXPECT_TRUE(in_engine);
}

}  // namespace
}  // namespace velnor::native
