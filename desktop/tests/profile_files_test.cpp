/*
 * Tests the functions beneath the profile commands directly, on temporary folders and a secret
 * store in memory. Markers in the data folder name the active profile and the one to delete at the
 * next start, and their text counts only if it is a valid id, because it becomes part of a path.
 * Deletion takes the folder first and the key second, so a folder that cannot be removed keeps its
 * key. Links in the place of a profile folder are refused both when deleting and when creating.
 */
#include <gtest/gtest.h>

#include "desktop/profile/profile_files.h"
#include "desktop/profile/profile_open.h"
#include "desktop/tests/shell_test_support.h"
#include "platform/secret_store/memory_secret_store.h"

namespace velnor::desktop {
namespace {

namespace fs = std::filesystem;
using testing::Lines;
using testing::names_in;
using testing::plant;
using testing::TempDir;

using testing::kService;

// The sources work on the store beside them: keys put after construction are found and removed
// through them. The store must stay declared first, because members are initialised in the order
// of their declaration.
struct Keys {
  platform::MemorySecretStore store;
  native::KeySources sources{store, {}};
};

TEST(ProfileFiles, ActiveProfileIsTrimmedAndOnlyAValidIdCounts) {
  // Only the ends are trimmed, so a line break inside the text makes it invalid. The text is not
  // repaired either: "Sales" is refused and not lower-cased, unlike an email that is turned into
  // an id.
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {" sales-desk \n", "sales-desk"},
      {" \t\n", std::nullopt},
      {"", std::nullopt},
      {"../../etc", std::nullopt},
      {"Sales", std::nullopt},
      {"a/b", std::nullopt},
      {"-lead", std::nullopt},
      {"two\nlines", std::nullopt},
  };
  for (const auto& [text, id] : cases) {
    TempDir tmp;
    plant(tmp.path() / "active_profile", text);
    EXPECT_EQ(read_active_profile(tmp.path()), id) << text;
  }
  TempDir none;
  // A missing file and an unusable one give the same result, so a caller has one case to handle.
  EXPECT_EQ(read_active_profile(none.path()), std::nullopt);
  EXPECT_EQ(default_profile_id(), "default");
}

TEST(ProfileFiles, MarkersAreWrittenExactlyIntoANewDirectory) {
  TempDir tmp;
  // The folder does not exist yet, so writing the first marker has to create it.
  const fs::path data = tmp.path() / "data";
  ASSERT_TRUE(write_active_profile(data, "caf-mail-es"));
  // The whole file is compared, so a line break added at the end would fail here, although reading
  // would trim it away.
  EXPECT_EQ(testing::slurp(data / "active_profile"), "caf-mail-es");
  ASSERT_TRUE(write_pending_profile_delete(data, "old"));
  EXPECT_EQ(read_pending_profile_delete(data), "old");
  remove_pending_profile_delete(data);
  remove_pending_profile_delete(data);  // a missing marker is no failure
  EXPECT_EQ(read_pending_profile_delete(data), std::nullopt);
}

TEST(ProfileFiles, DeferredDeleteRemovesTheMarkerFirstThenTheFolderAndKey) {
  TempDir tmp;
  Keys keys;
  plant(tmp.path() / "profiles" / "old" / "velnor.db", "x");
  // This neighbour shows that the deletion is limited to the profile named in the marker, both in
  // the folder and in the store.
  plant(tmp.path() / "profiles" / "keep" / "velnor.db", "y");
  keys.store.put(kService, "db-key-old", "k1");
  keys.store.put(kService, "db-key-keep", "k2");
  // The line break at the end is trimmed as it is for the active profile, so the marker still
  // names "old".
  plant(tmp.path() / "pending_profile_delete", "old\n");
  Lines lines;
  run_deferred_profile_delete(keys.sources, tmp.path(), lines.sink());
  // A deletion that goes well writes no line to the log.
  EXPECT_TRUE(lines.snapshot().empty());
  // The marker must be gone as well, otherwise the next start would delete a new profile that had
  // been given the same id.
  EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{"profiles"});
  EXPECT_EQ(names_in(tmp.path() / "profiles"), std::vector<std::string>{"keep"});
  EXPECT_EQ(keys.store.get(kService, "db-key-old"), std::nullopt);
  EXPECT_EQ(keys.store.get(kService, "db-key-keep"), "k2");

  // A profile whose folder is gone still has its key removed.
  keys.store.put(kService, "db-key-gone", "k3");
  plant(tmp.path() / "pending_profile_delete", "gone");
  run_deferred_profile_delete(keys.sources, tmp.path(), lines.sink());
  EXPECT_EQ(keys.store.get(kService, "db-key-gone"), std::nullopt);
  EXPECT_TRUE(lines.snapshot().empty());
}

TEST(ProfileFiles, AnInvalidMarkerIsRemovedWithOneLineAndDeletesNothing) {
  // Joined to the profiles folder, ".." would name the whole data folder, and "Keep" would reach
  // the real profile on a file system that ignores case. The last marker tries to add a line of
  // its own to the log.
  for (std::string_view marker : {"..", "../profiles", "Keep", "keep/..", "x\ninjected line"}) {
    TempDir tmp;
    Keys keys;
    plant(tmp.path() / "profiles" / "keep" / "velnor.db", "y");
    keys.store.put(kService, "db-key-keep", "k2");
    plant(tmp.path() / "pending_profile_delete", marker);
    Lines lines;
    run_deferred_profile_delete(keys.sources, tmp.path(), lines.sink());
    // The logged text is fixed and does not quote the marker, so its content cannot reach the log.
    EXPECT_EQ(lines.snapshot(),
              std::vector<std::string>{"deferred delete skipped: pending_profile_delete named no valid profile id"})
        << marker;
    // The bad marker is removed too, so the same line does not come back at every start.
    EXPECT_FALSE(fs::exists(tmp.path() / "pending_profile_delete"));
    EXPECT_TRUE(fs::exists(tmp.path() / "profiles" / "keep" / "velnor.db")) << marker;
    EXPECT_EQ(keys.store.get(kService, "db-key-keep"), "k2");
  }
}

TEST(ProfileFiles, AProfileFolderThatIsALinkIsNeverFollowed) {
  TempDir tmp;
  Keys keys;
  const fs::path elsewhere = tmp.path() / "elsewhere";
  plant(elsewhere / "precious", "z");
  fs::create_directories(tmp.path() / "data" / "profiles");
  fs::create_directory_symlink(elsewhere, tmp.path() / "data" / "profiles" / "linked");
  // The key is planted to show that the refusal happens before the store is touched.
  keys.store.put(kService, "db-key-linked", "k");

  auto deleted = delete_profile_data(keys.sources, tmp.path() / "data", "linked");
  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error(),
            "couldn't delete profile 'linked': the profile folder is a symbolic link, which is never followed");
  EXPECT_TRUE(fs::exists(elsewhere / "precious"));
  // Had the key been removed first, a folder that could not be deleted would be left with a
  // database that no stored key opens.
  EXPECT_EQ(keys.store.get(kService, "db-key-linked"), "k") << "a failed deletion leaves the key alone";

  auto created = create_profile_dir(tmp.path() / "data", "linked");
  ASSERT_FALSE(created);
  EXPECT_EQ(profile_dir_error(created.error()),
            "couldn't create the profile directory: the profile folder is a symbolic link, which is never followed");

  // The same for a profiles folder that is a link.
  TempDir other;
  fs::create_directory_symlink(elsewhere, other.path() / "profiles");
  EXPECT_FALSE(create_profile_dir(other.path(), "fresh"));
  // The link is one level higher here, so checking just the last folder of the path would have
  // created "fresh" inside the link's target.
  EXPECT_FALSE(fs::exists(elsewhere / "fresh"));
}

TEST(ProfileFiles, DeleteRefusesBadIdsAndWarnsWhenTheKeyStays) {
  TempDir tmp;
  Keys keys;
  // This id would lead from the profiles folder up to the data folder, so it has to be refused
  // before a path is built from it.
  auto bad = delete_profile_data(keys.sources, tmp.path(), "..");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "invalid profile id '..'");

  plant(tmp.path() / "profiles" / "p" / "velnor.db", "x");
  keys.store.put(kService, "db-key-p", "k");
  keys.store.set_faults({.remove = platform::SecretError::other("store is busy")});
  auto warned = delete_profile_data(keys.sources, tmp.path(), "p");
  ASSERT_TRUE(warned) << warned.error();
  // The result has two levels: the outer one says whether the folder was deleted, and the inner
  // one holds a warning if the key stayed behind. A leftover key is therefore no failure.
  ASSERT_TRUE(warned->has_value());
  EXPECT_EQ(warned->value().rfind("profile 'p' deleted, but its keychain DB key wasn't removed: ", 0), 0u)
      << warned->value();
  EXPECT_FALSE(fs::exists(tmp.path() / "profiles" / "p"));
}

TEST(ProfileFiles, CreatedProfileFolderIsPrivate) {
  TempDir tmp;
  ASSERT_TRUE(create_profile_dir(tmp.path() / "data", "default"));
  const auto paths = profile_paths(tmp.path() / "data", "default");
  EXPECT_EQ(paths.db, tmp.path() / "data" / "profiles" / "default" / "velnor.db");
  EXPECT_EQ(paths.sidecar, tmp.path() / "data" / "profiles" / "default" / "velnor.db.rk");
  // The mask leaves the nine permission bits and drops special ones such as the set-group bit,
  // which a folder may inherit from its parent. What remains must be 0700, with no access for
  // group or others.
  EXPECT_EQ(fs::status(paths.dir).permissions() & fs::perms::all, fs::perms::owner_all);
}

}  // namespace
}  // namespace velnor::desktop
