/*
 * Drives the backup commands through a test shell: an export writes a file into Downloads and
 * answers its path and code, and a restore takes both and stages the database for the next start.
 * An export first claims its file name, keeps its snapshot and a record of the claim in the
 * profile's folder, and then fills the claimed file. The tests look at that order from outside, by
 * listing folders at a crash point and by planting what a stopped export leaves. The restore tests
 * check what is staged, which profile it goes to, and that a refused restore changes nothing on
 * disk.
 */
#include <sys/stat.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/crash_point.h"
#include "desktop/files/file_names.h"
#include "desktop/profile/backup_commands.h"
#include "desktop/state/profile_services.h"
#include "desktop/tests/setup_test_support.h"
#include "native/sqlcipher/backup.h"

namespace velnor::desktop {
namespace {

namespace fs = std::filesystem;
using platform::ReplyOutcome;
using testing::plant;
using testing::slurp;
using testing::TempDir;

// 64 hex digits, the key of the database built in foreign_backup(). The same key has to be given
// to open that database and to export it.
constexpr std::string_view kOtherKey = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// Gives the text as a JSON string with its quotes, so that paths and codes can be put straight
// into hand-built arguments.
std::string json_string(std::string_view text) { return json::to_text(std::string(text)); }

// A setup shell with the backup commands added. Tests call s.run() themselves, so that they can
// plant files in the profile's folder before it is opened.
struct BackupShell {
  BackupShell() : s({backup_command_rows()}) { fs::create_directories(downloads()); }
  fs::path downloads() const { return s.shell.root() / "Downloads"; }
  fs::path profiles() const { return s.data() / "profiles"; }
  ReplyOutcome invoke(std::string command, std::string_view args = "{}") { return s.shell.invoke(std::move(command), args); }
  ReplyOutcome restore(const fs::path& file, std::string_view code) {
    // Returns as soon as the command answers. The database is not replaced at that point; a
    // successful restore leaves a staged file and asks for a restart, which restarts() counts.
    return invoke("restore_from_backup", R"({"path":)" + json_string(file.string()) + R"(,"code":)" + json_string(code) + "}");
  }
  int restarts() { return s.shell.fakes().lifecycle.restarts(); }
  testing::SetupShell s;
};

struct Exported {
  fs::path path;
  std::string code;
};

// Turns an export's answer into its path and code. A failed or malformed answer is reported as a
// test failure and gives empty fields, so the caller's later checks still run.
Exported read_export(const ReplyOutcome& r) {
  EXPECT_TRUE(r.ok) << r.body;
  auto value = json::parse(r.body);
  EXPECT_TRUE(value);
  if (!value || !value->is_object()) return {};
  // The order of the keys is checked on the text itself, since the parsed object is looked up by
  // name and would not show it.
  EXPECT_EQ(r.body.find(R"({"path":)"), 0u) << "path comes first";
  return {value->find("path")->as_string(), value->find("code")->as_string()};
}

// A backup of a database of its own whose profile_id meta entry holds `stamp` (none: no entry).
fs::path foreign_backup(const TempDir& dir, std::optional<std::string_view> stamp, std::string& code) {
  auto db = native::open_profile_db(dir.path() / "other.db", kOtherKey);
  EXPECT_TRUE(db) << db.error().text;
  if (stamp) {
    const std::string_view s = *stamp;
    // The stamp is stored as its bare bytes, with no terminator and no JSON around it.
    EXPECT_TRUE(native::meta_put(**db, "profile_id", std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size())));
  }
  const fs::path file = dir.path() / "other.velnorbackup";
  auto made = native::export_backup_file(**db, kOtherKey, file);
  EXPECT_TRUE(made);
  code.assign(made->data(), made->size());
  return file;
}

TEST(BackupExport, WritesAPrivateFileInDownloadsAndAnswersItsCode) {
  BackupShell b;
  ASSERT_TRUE(b.s.run());
  // Taken before the export, so that this time and the one read afterwards enclose the time in the
  // file's name.
  const auto before = std::chrono::system_clock::now();
  const Exported e = read_export(b.invoke("export_backup"));
  EXPECT_EQ(e.path.parent_path(), b.downloads());
  const std::string name = e.path.filename().string();
  ASSERT_TRUE(std::regex_match(name, std::regex("velnor-backup-([0-9]+)\\.velnorbackup"))) << name;
  // "velnor-backup-" is 14 characters long, so the digits begin there, and stoll stops at the dot.
  // The name holds whole seconds, hence the division by 1000 on both bounds.
  const long long secs = std::stoll(name.substr(14));
  EXPECT_GE(secs, ms_since_epoch(before) / 1000);
  EXPECT_LE(secs, ms_since_epoch(std::chrono::system_clock::now()) / 1000);
  // 64 hex digits in eight groups of eight, with seven hyphens between them, make 71.
  EXPECT_EQ(e.code.size(), 71u);
  EXPECT_TRUE(std::regex_match(e.code, std::regex("([0-9a-f]{8}-){7}[0-9a-f]{8}"))) << e.code;
  struct stat st {};
  ASSERT_EQ(::stat(e.path.c_str(), &st), 0);
  // The mask takes the file type out of the mode. Reading and writing for the owner and nothing
  // for others is the exact value wanted, whatever the umask.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(testing::names_in(b.downloads()), std::vector<std::string>{name}) << "no snapshot left beside it";
  EXPECT_TRUE(native::read_backup_header(e.path, e.code));
  // The code opens the backup, so it must not turn up in any log line.
  for (const auto& line : b.s.lines.snapshot()) EXPECT_EQ(line.find(e.code), std::string::npos) << line;

  EXPECT_EQ(backup_file_name(WallTime{}), "velnor-backup-0.velnorbackup");
  // A clock set before 1970 gives 0, not a negative number, whose extra hyphen would not fit the
  // form that the clean-up recognises.
  EXPECT_EQ(backup_file_name(WallTime{} - std::chrono::hours(1)), "velnor-backup-0.velnorbackup");
  // Fractions are cut off, not rounded: 1700000000999 ms gives 1700000000.
  EXPECT_EQ(backup_file_name(WallTime{} + std::chrono::milliseconds(1'700'000'000'999)),
            "velnor-backup-1700000000.velnorbackup");
}

TEST(BackupExport, TwoExportsInOneSecondKeepBothFiles) {
  BackupShell b;
  ASSERT_TRUE(b.s.run());
  // The names of this second and the next are taken, one by another backup and one by a dangling link: the
  // export takes the next free name and replaces neither, nor writes through the link.
  const auto now = std::chrono::system_clock::now();
  // Two names are taken because the clock may pass into the next second between this line and the
  // export.
  const std::string names[] = {backup_file_name(now), backup_file_name(now + std::chrono::seconds(1))};
  plant(b.downloads() / names[0], "an earlier backup");
  // A check that follows links would report this name as free, since the link's target does not
  // exist. Opening it for writing could then create the file "elsewhere".
  fs::create_symlink(b.s.shell.root() / "elsewhere", b.downloads() / names[1]);
  const Exported e = read_export(b.invoke("export_backup"));
  const std::string name = e.path.filename().string();
  // Either second may have been the one used, so the first numbered variant of either name is
  // accepted.
  EXPECT_TRUE(name == fitted_name(split_name(names[0]), 1, kDefaultNameMaxBytes) ||
              name == fitted_name(split_name(names[1]), 1, kDefaultNameMaxBytes))
      << name;
  EXPECT_TRUE(native::read_backup_header(e.path, e.code));
  EXPECT_EQ(slurp(b.downloads() / names[0]), "an earlier backup");
  EXPECT_TRUE(fs::is_symlink(b.downloads() / names[1]));
  EXPECT_FALSE(fs::exists(b.s.shell.root() / "elsewhere"));

  // Two exports in a row: both files stay, each opening with its own code.
  const Exported first = read_export(b.invoke("export_backup"));
  const Exported second = read_export(b.invoke("export_backup"));
  EXPECT_NE(first.path, second.path);
  EXPECT_TRUE(native::read_backup_header(first.path, first.code));
  EXPECT_TRUE(native::read_backup_header(second.path, second.code));
}

// What an export has left in Downloads and in the profile's folder when it has made its snapshot and
// not yet written its backup: what a program stopped there leaves.
std::vector<std::string> g_downloads_when_stopped;
std::vector<std::string> g_profile_when_stopped;
// These are at namespace scope because the crash handler is a plain function pointer and cannot
// capture. Both folders must be set before the handler is installed.
fs::path g_downloads;
fs::path g_profile;

// Lists both folders at the moment the snapshot exists and the backup is not yet written. It then
// returns, so the export goes on to its end and the same run also shows the finished state.
void look_at_the_stopped_export(CrashPoint p) {
  if (p != CrashPoint::kBackupSnapshot) return;
  g_downloads_when_stopped = testing::names_in(g_downloads);
  g_profile_when_stopped = testing::names_in(g_profile);
}

// An export stopped halfway used to leave a whole copy of the profile's database beside its backup in
// Downloads, and an empty file under the name it had claimed, which nothing ever removed. Now only the
// claim is in Downloads while an export runs, its snapshot and the record of its claim are in the
// profile's folder, and what a stopped export left there goes at the next open of the profile and before
// the next export: the snapshot, and the claimed file while it is empty.
TEST(BackupExport, AnExportStoppedHalfwayLeavesNothingBehind) {
  BackupShell b;
  const fs::path profile = b.profiles() / "default";
  // Plants the three things a stopped export leaves: the snapshot, the record naming the claimed
  // file, and that file, still empty.
  const auto leave_a_stopped_export = [&](const std::string& claimed) {
    plant(profile / native::kExportSnapshotFileName, "a whole copy of the database");
    plant(profile / kExportClaimFileName, (b.downloads() / claimed).string());
    plant(b.downloads() / claimed, "");
  };
  leave_a_stopped_export("velnor-backup-5.velnorbackup");
  plant(b.downloads() / "velnor-backup-6.velnorbackup", "");  // empty, but no export of ours claimed it
  // Opening the profile does the clean-up. Number 5 is named by the record and empty, so it goes;
  // number 6 is just as empty but named by no record, so it stays.
  ASSERT_TRUE(b.s.run());
  EXPECT_EQ(testing::names_in(b.downloads()), (std::vector<std::string>{"velnor-backup-6.velnorbackup"}));
  EXPECT_FALSE(fs::exists(profile / native::kExportSnapshotFileName));
  EXPECT_FALSE(fs::exists(profile / kExportClaimFileName));

  leave_a_stopped_export("velnor-backup-7.velnorbackup");
  plant(b.downloads() / "velnor-backup-8.velnorbackup", "a backup written since");
  // Replaces the record that named number 7. Number 7 is now an empty file without a record, and
  // number 8 is named by the record but has content, so the next export must keep both.
  plant(profile / kExportClaimFileName, (b.downloads() / "velnor-backup-8.velnorbackup").string());
  g_downloads = b.downloads();
  g_profile = profile;
  set_crash_handler(&look_at_the_stopped_export);
  const Exported e = read_export(b.invoke("export_backup"));
  // The handler is global to the process and has to be taken out before other tests reach a crash
  // point.
  set_crash_handler(nullptr);
  EXPECT_TRUE(native::read_backup_header(e.path, e.code));
  const std::string name = e.path.filename().string();
  std::vector<std::string> claims = {"velnor-backup-6.velnorbackup", "velnor-backup-7.velnorbackup",
                                     "velnor-backup-8.velnorbackup", name};
  // Sorted to match the listing. The order is that of text, so a name beginning with 17 comes
  // before number 6.
  std::sort(claims.begin(), claims.end());
  // The new export's own name is already in this list: the name is claimed before the snapshot is
  // made.
  EXPECT_EQ(g_downloads_when_stopped, claims) << "no copy of the database beside the backup";
  EXPECT_NE(std::find(g_profile_when_stopped.begin(), g_profile_when_stopped.end(), native::kExportSnapshotFileName),
            g_profile_when_stopped.end());
  // The record has to be on disk by now as well, or a program stopped at this point would leave a
  // claimed file that nothing could recognise later.
  EXPECT_NE(std::find(g_profile_when_stopped.begin(), g_profile_when_stopped.end(), kExportClaimFileName),
            g_profile_when_stopped.end());
  EXPECT_EQ(slurp(b.downloads() / "velnor-backup-8.velnorbackup"), "a backup written since") << "not empty: kept";
  EXPECT_EQ(testing::names_in(b.downloads()), claims) << "an earlier claim is only the claim record's to judge";
  EXPECT_FALSE(fs::exists(profile / native::kExportSnapshotFileName));
  EXPECT_FALSE(fs::exists(profile / kExportClaimFileName));
}

// The claim record lies in the profile's folder, where any program of the user can write: the clean-up
// takes only a file an export could have claimed, never an empty file the record names elsewhere.
TEST(BackupExport, TheCleanUpRemovesOnlyAnExportsOwnFileInTheBackupFolder) {
  BackupShell b;
  const fs::path profile = b.profiles() / "default";
  const fs::path elsewhere = b.s.shell.root() / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directories(b.downloads() / "sub");
  // The second value says whether the file is to be removed. The planted files are all empty, so
  // place and name decide. The path through "sub/.." leads to Downloads in the end but is refused
  // as it is written, and a backup's name with ".lock" after it does not count as a backup's name.
  const std::pair<fs::path, bool> claims[] = {
      {b.downloads() / "velnor-backup-5 (2).velnorbackup", true},
      {b.downloads() / "velnor-backup-6.velnorbackup", true},
      {elsewhere / "velnor-backup-7.velnorbackup", false},
      {b.downloads() / "sub" / "velnor-backup-8.velnorbackup", false},
      {b.downloads() / "sub" / ".." / "velnor-backup-9.velnorbackup", false},
      {b.downloads() / "lock", false},
      {b.downloads() / "velnor-backup-10.velnorbackup.lock", false},
      {profile / "velnor.db-wal", false},
  };
  // Opens the profile first, so that its own clean-up is over and the direct calls below are the
  // ones being measured.
  ASSERT_TRUE(b.s.run());
  for (const auto& [claimed, removed] : claims) {
    plant(claimed, "");
    plant(profile / kExportClaimFileName, claimed.string());
    remove_unfinished_export(profile / "velnor.db", b.s.shell.fakes().folders);
    // A file that is to be removed must not exist and one that is to be kept must, so the two
    // values have to differ.
    EXPECT_NE(fs::exists(claimed), removed) << claimed;
    // The record goes in both cases, so one that names a foreign file is not looked at again at
    // the next open.
    EXPECT_FALSE(fs::exists(profile / kExportClaimFileName)) << claimed;
  }
}

TEST(BackupExport, AnExportsFileNamesAreItsOwnForm) {
  for (std::string_view name : {"velnor-backup-0.velnorbackup", "velnor-backup-1700000000.velnorbackup",
                                "velnor-backup-17 (1).velnorbackup", "velnor-backup-17 (12).velnorbackup"})
    EXPECT_TRUE(is_backup_file_name(name)) << name;
  // Digits are required and nothing else may stand in their place: a sign, a letter, an empty
  // bracket, a missing or extra blank, a further ending or a slash makes the name foreign.
  for (std::string_view name : {"velnor-backup-.velnorbackup", "velnor-backup-x.velnorbackup",
                                "velnor-backup-17 ().velnorbackup", "velnor-backup-17 (a).velnorbackup",
                                "velnor-backup-17(1).velnorbackup", "velnor-backup-17 (1) .velnorbackup",
                                "velnor-backup-17.velnorbackup.txt", "velnor-backup-17", ".velnorbackup", "",
                                "velnor-backup-+1.velnorbackup", "velnor-backup-17/..velnorbackup"})
    EXPECT_FALSE(is_backup_file_name(name)) << name;
  // Ties the two functions together: if the form of the names written changed without this check,
  // the clean-up would stop recognising its own files.
  EXPECT_TRUE(is_backup_file_name(backup_file_name(std::chrono::system_clock::now())));
}

TEST(BackupExport, FallsBackToHomeAndFailsWithoutAFolderOrAnOpenProfile) {
  {
    BackupShell b;
    ASSERT_TRUE(b.s.run());
    // With no Downloads folder known, the export goes to the home folder, which has to exist for
    // the file to be written.
    b.s.shell.fakes().folders.set(platform::FakeKnownFolders::Folder::Downloads, std::nullopt);
    fs::create_directories(b.s.shell.root() / "home");
    EXPECT_EQ(read_export(b.invoke("export_backup")).path.parent_path(), b.s.shell.root() / "home");
    b.s.shell.fakes().folders.set(platform::FakeKnownFolders::Folder::Home, std::nullopt);
    EXPECT_EQ(b.invoke("export_backup"), (ReplyOutcome{false, "unknown path"}));
  }
  {
    BackupShell b;
    // This file beside the database makes the profile come up locked. The shell still runs, and
    // the export is what fails.
    plant(b.profiles() / "default" / "velnor.db.rk", "{}");
    ASSERT_TRUE(b.s.run());
    EXPECT_EQ(b.invoke("export_backup"),
              (ReplyOutcome{false, "profile locked — recover with your recovery phrase first"}));
    // The refusal comes before a name is claimed, so no empty file is left behind.
    EXPECT_TRUE(testing::names_in(b.downloads()).empty());
  }
}

TEST(BackupRestore, AcceptsTheCodeInAnyGroupingAndStagesItForTheNextStart) {
  BackupShell b;
  ASSERT_TRUE(b.s.run());
  const Exported e = read_export(b.invoke("export_backup"));
  std::string upper = e.code;
  // toupper is undefined for negative values, so the character is converted to unsigned first.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string spaced = e.code;
  std::replace(spaced.begin(), spaced.end(), '-', ' ');
  std::string bare = e.code;
  bare.erase(std::remove(bare.begin(), bare.end(), '-'), bare.end());

  int restarts = 0;
  for (const std::string& code : {upper, spaced, bare, "  " + e.code + "\n"}) {
    SCOPED_TRACE(code);
    // Puts a cached snapshot in place again in each round, so that the check below shows this
    // restore dropping it, not an earlier one.
    b.s.state()->store_snapshot(ProfileSnapshot{});
    EXPECT_EQ(b.restore(e.path, code), (ReplyOutcome{true, "null"}));
    // One restart for each accepted code. The later rounds stage over the file left by the round
    // before and must succeed all the same.
    EXPECT_EQ(b.restarts(), ++restarts);
    EXPECT_FALSE(b.s.state()->cached_snapshot().has_value());
    EXPECT_EQ(slurp(b.s.data() / "active_profile"), "default");
    EXPECT_TRUE(fs::exists(b.profiles() / "default" / "velnor.db.restore"));
    EXPECT_TRUE(fs::exists(b.profiles() / "default" / "velnor.db")) << "the live database stays until the next start";
  }
}

TEST(BackupRestore, RefusesAWrongCodeOrFileWithOneText) {
  BackupShell b;
  ASSERT_TRUE(b.s.run());
  const Exported e = read_export(b.invoke("export_backup"));
  std::string bare = e.code;
  bare.erase(std::remove(bare.begin(), bare.end(), '-'), bare.end());
  const fs::path no_newline = b.downloads() / "flat.velnorbackup";
  plant(no_newline, R"({"ct":"AAAA","nonce":"AAAA","v":1})");
  std::string wrong = bare;
  // Changes the first digit to another valid one, so the code keeps its form and fails only
  // because it is the wrong key.
  wrong[0] = wrong[0] == '0' ? '1' : '0';

  struct Case {
    fs::path file;
    std::string code;
  };
  // Covers a code one digit short, one digit long, wrong and empty, then a file without the line
  // break after its header and a file that is not there. One shared text means the answer does not
  // tell whether the code or the file was at fault.
  for (const Case& c : std::vector<Case>{{e.path, bare.substr(0, 63)},
                                         {e.path, bare + "0"},
                                         {e.path, wrong},
                                         {e.path, ""},
                                         {no_newline, e.code},
                                         {b.downloads() / "missing.velnorbackup", e.code}}) {
    SCOPED_TRACE(c.file.string() + " " + c.code);
    EXPECT_EQ(b.restore(c.file, c.code), (ReplyOutcome{false, std::string(kBackupUnreadableError)}));
  }
  // A refused restore must leave no trace: no restart, no change of the active profile and nothing
  // staged.
  EXPECT_EQ(b.restarts(), 0);
  EXPECT_FALSE(fs::exists(b.s.data() / "active_profile"));
  EXPECT_FALSE(fs::exists(b.profiles() / "default" / "velnor.db.restore"));
  // A missing argument is a different matter from an unreadable backup and gets its own text,
  // which names the key.
  EXPECT_EQ(b.invoke("restore_from_backup", R"({"path":"x"})"),
            (ReplyOutcome{false, "command restore_from_backup missing required key code"}));
}

TEST(BackupRestore, ABackupGoesToTheProfileItNamesWhenThatIsAValidId) {
  struct Case {
    std::optional<std::string_view> stamp;
    std::string target;
  };
  // The stamp comes from inside the backup and is used as a folder name, so one that is no valid
  // id falls back to "default", as a missing one does.
  for (const Case& c : std::vector<Case>{{"alice-example-com", "alice-example-com"},
                                         {std::nullopt, "default"},
                                         {"../x", "default"},
                                         {"/tmp/elsewhere", "default"}}) {
    SCOPED_TRACE(c.target);
    BackupShell b;
    ASSERT_TRUE(b.s.run());
    TempDir other;
    std::string code;
    const fs::path file = foreign_backup(other, c.stamp, code);
    // Listed before the restore, so that the comparison below shows exactly what it added to the
    // data folder.
    const auto before = testing::names_in(b.s.data());
    EXPECT_EQ(b.restore(file, code), (ReplyOutcome{true, "null"}));
    EXPECT_EQ(b.restarts(), 1);
    EXPECT_EQ(slurp(b.s.data() / "active_profile"), c.target);
    EXPECT_TRUE(fs::exists(b.profiles() / c.target / "velnor.db.restore"));
    auto expected = before;
    if (std::find(expected.begin(), expected.end(), "active_profile") == expected.end()) expected.push_back("active_profile");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(testing::names_in(b.s.data()), expected) << "nothing is written beside the profiles folder";
    auto profiles = std::vector<std::string>{"default", c.target};
    // When the target is "default" the list holds it twice, side by side, and one is dropped.
    // Otherwise both profiles are expected.
    profiles.erase(std::unique(profiles.begin(), profiles.end()), profiles.end());
    std::sort(profiles.begin(), profiles.end());
    EXPECT_EQ(testing::names_in(b.profiles()), profiles);
    // This is where "../x" would have led from the profiles folder.
    EXPECT_FALSE(fs::exists(b.s.data() / "x"));
    // Joining a path with an absolute one gives the absolute one, so an unchecked stamp would have
    // led out of the data folder altogether.
    EXPECT_FALSE(fs::exists("/tmp/elsewhere"));
    // The parked key opens the staged snapshot at the next start.
    auto staged = native::finish_staged_restore(b.s.shell.app().state.get<ProfileServices>()->keys,
                                                b.profiles() / c.target, c.target);
    // The first check is that the call worked, the second that it found a staged restore and
    // finished it. For that, the restore must have left the backup's own key under the target
    // profile's name.
    ASSERT_TRUE(staged);
    EXPECT_TRUE(*staged);
  }
}

TEST(BackupPick, AnswersTheChosenPathOrNull) {
  BackupShell b;
  ASSERT_TRUE(b.s.run());
  auto& dialogs = b.s.shell.fakes().dialogs;
  // No answer has been queued, which stands for a dialog the user closed. That is a success with
  // null, not an error.
  EXPECT_EQ(b.invoke("pick_backup_file"), (ReplyOutcome{true, "null"}));
  dialogs.answer_next(fs::path("/home/u/velnor-backup-1.velnorbackup"));
  EXPECT_EQ(b.invoke("pick_backup_file"), (ReplyOutcome{true, "\"/home/u/velnor-backup-1.velnorbackup\""}));
  const auto shown = dialogs.shown();
  // The cancelled dialog is recorded too, so there are two entries, and the checks below look at
  // the first.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_TRUE(shown[0].title.empty());
  EXPECT_FALSE(shown[0].start_folder.has_value());
  ASSERT_EQ(shown[0].filters.size(), 1u);
  EXPECT_EQ(shown[0].filters[0].name, "Velnor backup");
  // The extension is given without its dot.
  EXPECT_EQ(shown[0].filters[0].extensions, std::vector<std::string>{"velnorbackup"});
}

}  // namespace
}  // namespace velnor::desktop
