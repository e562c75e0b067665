/*
 * Runs the profile commands by name against a shell with fake services and checks each reply
 * together with what it leaves behind on disk, in the secret store, in the cores and in the
 * restart count. What a test plants before run() decides the state the start finds: open, locked
 * behind a recovery phrase, or degraded. What it plants afterwards is seen by the next command.
 * Changes that cannot happen in place go through the files active_profile and
 * pending_profile_delete, followed by a restart. The fake lifecycle merely counts restarts, so the
 * tests read those files as the next start would find them.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "desktop/profile/profile_id.h"
#include "desktop/profile/profile_open.h"
#include "desktop/state/profile_services.h"
#include "desktop/tests/setup_test_support.h"
#include "native/sqlcipher/profile_db.h"

namespace velnor::desktop {
namespace {

namespace fs = std::filesystem;
using platform::ReplyOutcome;
using testing::plant;
using testing::SetupShell;
using testing::slurp;

using testing::kService;

// The override key keeps the key handling free of key derivation: no sidecar is sealed.
SetupOptions open_with_override(SetupShell& s, bool with_server = true) {
  // Call this before run(), since the options are handed over there. With with_server false the
  // profile still opens but no core starts, which keeps the tests about files and keys free of
  // one.
  auto o = s.options();
  o.keys.db_key = crypto::SecretString("dev-key");
  if (with_server) o.endpoints.ws = "wss://chat.example/ws";
  return o;
}

// The pointer is dereferenced unchecked, so the services must already be registered, which in
// these tests means after run(). The result is a reference into the app, so a change made through
// it is seen by the next command.
ProfileServices& services(SetupShell& s) { return *s.shell.app().state.get<ProfileServices>(); }

int restarts(SetupShell& s) { return s.shell.fakes().lifecycle.restarts(); }

TEST(ProfileId, FromEmail) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Sales.Desk+EU", "sales-desk-eu"},
      {"Caf\xC3\xA9@Mail.ES", "caf-mail-es"},
      {"!!", "default"},
      {"", "default"},
      {"Ann.Lee+Work", "ann-lee-work"},
      {"--Team 7--", "team-7"},
      {"\xC3\x89" "b\xC3\xA9.x", "b-x"},
      {"A.B", "a-b"},
      {"a-b", "a-b"},
      {"\xE2\x84\xAA" "elvin", "kelvin"},  // the Kelvin sign lower-cases to "k"
  };
  for (const auto& [email, id] : cases) EXPECT_EQ(profile_id_from_email(email), id) << email;
}

TEST(ProfileCommands, SelectSwitchesInPlaceToANewProfile) {
  SetupShell s;
  ASSERT_TRUE(s.run(open_with_override(s)));
  auto state = s.state();
  ASSERT_EQ(s.cores.count(), 1u);
  // The snapshot serves as a probe: selecting the account that is already active must keep it, and
  // a real switch must drop it so that the new profile does not show the old one's data.
  ProfileSnapshot cached;
  cached.device_id = "dev";
  state->store_snapshot(cached);

  // The active account, whatever its spelling: nothing happens.
  EXPECT_EQ(s.shell.invoke("select_profile", R"({"email": "DEFAULT"})"), (ReplyOutcome{true, "null"}));
  // "DEFAULT" derives to the id "default", which is active already, so the comparison is made on
  // derived ids and no second core is started.
  EXPECT_EQ(s.cores.count(), 1u);
  EXPECT_TRUE(state->cached_snapshot());

  EXPECT_EQ(s.shell.invoke("select_profile", R"({"email": "Ann@Example.org"})"), (ReplyOutcome{true, "null"}));
  EXPECT_EQ(state->active_profile_id(), "ann-example-org");
  EXPECT_FALSE(state->cached_snapshot());
  EXPECT_EQ(slurp(s.data() / "active_profile"), "ann-example-org");
  EXPECT_EQ(state->recovery_key_path(), s.data() / "profiles" / "ann-example-org" / "velnor.db.rk");
  // The switch happens inside the running program: a second core is started and the first one
  // ends, with no restart needed.
  ASSERT_EQ(s.cores.count(), 2u);
  EXPECT_TRUE(s.cores.ended(0)) << "the old core lost the shell's sender";
  auto db = state->core_handle();
  ASSERT_TRUE(db);
  // The pointers are compared, not the contents: the new core and the shell must share one open
  // database handle.
  EXPECT_EQ(s.cores.at(1).input.db.get(), db->get());
  EXPECT_EQ(s.cores.at(1).input.ws_url, "wss://chat.example/ws");
  // The id is also recorded inside the new database, so the file itself says which profile it
  // belongs to.
  EXPECT_EQ(native::read_profile_id(**db).value(), "ann-example-org");
  EXPECT_FALSE(state->recovery_state());

  // Switching deleted nothing; both are listed, sorted, the new one active.
  const auto listed = s.shell.invoke("list_local_profiles");
  ASSERT_TRUE(listed.ok) << listed.body;
  EXPECT_NE(listed.body.find(R"({"id":"ann-example-org","sizeBytes":)"), std::string::npos) << listed.body;
  // The line before has shown that the first id is present, so this comparison of positions tests
  // the sort order.
  EXPECT_LT(listed.body.find("ann-example-org"), listed.body.find("default"));
  // The searched text spans the end of one entry and the start of the next, which ties the active
  // flag to the new profile and puts default directly after it. The sizes are left out because
  // they depend on the database files.
  EXPECT_NE(listed.body.find(R"("active":true},{"id":"default")"), std::string::npos) << listed.body;
}

TEST(ProfileCommands, SelectRefusals) {
  {
    // Without a server the snapshot is already gone when the command fails.
    SetupShell s;
    ASSERT_TRUE(s.run(open_with_override(s, false)));
    s.state()->store_snapshot(ProfileSnapshot{});
    EXPECT_EQ(s.shell.invoke("select_profile", R"({"email": "b@x"})"),
              (ReplyOutcome{false, "no server configured — set your server URL first"}));
    // The snapshot is cleared before the server address is looked up, so even a refused switch
    // costs the cached data, while the active id stays as it was.
    EXPECT_FALSE(s.state()->cached_snapshot());
    EXPECT_EQ(s.state()->active_profile_id(), "default");
    EXPECT_FALSE(s.shell.invoke("select_profile", "{}").ok);
  }
  {
    // No thread for the new core: the profile that was active stays so, now and at the next start.
    SetupShell s;
    ASSERT_TRUE(s.run(open_with_override(s)));
    // This comes after run(), so the first core has its thread and just the one for the switch is
    // refused.
    s.cores.refuse_threads();
    EXPECT_EQ(s.shell.invoke("select_profile", R"({"email": "b@x"})"), (ReplyOutcome{false, "failed to spawn thread"}));
    EXPECT_EQ(s.state()->active_profile_id(), "default");
    // The marker on disk must agree with the state in memory. If it already named b-x, the next
    // start would open a profile that the user was told could not be selected.
    EXPECT_EQ(slurp(s.data() / "active_profile"), "default");
    // The old core may be let go only once the new one runs, otherwise a failed switch would leave
    // the window without a core.
    EXPECT_FALSE(s.cores.ended(0));
  }
}

TEST(ProfileCommands, SelectingALockedProfileRestartsIntoIt) {
  SetupShell s;
  // A sidecar with no stored key makes a profile locked, and its presence is enough here, so the
  // content can be a bare {}. Both profiles are planted this way, the active one and the one to be
  // selected.
  plant(s.data() / "profiles" / "default" / "velnor.db.rk", "{}");
  plant(s.data() / "profiles" / "b-x" / "velnor.db.rk", "{}");
  // The plain options are used because the override key would open the profile and the locked
  // state would not arise.
  auto o = s.options();
  o.endpoints.ws = "wss://chat.example/ws";
  ASSERT_TRUE(s.run(std::move(o)));
  ASSERT_TRUE(s.state()->recovery_state());
  EXPECT_EQ(s.shell.invoke("select_profile", R"({"email": "B@X"})").ok, true);
  EXPECT_EQ(restarts(s), 1);
  // The choice must be on disk for the restart to land in b-x, since nothing in memory outlives
  // the process.
  EXPECT_EQ(slurp(s.data() / "active_profile"), "b-x");
  EXPECT_EQ(s.cores.count(), 0u);
}

TEST(ProfileCommands, ListSkipsFilesAndLinks) {
  SetupShell s;
  ASSERT_TRUE(s.run(open_with_override(s, false)));
  // The size covers the whole tree: 5 bytes here and 3 in the subfolder below make the 8 expected
  // for work.
  plant(s.data() / "profiles" / "work" / "velnor.db", "12345");
  plant(s.data() / "profiles" / "work" / "sub" / "x", "123");
  fs::create_directories(s.data() / "profiles" / "empty");
  plant(s.data() / "profiles" / "stray-file", "x");
  fs::create_directory_symlink(s.data() / "profiles" / "work", s.data() / "profiles" / "link");
  // A link inside a profile is counted but not entered. Following it would add the 3 bytes of the
  // file in sub to the size of empty.
  fs::create_directory_symlink(s.data() / "profiles" / "work" / "sub", s.data() / "profiles" / "empty" / "in");
  const auto listed = s.shell.invoke("list_local_profiles");
  ASSERT_TRUE(listed.ok);
  // The size of a symbolic link is the length of the path it holds, which varies with the
  // temporary folder, so it is read back instead of written as a number.
  const std::uint64_t link_size = fs::read_symlink(s.data() / "profiles" / "empty" / "in").native().size();
  // A match at position 0 means that the list begins with default. The doubled braces are the
  // format library's way of writing one brace.
  EXPECT_EQ(listed.body.rfind(fmt::format(R"([{{"id":"default","sizeBytes":)"), 0), 0u) << listed.body;
  EXPECT_NE(listed.body.find(fmt::format(R"({{"id":"empty","sizeBytes":{},"active":false}})", link_size)),
            std::string::npos)
      << listed.body;
  // The closing bracket in the searched text shows that work is the last entry, so neither the
  // file nor the link to a folder was listed after it.
  EXPECT_NE(listed.body.find(R"({"id":"work","sizeBytes":8,"active":false}])"), std::string::npos) << listed.body;
  EXPECT_EQ(listed.body.find("stray-file"), std::string::npos);
  EXPECT_EQ(listed.body.find("\"link\""), std::string::npos);

  // Without a profiles folder the answer is an empty list and not an error.
  fs::remove_all(s.data() / "profiles");
  EXPECT_EQ(s.shell.invoke("list_local_profiles"), (ReplyOutcome{true, "[]"}));
}

TEST(ProfileCommands, DeleteChecksEveryIdFirst) {
  SetupShell s;
  ASSERT_TRUE(s.run(open_with_override(s, false)));
  plant(s.data() / "profiles" / "ok" / "velnor.db", "x");
  // The valid id stands first in every list, so a command that checked and deleted one id at a
  // time would have removed its folder before it met the bad one.
  for (const auto& [args, bad] : {std::pair{R"({"ids": ["ok", "Bad"]})", "Bad"}, std::pair{R"({"ids": ["ok", ""]})", ""},
                                  std::pair{R"({"ids": ["ok", "../default"]})", "../default"}}) {
    EXPECT_EQ(s.shell.invoke("delete_local_profiles", args),
              (ReplyOutcome{false, fmt::format("invalid profile id '{}'", bad)}));
  }
  EXPECT_TRUE(fs::exists(s.data() / "profiles" / "ok" / "velnor.db"));
  EXPECT_EQ(s.shell.invoke("delete_local_profiles", R"({"ids": []})"), (ReplyOutcome{true, "[]"}));

  // An id without a folder only loses its key; a key the store will not give up is a warning.
  s.shell.fakes().secrets.put(kService, "db-key-gone", "k");
  EXPECT_EQ(s.shell.invoke("delete_local_profiles", R"({"ids": ["gone"]})"), (ReplyOutcome{true, "[]"}));
  EXPECT_FALSE(s.shell.fakes().secrets.get(kService, "db-key-gone"));
  // The fault is set after the deletion of "gone", which needed a working store. From here on,
  // removing a key fails while removing folders still works.
  s.shell.fakes().secrets.set_faults({.remove = platform::SecretError{platform::SecretError::Kind::Other, "no"}});
  const auto warned = s.shell.invoke("delete_local_profiles", R"({"ids": ["ok"]})");
  ASSERT_TRUE(warned.ok);
  // The warning is compared by its beginning, since the store's own error text follows it.
  EXPECT_EQ(warned.body.rfind(R"(["profile 'ok' deleted, but its keychain DB key wasn't removed: )", 0), 0u)
      << warned.body;
  EXPECT_FALSE(fs::exists(s.data() / "profiles" / "ok"));
  // None of the deleted profiles was the active one, so the program keeps running.
  EXPECT_EQ(restarts(s), 0);
}

TEST(ProfileCommands, DeletingTheActiveProfileGoesThroughTheMarkerAndARestart) {
  SetupShell s;
  ASSERT_TRUE(s.run(open_with_override(s, false)));
  plant(s.data() / "profiles" / "other" / "velnor.db", "x");
  // The file is planted so that its removal can be observed below.
  plant(s.data() / "active_profile", "default");
  EXPECT_TRUE(s.shell.invoke("delete_local_profiles", R"({"ids": ["default", "other"]})").ok);
  // The active profile comes first in the list, yet the other one is deleted at once. Only the
  // profile whose database is open has to wait.
  EXPECT_FALSE(fs::exists(s.data() / "profiles" / "other"));
  EXPECT_TRUE(fs::exists(s.data() / "profiles" / "default" / "velnor.db")) << "deleted at the next start";
  EXPECT_EQ(slurp(s.data() / "pending_profile_delete"), "default");
  // With active_profile gone, the next start does not go back to the profile that it is about to
  // delete.
  EXPECT_FALSE(fs::exists(s.data() / "active_profile"));
  EXPECT_EQ(restarts(s), 1);
}

TEST(ProfileCommands, DeleteStopsAtAFolderThatCannotBeRemoved) {
  SetupShell s;
  ASSERT_TRUE(s.run(open_with_override(s, false)));
  plant(s.data() / "elsewhere" / "keep", "x");
  // The profile folder is a link to a folder outside profiles. Following it during deletion would
  // remove the file planted there.
  fs::create_directory_symlink(s.data() / "elsewhere", s.data() / "profiles" / "first");
  plant(s.data() / "profiles" / "second" / "velnor.db", "x");
  EXPECT_EQ(s.shell.invoke("delete_local_profiles", R"({"ids": ["first", "second"]})"),
            (ReplyOutcome{false, "couldn't delete profile 'first': the profile folder is a symbolic link, which is never "
                                 "followed"}));
  EXPECT_TRUE(fs::exists(s.data() / "elsewhere" / "keep"));
  // Ids are handled in the order given, and the first failure ends the command, so the ids after
  // it stay untouched.
  EXPECT_TRUE(fs::exists(s.data() / "profiles" / "second" / "velnor.db"));
}

TEST(ProfileCommands, ResetMarksTheActiveProfileAndRestarts) {
  SetupShell s;
  plant(s.data() / "profiles" / "default" / "velnor.db.rk", "{}");
  // The run uses no override key, so the sidecar alone puts the profile into the recovery state,
  // from which the reset is offered.
  ASSERT_TRUE(s.run());
  plant(s.data() / "active_profile", "default");
  EXPECT_TRUE(s.shell.invoke("reset_recovery_profile").ok);
  EXPECT_EQ(slurp(s.data() / "pending_profile_delete"), "default");
  EXPECT_FALSE(fs::exists(s.data() / "active_profile"));
  EXPECT_EQ(restarts(s), 1);
}

TEST(ProfileCommands, RecoverWithThePhraseRestarts) {
  SetupShell s;
  const fs::path sidecar = s.data() / "profiles" / "default" / "velnor.db.rk";
  // The sidecar is written before the start has made any folder, so its parent must be created
  // here.
  fs::create_directories(sidecar.parent_path());
  // The call seals the database key into the sidecar and returns the phrase that unseals it. The
  // phrase exists nowhere else, so the test has to keep it for the command below.
  auto phrase = native::write_recovery_sidecar("the-db-key", sidecar);
  ASSERT_TRUE(phrase);
  ASSERT_TRUE(s.run());
  ASSERT_EQ(s.shell.invoke("recovery_state"), (ReplyOutcome{true, "true"}));

  // A sidecar that cannot be read answers the store's text; nothing restarts, the state stays.
  const auto refused = s.shell.invoke("recover_profile", R"({"phrase": "abandon abandon"})");
  EXPECT_FALSE(refused.ok);
  // The error text must not repeat the phrase that was typed, since error texts may be shown or
  // logged.
  EXPECT_EQ(refused.body.find("abandon"), std::string::npos) << refused.body;
  EXPECT_EQ(restarts(s), 0);
  EXPECT_TRUE(s.state()->recovery_state());

  EXPECT_TRUE(s.shell.invoke("recover_profile", fmt::format(R"({{"phrase": "{}"}})", std::string_view(*phrase))).ok);
  EXPECT_EQ(restarts(s), 1);
  // The command's lasting effect is the key stored under "db-key-" and the profile id, where the
  // restarted program finds it and opens the profile without the phrase.
  EXPECT_EQ(s.shell.fakes().secrets.get(kService, "db-key-default"), "the-db-key");
}

// A stored key that does not open the database (the key store holds another one): the window is told
// that the phrase opens the profile, the phrase's key replaces the wrong one, and the recovery variable
// does the same at the start.
TEST(ProfileCommands, TheRecoveryPhraseOpensAProfileWhoseStoredKeyIsWrong) {
  SetupShell s;
  const fs::path db = s.data() / "profiles" / "default" / "velnor.db";
  fs::create_directories(db.parent_path());
  // Opening a path that does not exist yet creates the database with this key, so the wrong key
  // stored below cannot open it.
  ASSERT_TRUE(native::open_profile_db(db, "right-key"));
  auto phrase = native::write_recovery_sidecar("right-key", db.parent_path() / "velnor.db.rk");
  ASSERT_TRUE(phrase);
  auto& store = s.shell.fakes().secrets;
  store.put(kService, "db-key-default", "wrong-key");
  // The start itself succeeds although the profile does not open. The failure is kept as a reason
  // in the state, so that the window can show it and offer a way out.
  ASSERT_TRUE(s.run());
  const auto reason = s.state()->profile_degraded();
  ASSERT_TRUE(reason);
  EXPECT_EQ(s.shell.invoke("profile_state"),
            (ReplyOutcome{true, R"({"state":"degraded","profileId":"default","error":)" + json::to_text(*reason) +
                                    R"(,"recoverable":true})"}));

  // The phrase of a sidecar whose key does not open the database either stores nothing.
  const fs::path elsewhere = s.shell.root() / "elsewhere.rk";
  auto other_phrase = native::write_recovery_sidecar("another-key", elsewhere);
  ASSERT_TRUE(other_phrase);
  // The matching sidecar is put aside, because the next line replaces it with one whose phrase is
  // valid but whose key belongs to no database here.
  fs::copy_file(db.parent_path() / "velnor.db.rk", s.shell.root() / "kept.rk");
  fs::copy_file(elsewhere, db.parent_path() / "velnor.db.rk", fs::copy_options::overwrite_existing);
  EXPECT_EQ(s.shell.invoke("recover_profile", fmt::format(R"({{"phrase": "{}"}})", std::string_view(*other_phrase))),
            (ReplyOutcome{false, "storage error: " + std::string(kRecoveredKeyDoesNotFit)}));
  // The recovered key is tried on the database before it is stored. Storing it first would replace
  // one wrong key with another and still report a failure.
  EXPECT_EQ(store.get(kService, "db-key-default"), "wrong-key");
  fs::copy_file(s.shell.root() / "kept.rk", db.parent_path() / "velnor.db.rk", fs::copy_options::overwrite_existing);

  EXPECT_TRUE(s.shell.invoke("recover_profile", fmt::format(R"({{"phrase": "{}"}})", std::string_view(*phrase))).ok);
  EXPECT_EQ(restarts(s), 1);
  EXPECT_EQ(store.get(kService, "db-key-default"), "right-key");

  // At the start, with the phrase in VELNOR_RECOVERY_CODE.
  SetupShell again;
  // The copy below creates the folder "default" but not its parent, so the parent has to exist
  // first.
  fs::create_directories(again.data() / "profiles");
  fs::copy(db.parent_path(), again.data() / "profiles" / "default");
  // The second shell has a store of its own, so the wrong key must be planted again for the start
  // to have something to repair.
  again.shell.fakes().secrets.put(kService, "db-key-default", "wrong-key");
  auto o = again.options();
  o.keys.recovery_code = *phrase;
  ASSERT_TRUE(again.run(std::move(o)));
  ASSERT_TRUE(again.state()->core_handle()) << again.state()->core_handle().error();
  EXPECT_EQ(again.state()->db_key_text(), "right-key");
  // The start also writes the recovered key back, so later starts no longer need the variable.
  EXPECT_EQ(again.shell.fakes().secrets.get(kService, "db-key-default"), "right-key");
}

TEST(ProfileCommands, RetryOpensADegradedProfile) {
  SetupShell s;
  const fs::path db = s.data() / "profiles" / "default" / "velnor.db";
  fs::create_directories(db.parent_path());
  // The database is created with the key that the last part of the test supplies, so the override
  // below is what makes the first open fail.
  ASSERT_TRUE(native::open_profile_db(db, "right-key"));
  auto o = open_with_override(s, false);
  o.keys.db_key = crypto::SecretString("wrong-key");
  ASSERT_TRUE(s.run(std::move(o)));
  auto state = s.state();
  const auto first = state->profile_degraded();
  ASSERT_TRUE(first);
  EXPECT_EQ(s.shell.invoke("profile_degraded"), (ReplyOutcome{true, json::to_text(*first)}));

  // Still the wrong key: false, and the newest text is kept.
  state->profile.with([](ProfilePart& p) { p.open_error = "older text"; });
  EXPECT_EQ(s.shell.invoke("retry_profile_open"), (ReplyOutcome{true, "false"}));
  // The text set by hand is gone and the first one is back, which proves that the retry really
  // tried to open the database and did not just answer from the stored state.
  EXPECT_EQ(state->profile_degraded(), first);

  // The right key, no server: the profile opens, no core starts.
  services(s).keys.env.db_key = crypto::SecretString("right-key");
  EXPECT_EQ(s.shell.invoke("retry_profile_open"), (ReplyOutcome{true, "true"}));
  EXPECT_EQ(s.shell.invoke("profile_degraded"), (ReplyOutcome{true, "null"}));
  ASSERT_TRUE(state->core_handle());
  EXPECT_EQ(state->db_key_text(), "right-key");
  EXPECT_EQ(s.cores.count(), 0u);
  // Open now: a retry changes nothing.
  const auto handle = state->core_handle()->get();
  EXPECT_EQ(s.shell.invoke("retry_profile_open"), (ReplyOutcome{true, "true"}));
  // The same pointer as before means that the database was not opened a second time, which would
  // leave earlier holders on another handle.
  EXPECT_EQ(state->core_handle()->get(), handle);
}

TEST(ProfileCommands, RetryStartsACoreWhenAServerIsKnown) {
  SetupShell s;
  // A plain file in the place of the profiles folder makes the profile fail to open for a reason
  // that has nothing to do with its key.
  plant(s.data() / "profiles", "a file where the folder goes");
  ASSERT_TRUE(s.run(open_with_override(s)));
  auto state = s.state();
  ASSERT_TRUE(state->profile_degraded());
  fs::remove(s.data() / "profiles");
  fs::create_directories(s.data() / "profiles" / "default");
  EXPECT_EQ(s.shell.invoke("retry_profile_open"), (ReplyOutcome{true, "true"}));
  // The count includes the start, so the degraded start made no core and this one comes from the
  // retry.
  ASSERT_EQ(s.cores.count(), 1u);
  // The core works on the very handle that the state holds, as it does after a switch.
  EXPECT_EQ(s.cores.at(0).input.db.get(), state->core_handle().value().get());
  EXPECT_TRUE(state->core_sender());
}

TEST(ProfileCommands, RecoveryCodeAndRevoke) {
  SetupShell s;
  ASSERT_TRUE(s.run(open_with_override(s, false)));
  s.state()->recovery.set(crypto::SecretString("alpha beta"));
  EXPECT_EQ(s.shell.invoke("take_recovery_code"), (ReplyOutcome{true, "\"alpha beta\""}));
  // Taking the code also clears it, so a second request gets null and the phrase cannot be shown
  // twice.
  EXPECT_EQ(s.shell.invoke("take_recovery_code"), (ReplyOutcome{true, "null"}));

  const fs::path sidecar = s.state()->recovery_key_path();
  plant(sidecar, "{}");
  EXPECT_EQ(s.shell.invoke("revoke_recovery_key"), (ReplyOutcome{true, "null"}));
  EXPECT_FALSE(fs::exists(sidecar));
  // Revoking a key that is already gone succeeds, so repeating the command does no harm.
  EXPECT_EQ(s.shell.invoke("revoke_recovery_key"), (ReplyOutcome{true, "null"}));
  plant(sidecar / "inside", "x");  // a folder that cannot be removed as a file
  const auto refused = s.shell.invoke("revoke_recovery_key");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.body.rfind("storage error: cannot revoke recovery sidecar: ", 0), 0u) << refused.body;
}

}  // namespace
}  // namespace velnor::desktop
