#include "native/sqlcipher/backup.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <regex>

#include "base/crash_point.h"
#include "native/tests/store_test_support.h"
#include "platform/secret_store/memory_secret_store.h"

namespace velnor::native {
namespace {

namespace fs = std::filesystem;
using platform::MemorySecretStore;
using testing::await_op;
using testing::file_bytes;
using testing::make_message;
using testing::TempDir;
using testing::write_file_bytes;

constexpr const char* kOldKey = "1111111111111111111111111111111111111111111111111111111111111111";
constexpr const char* kNewKey = "2222222222222222222222222222222222222222222222222222222222222222";
constexpr const char* kWrongCodeText = "crypto error: blob decryption failed (wrong key or tampered ciphertext)";

std::string text_of(const CoreError& e) { return core_error_text(e); }

/// A profile database holding one message whose body tells the databases apart.
void make_profile_db(const fs::path& path, const char* key, const std::string& body,
                     std::optional<std::string> stamp) {
  fs::create_directories(path.parent_path());
  auto db = open_profile_db(path, key);
  ASSERT_TRUE(db) << db.error().text;
  ASSERT_TRUE(await_op((*db)->insert_message("c:1", make_message("m:1", "dev:a", body))));
  if (stamp) {
    ASSERT_TRUE(store_profile_id(**db, *stamp));
  }
}

/// The body of the one message, or the open's error text.
std::string body_in(const fs::path& path, std::string_view key) {
  auto db = open_profile_db(path, key);
  if (!db) return text_of(db.error());
  auto msgs = await_op((*db)->list_messages("c:1", 0));
  if (!msgs || msgs->size() != 1) return "no message";
  return (*msgs)[0].body;
}

class BackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    make_profile_db(source_db, kNewKey, "new", std::string("alice"));
    fs::create_directories(backup.parent_path());
    auto db = open_profile_db(source_db, kNewKey);
    ASSERT_TRUE(db) << db.error().text;
    auto c = export_backup_file(**db, kNewKey, backup);
    ASSERT_TRUE(c) << c.error().text;
    code = std::string(std::string_view(*c));
  }

  /// The live profile "alice": its old database, key entry and sidecar.
  void make_live_profile() {
    // Made once and copied: every open derives the key anew, which is slow on purpose.
    static std::string old_db;
    if (old_db.empty()) {
      make_profile_db(alice_dir / "velnor.db", kOldKey, "old", std::string("alice"));
      old_db = file_bytes(alice_dir / "velnor.db");
    }
    fs::create_directories(alice_dir);
    write_file_bytes(alice_dir / "velnor.db", old_db);
    store.put("velnor", "db-key-alice", kOldKey);
    write_file_bytes(alice_dir / "velnor.db.rk", "old sidecar");
    write_file_bytes(alice_dir / "velnor.db-wal", "");
  }

  TempDir dir;
  fs::path source_db = dir.path() / "source" / "velnor.db";
  fs::path backup = dir.path() / "export" / "backup.vbk";
  fs::path profiles = dir.path() / "profiles";
  fs::path alice_dir = profiles / "alice";
  std::string code;
  MemorySecretStore store;
  KeySources src{store, {}};
};

TEST_F(BackupTest, FileHoldsTheSealedKeyHeaderAndASnapshotThatOpens) {
  EXPECT_TRUE(std::regex_match(code, std::regex("([0-9a-f]{8}-){7}[0-9a-f]{8}")));
  EXPECT_FALSE(fs::exists(export_snapshot_path(source_db)));
  const std::string file = file_bytes(backup);
  const std::size_t nl = file.find('\n');
  ASSERT_NE(nl, std::string::npos);
  EXPECT_TRUE(std::regex_match(file.substr(0, nl), std::regex(R"(\{"ct":"[A-Za-z0-9+/=]+","nonce":"[A-Za-z0-9+/=]+","v":1\})")));
  write_file_bytes(dir.path() / "snap.db", file.substr(nl + 1));
  EXPECT_EQ(body_in(dir.path() / "snap.db", kNewKey), "new");

  // A second export gives another code and another header.
  auto db = open_profile_db(source_db, kNewKey);
  ASSERT_TRUE(db);
  const fs::path second = dir.path() / "export" / "second.vbk";
  auto again = export_backup_file(**db, kNewKey, second);
  ASSERT_TRUE(again);
  EXPECT_NE(std::string_view(*again), code);
  EXPECT_NE(file_bytes(second).substr(0, 40), file.substr(0, 40));
}

// A target that SQLite would read as a URI ("file:…?key=…" could write the copy under another key or
// none) is a plain file name: the copy lands under that very name, encrypted with the database's key, and
// with mode 0600.
TEST_F(BackupTest, VacuumTargetsAreFileNamesNeverUris) {
  auto db = open_profile_db(source_db, kNewKey);
  ASSERT_TRUE(db);
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  for (const char* name : {"file:plain.db?key=", "file:other.db?key=abc&cipher=none", "file:snap.db?mode=memory"}) {
    fs::remove_all(dir.path() / "file:");
    auto v = vacuum_into(**db, name);
    ASSERT_TRUE(v) << name << ": " << v.error().text;
    const fs::path written = dir.path() / name;
    ASSERT_TRUE(fs::is_regular_file(written)) << name;
    EXPECT_EQ(fs::status(written).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(body_in(written, kNewKey), "new") << name;
    fs::remove(written);
  }
  fs::current_path(before);
  EXPECT_FALSE(fs::exists(dir.path() / "plain.db"));
  EXPECT_FALSE(fs::exists(dir.path() / "other.db"));
}

// A failed copy leaves no file behind, and an existing target is refused and left as it was.
TEST_F(BackupTest, FailedVacuumRemovesItsTarget) {
  auto db = open_profile_db(source_db, kNewKey);
  ASSERT_TRUE(db);
  const fs::path target = dir.path() / "snap.db";
  ASSERT_TRUE((*db)->with_connection([](sqlite3* c) { return exec_batch(c, "BEGIN"); }));
  EXPECT_FALSE(vacuum_into(**db, target));  // no VACUUM inside a transaction
  ASSERT_TRUE((*db)->with_connection([](sqlite3* c) { return exec_batch(c, "ROLLBACK"); }));
  EXPECT_FALSE(fs::exists(target));

  write_file_bytes(target, "mine");
  EXPECT_FALSE(vacuum_into(**db, target));
  EXPECT_EQ(file_bytes(target), "mine");
}

// What the folder of the backup and the profile's folder hold at the moment an export has made its
// snapshot and not yet written its backup: what a program stopped there leaves.
std::vector<std::string> g_stopped_export_folder;
bool g_stopped_export_snapshot = false;
fs::path g_stopped_export_dir;
fs::path g_stopped_export_db;

void look_at_the_stopped_export(CrashPoint p) {
  if (p != CrashPoint::kBackupSnapshot) return;
  for (const auto& e : fs::directory_iterator(g_stopped_export_dir)) g_stopped_export_folder.push_back(e.path().filename().string());
  g_stopped_export_snapshot = fs::is_regular_file(export_snapshot_path(g_stopped_export_db));
}

// An export stopped after its snapshot used to leave "<backup>.snap-tmp", a whole copy of the database
// under the profile's key, in the shared folder beside the backup, under a name that changed every
// second so that nothing ever found it again. The snapshot is made in the database's own folder, under
// one name, and the next export (or the next open of the profile, desktop/profile) removes it.
TEST_F(BackupTest, AnExportStoppedHalfwayLeavesNoCopyBesideTheBackup) {
  auto db = open_profile_db(source_db, kNewKey);
  ASSERT_TRUE(db);
  const fs::path shared = dir.path() / "Downloads";
  fs::create_directories(shared);
  g_stopped_export_dir = shared;
  g_stopped_export_db = source_db;
  set_crash_handler(&look_at_the_stopped_export);
  auto c = export_backup_file(**db, kNewKey, shared / "velnor-backup-1.velnorbackup");
  set_crash_handler(nullptr);
  ASSERT_TRUE(c) << c.error().text;
  EXPECT_TRUE(g_stopped_export_folder.empty()) << g_stopped_export_folder.front();
  EXPECT_TRUE(g_stopped_export_snapshot) << "the snapshot is beside the database";
  EXPECT_EQ(export_snapshot_path(source_db), source_db.parent_path() / "velnor.db.export.tmp");
  EXPECT_FALSE(fs::exists(export_snapshot_path(source_db))) << "and gone once the export is done";

  // A snapshot left by an export that was stopped: the next export replaces it rather than failing on
  // it, and leaves no copy of the database behind.
  ASSERT_TRUE(vacuum_into(**db, export_snapshot_path(source_db)));
  auto again = export_backup_file(**db, kNewKey, backup);
  ASSERT_TRUE(again) << again.error().text;
  auto contents = read_backup_header(backup, *again);
  ASSERT_TRUE(contents) << contents.error().text;
  EXPECT_EQ(contents->key, kNewKey);
  EXPECT_FALSE(fs::exists(export_snapshot_path(source_db)));
  write_file_bytes(export_snapshot_path(source_db), "left");
  remove_export_snapshot(source_db);
  EXPECT_FALSE(fs::exists(export_snapshot_path(source_db)));
}

TEST_F(BackupTest, ReadingRefusesWrongCodesAndDamagedFiles) {
  std::string upper = code;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  std::string bare = code;
  std::erase(bare, '-');
  for (const std::string& c : {upper, bare}) {
    auto ok = read_backup_header(backup, c);
    ASSERT_TRUE(ok) << c;
    EXPECT_EQ(ok->key, kNewKey);
  }

  std::string wrong = code;
  wrong[0] = wrong[0] == '0' ? '1' : '0';
  const std::string file = file_bytes(backup);
  std::string damaged_header = file;
  damaged_header[10] = damaged_header[10] == 'A' ? 'B' : 'A';  // inside the Base64 of "ct"
  const fs::path damaged = dir.path() / "damaged.vbk";

  struct Case {
    const char* name;
    std::optional<std::string> bytes;  // none: the good backup
    std::string code;
    std::string error;
  };
  const Case cases[] = {
      {"one digit changed", std::nullopt, wrong, kWrongCodeText},
      {"63 digits", std::nullopt, bare.substr(1), "storage error: recovery code must contain 64 hex characters"},
      {"one header byte damaged", damaged_header, code, kWrongCodeText},
      {"no newline", std::string("{\"ct\":\"\"}"), code, "storage error: not a velnor backup (no header)"},
      {"header not utf8", std::string("{\xff}\n"), code, "storage error: backup header is not utf8"},
  };
  for (const Case& c : cases) {
    const fs::path path = c.bytes ? damaged : backup;
    if (c.bytes) write_file_bytes(damaged, *c.bytes);
    auto read = read_backup_header(path, c.code);
    ASSERT_FALSE(read) << c.name;
    const std::string text = text_of(read.error());
    EXPECT_EQ(text, c.error) << c.name;
    EXPECT_EQ(text.find(c.code), std::string::npos) << c.name;
  }
  EXPECT_EQ(text_of(read_backup_header(dir.path() / "missing.vbk", code).error()).rfind("storage error: cannot read backup: ", 0), 0u);
}

TEST_F(BackupTest, DirectRestoreGivesAnEqualProfileAndDropsAStaleSidecar) {
  const fs::path carol = profiles / "carol";
  fs::create_directories(carol);
  write_file_bytes(carol / "velnor.db.rk", "sidecar of an earlier key");
  ASSERT_TRUE(restore_backup_into_profile(src, backup, code, carol / "velnor.db", "carol"));
  EXPECT_EQ(store.get("velnor", "db-key-carol"), kNewKey);
  EXPECT_FALSE(fs::exists(carol / "velnor.db.rk"));
  EXPECT_EQ(body_in(carol / "velnor.db", kNewKey), "new");

  // The next key load writes a sidecar for the restored key.
  auto loaded = load_db_key(src, "carol", carol / "velnor.db.rk");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->key, kNewKey);
  EXPECT_TRUE(loaded->recovery_phrase.has_value());
}

TEST_F(BackupTest, DirectRestoreNeverOverwritesAndCleansUpOnFailure) {
  make_live_profile();
  const std::string before = file_bytes(alice_dir / "velnor.db");
  auto refused = restore_backup_into_profile(src, backup, code, alice_dir / "velnor.db", "alice");
  ASSERT_FALSE(refused);
  EXPECT_EQ(text_of(refused.error()), "storage error: refusing to restore over an existing profile at " +
                                          (alice_dir / "velnor.db").string() + " — move it aside first");
  EXPECT_EQ(file_bytes(alice_dir / "velnor.db"), before);
  EXPECT_EQ(store.get("velnor", "db-key-alice"), kOldKey);

  // A store that forgets its writes: no database is left behind without its key.
  const fs::path bob = profiles / "bob";
  fs::create_directories(bob);
  store.set_faults({.drop_writes = true});
  ASSERT_FALSE(restore_backup_into_profile(src, backup, code, bob / "velnor.db", "bob"));
  EXPECT_FALSE(fs::exists(bob / "velnor.db"));
}

// A snapshot damaged after its header still opens the header, but never becomes a profile.
TEST_F(BackupTest, DamagedSnapshotIsRefusedBeforeAnyProfileChanges) {
  std::string file = file_bytes(backup);
  file[file.find('\n') + 200] ^= 0x01;
  const fs::path damaged = dir.path() / "damaged.vbk";
  write_file_bytes(damaged, file);
  make_live_profile();

  auto staged = stage_backup_restore(src, damaged, code, profiles, "alice");
  ASSERT_FALSE(staged);
  EXPECT_NE(text_of(staged.error()).find("the DB key does not match this file"), std::string::npos);
  EXPECT_FALSE(fs::exists(alice_dir / "velnor.db.restore"));
  EXPECT_FALSE(store.get("velnor", "db-key-alice.restore").has_value());

  const fs::path carol = profiles / "carol";
  fs::create_directories(carol);
  auto direct = restore_backup_into_profile(src, damaged, code, carol / "velnor.db", "carol");
  ASSERT_FALSE(direct);
  EXPECT_NE(text_of(direct.error()).find("the DB key does not match this file"), std::string::npos);
  EXPECT_FALSE(fs::exists(carol / "velnor.db"));
  EXPECT_FALSE(store.get("velnor", "db-key-carol").has_value());

  for (const auto& entry : fs::directory_iterator(profiles))
    EXPECT_EQ(entry.path().filename().string().rfind(".restore-probe-", 0), std::string::npos);
}

TEST_F(BackupTest, StagedRestoreReplacesTheLiveProfileAtTheNextStart) {
  make_live_profile();
  auto staged = stage_backup_restore(src, backup, code, profiles, "ignored");
  ASSERT_TRUE(staged) << staged.error().text;
  EXPECT_EQ(staged->profile_id, "alice");
  EXPECT_TRUE(staged->from_backup);
  EXPECT_EQ(body_in(alice_dir / "velnor.db", kOldKey), "old");  // untouched while staged
  EXPECT_EQ(store.get("velnor", "db-key-alice.restore"), kNewKey);
  EXPECT_FALSE(fs::exists(alice_dir / "velnor.db.restore.tmp"));

  auto finished = finish_staged_restore(src, alice_dir, "alice");
  ASSERT_TRUE(finished) << finished.error().text;
  EXPECT_TRUE(*finished);
  EXPECT_EQ(store.get("velnor", "db-key-alice"), kNewKey);
  EXPECT_FALSE(store.get("velnor", "db-key-alice.restore").has_value());
  EXPECT_FALSE(fs::exists(alice_dir / "velnor.db.rk"));
  EXPECT_FALSE(fs::exists(alice_dir / "velnor.db-wal"));
  EXPECT_FALSE(fs::exists(alice_dir / "velnor.db.restore"));
  auto loaded = load_db_key(src, "alice", alice_dir / "velnor.db.rk");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(body_in(alice_dir / "velnor.db", loaded->key), "new");

  EXPECT_FALSE(finish_staged_restore(src, alice_dir, "alice").value());
}

TEST_F(BackupTest, UnstampedSnapshotTargetsTheCheckedFallbackId) {
  make_profile_db(dir.path() / "plain" / "velnor.db", kNewKey, "new", std::nullopt);
  auto db = open_profile_db(dir.path() / "plain" / "velnor.db", kNewKey);
  ASSERT_TRUE(db);
  const fs::path unstamped = dir.path() / "export" / "unstamped.vbk";
  auto c = export_backup_file(**db, kNewKey, unstamped);
  ASSERT_TRUE(c);

  for (const char* bad : {"../escape", "", "Upper", "a--b"}) {
    auto refused = stage_backup_restore(src, unstamped, *c, profiles, bad);
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(text_of(refused.error()), "storage error: cannot stage backup: invalid profile id") << bad;
  }
  EXPECT_FALSE(fs::exists(dir.path() / "escape"));

  auto staged = stage_backup_restore(src, unstamped, *c, profiles, "dave");
  ASSERT_TRUE(staged) << staged.error().text;
  EXPECT_EQ(staged->profile_id, "dave");
  EXPECT_FALSE(staged->from_backup);
  EXPECT_TRUE(fs::exists(profiles / "dave" / "velnor.db.restore"));
}

TEST_F(BackupTest, StagingWhoseKeyCannotBeParkedLeavesNothingStaged) {
  make_live_profile();
  store.set_faults({.drop_writes = true});
  ASSERT_FALSE(stage_backup_restore(src, backup, code, profiles, "alice"));
  store.set_faults({});
  EXPECT_FALSE(fs::exists(alice_dir / "velnor.db.restore"));
  EXPECT_FALSE(finish_staged_restore(src, alice_dir, "alice").value());
  EXPECT_EQ(body_in(alice_dir / "velnor.db", kOldKey), "old");
}

// The process may stop after any step of staging or finishing. Each case plants what the disk and the
// store hold at that moment; the next start's finish must leave one whole profile, old or new.
TEST_F(BackupTest, InterruptedStagingOrFinishingLeavesOneWholeProfile) {
  const std::string snapshot = file_bytes(backup).substr(file_bytes(backup).find('\n') + 1);
  struct Case {
    const char* stopped_after;
    bool tmp_written, staged, parked, key_replaced, old_removed, moved;
    const char* expect;  // body of the profile that opens at the next start
  };
  const Case cases[] = {
      {"writing the staging file", true, false, false, false, false, false, "old"},
      {"moving it to its staged name", false, true, false, false, false, false, "old"},
      {"parking the key", false, true, true, false, false, false, "new"},
      {"replacing the profile key", false, true, true, true, false, false, "new"},
      {"removing the old database and sidecar", false, true, true, true, true, false, "new"},
      {"moving the restore into place", false, false, true, true, true, true, "new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stopped_after);
    fs::remove_all(profiles);
    for (const char* account : {"db-key-alice", "db-key-alice.restore"}) store.erase("velnor", account);
    make_live_profile();
    if (c.tmp_written) write_file_bytes(alice_dir / "velnor.db.restore.tmp", snapshot.substr(0, snapshot.size() / 2));
    if (c.staged) write_file_bytes(alice_dir / "velnor.db.restore", snapshot);
    if (c.parked) store.put("velnor", "db-key-alice.restore", kNewKey);
    if (c.key_replaced) store.put("velnor", "db-key-alice", kNewKey);
    if (c.old_removed) {
      remove_db_files(alice_dir / "velnor.db");
      fs::remove(alice_dir / "velnor.db.rk");
    }
    if (c.moved) write_file_bytes(alice_dir / "velnor.db", snapshot);

    auto finished = finish_staged_restore(src, alice_dir, "alice");
    if (c.staged && !c.parked) {
      ASSERT_FALSE(finished);
      EXPECT_EQ(text_of(finished.error()),
                "storage error: a staged backup restore had no key parked in the keychain — discarded it; run the "
                "restore again");
    } else {
      ASSERT_TRUE(finished) << finished.error().text;
    }
    EXPECT_FALSE(fs::exists(alice_dir / "velnor.db.restore"));
    auto loaded = load_db_key(src, "alice", alice_dir / "velnor.db.rk");
    ASSERT_TRUE(loaded) << loaded.error().text;
    EXPECT_EQ(body_in(alice_dir / "velnor.db", loaded->key), c.expect);
  }
}

}  // namespace
}  // namespace velnor::native
