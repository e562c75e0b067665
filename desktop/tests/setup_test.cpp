/*
 * Runs the desktop start-up against fakes for the keyring, folders, windows, tray and core, then
 * checks what it left behind. Files, keys and faults are planted before the run, because setup
 * reads them then. The data folder gives a profile id, the id leads to a key and a database, and a
 * known websocket address leads to a core on that database. A locked or degraded profile still
 * lets setup succeed, while a failing tray, window, core thread or restore makes it return an
 * error.
 */
#include <gtest/gtest.h>

#include "desktop/files/saved_downloads.h"
#include "desktop/profile/profile_files.h"
#include "desktop/state/profile_services.h"
#include "desktop/sync/sync_state.h"
#include "desktop/tests/setup_test_support.h"
#include "desktop/update/pending_update.h"
#include "native/sqlcipher/profile_db.h"

namespace velnor::desktop {
namespace {

namespace fs = std::filesystem;
using testing::plant;
using testing::SetupShell;

using testing::kService;
using platform::ReplyOutcome;

// The profile opens fully without a server; what is absent is the core, and core_sender() says
// why. The address getters still answer with localhost values while server_config() stays empty,
// so callers can tell a default from a configured server.
TEST(Setup, NormalOutcomeWithoutAServerStartsNoCore) {
  SetupShell s;
  s.shell.fakes().secrets.put(kService, "db-key-default", "stored-key");
  auto o = s.options();
  o.updater = {};
  ASSERT_TRUE(s.run(std::move(o)));
  auto state = s.state();
  ASSERT_TRUE(state);
  EXPECT_TRUE(state->core_handle());
  EXPECT_EQ(state->core_sender().error(), "no server configured — set your server URL first");
  EXPECT_EQ(state->server_config(), std::nullopt);
  EXPECT_EQ(state->kc_url_value(), "http://localhost:8081");
  EXPECT_EQ(state->http_url_value(), "http://localhost:8080");
  EXPECT_EQ(state->active_profile_id(), "default");
  EXPECT_EQ(state->db_key_text(), "stored-key");
  EXPECT_EQ(state->recovery_key_path(), s.data() / "profiles" / "default" / "velnor.db.rk");
  EXPECT_EQ(s.cores.count(), 0u);
  EXPECT_TRUE(fs::exists(s.data() / "profiles" / "default" / "velnor.db"));
  // The database carries the id of its profile, written when it was opened.
  auto stamped = native::read_profile_id(*state->core_handle().value());
  ASSERT_TRUE(stamped);
  EXPECT_EQ(*stamped, "default");

  // The window, the tray and every state are in place; an unconfigured updater only says so.
  EXPECT_TRUE(s.main_visible());
  EXPECT_TRUE(s.shell.fakes().tray.icon("main"));
  const auto& st = s.shell.app().state;
  EXPECT_TRUE(st.get<PendingUpdate>());
  EXPECT_TRUE(st.get<SavedDownloads>());
  EXPECT_TRUE(st.get<SyncState>());
  EXPECT_TRUE(st.get<ProfileServices>());
  EXPECT_EQ(s.lines.snapshot(),
            std::vector<std::string>{"updater not configured (no release endpoint or verification key): updates are off"});
}

TEST(Setup, NormalOutcomeWithAServerStartsTheCoreOnTheOpenDatabase) {
  SetupShell s;
  auto o = s.options();
  o.endpoints.ws = "wss://chat.example/ws";
  ASSERT_TRUE(s.run(std::move(o)));
  auto state = s.state();
  ASSERT_EQ(s.cores.count(), 1u);
  auto& started = s.cores.at(0);
  EXPECT_EQ(started.input.ws_url, "wss://chat.example/ws");
  EXPECT_EQ(started.input.version, s.shell.app().info.version);
  // The pointers are compared, not the contents: the core must work on the very handle the shell
  // holds, not on a second connection to the same file.
  EXPECT_EQ(started.input.db.get(), state->core_handle().value().get());
  EXPECT_TRUE(state->core_sender());
  EXPECT_EQ(state->server_config(), (ServerConfig{"https://chat.example", "wss://chat.example/ws", "http://localhost:8081"}));
  // A new profile: a key was made, and its recovery phrase waits to be shown once.
  EXPECT_TRUE(s.shell.fakes().secrets.get(kService, "db-key-default"));
  EXPECT_TRUE(state->take_recovery_code());
  EXPECT_TRUE(fs::exists(s.data() / "profiles" / "default" / "velnor.db.rk"));
  EXPECT_TRUE(s.lines.snapshot().empty());
  // The signal that went to the core is the one kept for the event forwarder.
  state->server.with([](ServerPart& p) { ASSERT_TRUE(p.core_event_signal); p.core_event_signal->notify(); });
  // A zero wait succeeds just when the notification has already arrived, so this proves that both
  // ends share one signal without making the test sleep.
  EXPECT_TRUE(started.input.signal.wait_for(std::chrono::milliseconds(0)));
}

// A recovery sidecar with no key in the store means that the profile existed before and its key is
// gone. Setup must then wait for the recovery phrase and create no database. The sidecar's content
// plays no part in this decision: "{}" is enough.
TEST(Setup, MissingKeyWithASidecarIsLocked) {
  SetupShell s;
  plant(s.data() / "profiles" / "default" / "velnor.db.rk", "{}");
  auto o = s.options();
  o.endpoints.ws = "wss://chat.example/ws";
  ASSERT_TRUE(s.run(std::move(o)));
  auto state = s.state();
  EXPECT_TRUE(state->recovery_state());
  EXPECT_EQ(state->core_handle().error(), "profile locked — recover with your recovery phrase first");
  EXPECT_EQ(state->core_sender().error(), "no server configured — set your server URL first");
  EXPECT_EQ(s.cores.count(), 0u);
  EXPECT_FALSE(fs::exists(s.data() / "profiles" / "default" / "velnor.db"));
  EXPECT_TRUE(s.lines.snapshot().empty());
}

// The database is first made with another key, so the stored one is present but doesn't fit.
// Without a sidecar there is nothing to recover with, so the profile is degraded and not locked.
TEST(Setup, ADatabaseTheKeyDoesNotOpenIsDegraded) {
  SetupShell s;
  const fs::path db = s.data() / "profiles" / "default" / "velnor.db";
  fs::create_directories(db.parent_path());
  ASSERT_TRUE(native::open_profile_db(db, "right-key"));
  s.shell.fakes().secrets.put(kService, "db-key-default", "wrong-key");
  auto o = s.options();
  o.endpoints.ws = "wss://chat.example/ws";
  ASSERT_TRUE(s.run(std::move(o)));
  auto state = s.state();
  auto err = state->profile_degraded();
  ASSERT_TRUE(err);
  EXPECT_EQ(state->core_handle().error(), *err);
  // The key that failed isn't kept in the state, and the log line checked below must not contain
  // it either.
  EXPECT_TRUE(state->db_key_text().empty());
  EXPECT_FALSE(state->recovery_state());
  EXPECT_EQ(s.cores.count(), 0u);
  EXPECT_EQ(s.lines.snapshot(),
            std::vector<std::string>{"profile 'default' didn't open — starting degraded, will retry once the webview is "
                                     "foregrounded: " + *err});
  EXPECT_EQ(s.lines.snapshot()[0].find("wrong-key"), std::string::npos);
}

// Two programs, each with a data folder of its own, on one keyring: a data folder other than the default
// one takes none of the default one's keys, and deleting its profile deletes none of them.
TEST(Setup, ADataFolderBesideTheDefaultOneKeepsItsKeysApart) {
  // The keyring already has a key under the plain name. The shell then runs on another folder
  // whose profile is also called "default", so a clash of names would show as the wrong key being
  // taken.
  SetupShell s;
  const fs::path other = s.shell.root() / "elsewhere" / "chat.velnor.desktop";
  s.shell.fakes().folders.set(platform::FakeKnownFolders::Folder::AppData, other);
  auto& store = s.shell.fakes().secrets;
  store.put(kService, "db-key-default", "the-default-folders-key");
  ASSERT_TRUE(s.run());
  auto state = s.state();
  ASSERT_TRUE(state->core_handle()) << state->core_handle().error();
  EXPECT_NE(state->db_key_text(), "the-default-folders-key");
  EXPECT_TRUE(state->take_recovery_code()) << "a new profile, with a key and a phrase of its own";
  // One entry per data folder: the planted key and the new profile's own. After the deletion below
  // just the planted one is left.
  EXPECT_EQ(store.size(), 2u);
  ASSERT_TRUE(delete_profile_data(s.shell.app().state.get<ProfileServices>()->keys, other, "default"));
  EXPECT_EQ(store.get(kService, "db-key-default"), "the-default-folders-key");
  EXPECT_EQ(store.size(), 1u);
}

// The credential store is reached off the main thread: setup returns while the store keeps the key, the
// profile is "opening" meanwhile, and it opens once the store answers.
TEST(Setup, AStoreThatKeepsTheKeyWaitingLeavesTheProfileOpening) {
  SetupShell s;
  auto& store = s.shell.fakes().secrets;
  store.put(kService, "db-key-default", "stored-key");
  // The sidecar makes setup ask the store whether the profile is locked, so even that first
  // question meets the held store.
  plant(s.data() / "profiles" / "default" / "velnor.db.rk", "{}");
  store.hold_calls();
  auto o = s.options();
  o.endpoints.ws = "wss://chat.example/ws";
  // setup() has to return while store calls are still blocked. If it waited for the key on this
  // thread, the test would hang here, since release_calls() comes further down.
  ASSERT_TRUE(setup(s.shell.app(), std::move(o)));
  EXPECT_TRUE(s.main_visible());
  EXPECT_TRUE(s.shell.fakes().tray.icon("main"));
  auto state = s.state();
  ASSERT_TRUE(state);
  EXPECT_EQ(s.shell.invoke("profile_state"),
            (ReplyOutcome{true, R"({"state":"opening","profileId":"default","error":null,"recoverable":false})"}));
  // Opening is a state of its own and not a failure, so the degraded query answers null.
  EXPECT_EQ(s.shell.invoke("profile_degraded"), (ReplyOutcome{true, "null"}));
  EXPECT_EQ(state->core_handle().error(), kProfileOpeningError);
  EXPECT_EQ(state->core_sender().error(), kProfileOpeningError);
  // Commands that would change the profile or the server are refused while the opening runs,
  // because it has already taken its inputs. Their error is the same text that the getters give.
  for (const auto& [command, args] : std::vector<std::pair<std::string, std::string>>{
           {"select_profile", R"({"email": "b@x"})"},
           {"retry_profile_open", "{}"},
           {"set_server_config", R"({"config": {"serverUrl": "https://b.example", "wsUrl": "wss://b.example/ws",
                                                "kcUrl": "https://id.b.example"}})"}}) {
    EXPECT_EQ(s.shell.invoke(command, args), (ReplyOutcome{false, std::string(kProfileOpeningError)})) << command;
  }
  EXPECT_FALSE(fs::exists(s.data() / "server.json")) << "nothing saved that the opening would not use";

  store.release_calls();
  // Joined after the release: the opening thread can't finish while its store call is held.
  s.shell.app().state.get<ProfileStart>()->join();
  EXPECT_EQ(s.shell.invoke("profile_state"),
            (ReplyOutcome{true, R"({"state":"open","profileId":"default","error":null,"recoverable":false})"}));
  EXPECT_EQ(state->db_key_text(), "stored-key");
  ASSERT_EQ(s.cores.count(), 1u);
  EXPECT_TRUE(state->core_sender());
}

// A store that cannot be reached (here found so by the locked-profile probe) degrades the profile with its
// reason and says what to do.
TEST(Setup, AnUnreachableStoreDegradesWithItsReasonAndAdvice) {
  // The fault hits the opening of the store, before any key is looked up. That must not be taken
  // for a missing key, which together with the sidecar would mean a locked profile.
  SetupShell s;
  auto& store = s.shell.fakes().secrets;
  plant(s.data() / "profiles" / "default" / "velnor.db.rk", "{}");
  store.set_faults({.open = platform::SecretError::unavailable("the Secret Service did not answer within 10 seconds")});
  ASSERT_TRUE(s.run());
  const std::string reason =
      "storage error: keychain unavailable: the Secret Service did not answer within 10 seconds";
  EXPECT_EQ(s.state()->profile_degraded(), reason);
  // The reason is pasted into the JSON unescaped, which works because it has no quotes or
  // backslashes.
  EXPECT_EQ(s.shell.invoke("profile_state"),
            (ReplyOutcome{true, R"({"state":"degraded","profileId":"default","error":")" + reason + R"(","recoverable":false})"}));
  // The advice on the keychain is a separate line after the reason, in that order.
  EXPECT_EQ(s.lines.snapshot(),
            (std::vector<std::string>{
                "profile 'default' didn't open — starting degraded, will retry once the webview is foregrounded: " +
                    reason,
                std::string(kKeychainAdviceLine)}));
}

TEST(Setup, AProfileFolderThatCannotBeMadeIsDegraded) {
  SetupShell s;
  // A plain file with the folder's name makes the creation fail on any platform, with no need to
  // change permissions.
  plant(s.data() / "profiles", "a file where the folder goes");
  ASSERT_TRUE(s.run());
  auto err = s.state()->profile_degraded();
  ASSERT_TRUE(err);
  // Just the start is compared, since the rest is the system's own wording.
  EXPECT_EQ(err->rfind("couldn't create the profile directory: ", 0), 0u) << *err;
}

// Hiding takes two conditions: tray mode, which is also the default without a startup.json, and
// the exact argument "--autostart". A different case or an added "=1" doesn't match, and the
// window then shows.
TEST(Setup, TheWindowIsHiddenOnlyForAnAutostartIntoTheTray) {
  struct Case {
    std::optional<std::string_view> mode;
    std::vector<std::string> extra;
    bool visible;
  };
  const Case cases[] = {
      {std::nullopt, {}, true},
      {std::nullopt, {"--autostart"}, false},
      {"tray", {"--autostart"}, false},
      {"tray", {}, true},
      {"window", {"--autostart"}, true},
      {std::nullopt, {"--autostart=1"}, true},
      {std::nullopt, {"--Autostart"}, true},
  };
  for (const auto& c : cases) {
    SetupShell s;
    // A locked profile opens no database: the window is all this case is about.
    plant(s.data() / "profiles" / "default" / "velnor.db.rk", "{}");
    if (c.mode) plant(s.data() / "startup.json", "{\"mode\": \"" + std::string(*c.mode) + "\"}");
    auto o = s.options();
    o.args.insert(o.args.end(), c.extra.begin(), c.extra.end());
    ASSERT_TRUE(s.run(std::move(o)));
    EXPECT_EQ(s.main_visible(), c.visible) << (c.mode ? *c.mode : "no file") << " " << c.extra.size();
    // The tray icon must be there in every case, as it is the way back to a hidden window.
    EXPECT_TRUE(s.shell.fakes().tray.icon("main"));
  }
}

// Each block breaks one step in a shell of its own and expects that step's text to come back
// unchanged as the error of setup.
TEST(Setup, StepsThatEndStartUp) {
  {
    SetupShell s;
    s.shell.fakes().folders.set(platform::FakeKnownFolders::Folder::AppData, std::nullopt);
    auto r = s.run();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "unknown path");
    // The window is already up when the data folder is found to be unknown, while the profile
    // state doesn't exist yet.
    EXPECT_TRUE(s.main_visible()) << "no data folder counts as tray mode, started by the user";
    EXPECT_FALSE(s.state());
  }
  {
    SetupShell s;
    s.shell.fakes().tray.fail_create_with("no tray here");
    EXPECT_EQ(s.run().error(), "no tray here");
  }
  {
    SetupShell s;
    s.shell.fakes().windows.fail_create_with("no display");
    EXPECT_EQ(s.run().error(), "no display");
  }
  {
    SetupShell s;
    s.cores.refuse_threads();
    auto o = s.options();
    // An address is needed to reach the step under test: without one no core is started, so no
    // thread could be refused.
    o.endpoints.ws = "wss://chat.example/ws";
    EXPECT_EQ(s.run(std::move(o)).error(), "failed to spawn thread");
  }
}

// With just the path set, the restore is skipped silently and the profile opens as usual, although
// the backup doesn't exist. With the code as well, the same path is tried and fails.
TEST(Setup, RestoreFromTheEnvironmentNeedsBothVariables) {
  {
    SetupShell s;
    auto o = s.options();
    o.restore.backup_path = (s.data() / "missing.velnorbackup").string();
    ASSERT_TRUE(s.run(std::move(o)));
    EXPECT_TRUE(s.state()->core_handle()) << "no restore, no line";
    EXPECT_TRUE(s.lines.snapshot().empty());
  }
  {
    SetupShell s;
    auto o = s.options();
    o.restore.backup_path = (s.data() / "missing.velnorbackup").string();
    o.restore.code = crypto::SecretString("CODE-1234");
    auto r = s.run(std::move(o));
    ASSERT_FALSE(r);
    EXPECT_FALSE(r.error().empty());
    // The error may be shown and logged, so it must not repeat the recovery code.
    EXPECT_EQ(r.error().find("CODE-1234"), std::string::npos);
    // Unlike the failures above, a failed restore leaves the state in place and degraded with the
    // same text that setup returns.
    EXPECT_EQ(s.state()->profile_degraded(), r.error());
    s.shell.fakes().lifecycle.drain();
    EXPECT_EQ(s.shell.fakes().lifecycle.exit_requested(), 1) << "a failed restore ends the program";
  }
}

// The deletion has to run before the profile is opened. The planted database is no real one, so a
// working handle at the end proves that it was removed first. The newline after "work" also shows
// that the id is trimmed when read.
TEST(Setup, DeferredDeleteOfTheActiveProfileLeavesAFreshOne) {
  SetupShell s;
  plant(s.data() / "profiles" / "work" / "velnor.db", "old bytes that no key opens");
  s.shell.fakes().secrets.put(kService, "db-key-work", "old-key");
  plant(s.data() / "active_profile", "work\n");
  plant(s.data() / "pending_profile_delete", "work");
  ASSERT_TRUE(s.run());
  auto state = s.state();
  EXPECT_EQ(state->active_profile_id(), "work");
  ASSERT_TRUE(state->core_handle()) << state->core_handle().error();
  // The old key goes with the old files, and the new profile of the same id gets another.
  EXPECT_NE(s.shell.fakes().secrets.get(kService, "db-key-work"), "old-key");
  // The marker must be gone as well, or the next start would delete the fresh profile.
  EXPECT_FALSE(fs::exists(s.data() / "pending_profile_delete"));
}

// The id becomes a folder name below "profiles", so one with ".." would lead out of the data
// folder. It is replaced by "default", and nothing may be created at the places it could point to.
TEST(Setup, AnActiveProfileThatIsNoValidIdOpensDefault) {
  SetupShell s;
  plant(s.data() / "active_profile", "../../outside");
  ASSERT_TRUE(s.run());
  EXPECT_EQ(s.state()->active_profile_id(), "default");
  EXPECT_FALSE(fs::exists(s.data() / "outside"));
  EXPECT_FALSE(fs::exists(s.shell.root() / "outside"));
}

// The test passes no endpoints itself, so the saved file alone supplies all three addresses, and
// its wsUrl is enough to start the core.
TEST(Setup, EndpointsComeFromServerJson) {
  SetupShell s;
  plant(s.data() / "server.json", R"({"serverUrl": "https://a", "wsUrl": "wss://a/ws", "kcUrl": "https://id"})");
  ASSERT_TRUE(s.run());
  EXPECT_EQ(s.state()->server_config(), (ServerConfig{"https://a", "wss://a/ws", "https://id"}));
  ASSERT_EQ(s.cores.count(), 1u);
  EXPECT_EQ(s.cores.at(0).input.ws_url, "wss://a/ws");
}

}  // namespace
}  // namespace velnor::desktop
