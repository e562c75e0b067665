/*
 * Checks the sync switch at three depths: the SyncState object over a directory, its
 * plugin_native_invoke entry, and the commands a shell answers by name. The flag starts from
 * sync.json in the given directory and is written back there on a change, so the tests plant or
 * read that file to look behind the object. Expected results are a WireSyncStatus, its JSON text
 * or an error text. In the shell, manage_sync_state has to run before the commands can find their
 * state.
 */
#include "desktop/sync/sync_state.h"

#include <gtest/gtest.h>

#include "desktop/sync/sync_commands.h"
#include "desktop/tests/shell_test_support.h"
#include "shell/tests/support/test_shell.h"

namespace velnor::desktop {
namespace {

using testing::plant;
using testing::slurp;
using testing::TempDir;

// Dereferences the parse result without looking at it, so `text` must be valid JSON.
json::Value value_of(std::string_view text) { return *json::parse(text); }

TEST(SyncState, StartsFromSyncJsonOrFalse) {
  // Only a JSON `true` switches sync on: the text "true" and the number 1 count as off, as do a
  // missing key and a file that does not parse. `[true]` is the one row without an `enabled` key
  // that reads as on.
  const std::pair<std::string_view, bool> cases[] = {
      {R"({"enabled": true})", true},  {R"({"enabled": false})", false}, {R"({"enabled": "true"})", false},
      {R"({"enabled": 1})", false},     {"{}", false},                     {"not json", false},
      {R"([true])", true},
  };
  for (const auto& [text, flag] : cases) {
    TempDir tmp;
    plant(tmp.path() / "sync.json", text);
    EXPECT_EQ(SyncState(tmp.path()).status(), (WireSyncStatus{flag, ""})) << text;
  }
  // A directory without sync.json is no error either; the flag starts off and lastError stays
  // empty.
  TempDir none;
  EXPECT_EQ(SyncState(none.path()).status(), (WireSyncStatus{false, ""}));
  EXPECT_EQ(json::to_text(WireSyncStatus{true, ""}), R"({"enabled":true,"lastError":""})");
}

TEST(SyncState, SetEnabledWritesSyncJsonAndReadsBack) {
  TempDir tmp;
  // Nothing here creates `app`, so set_enabled has to make the directory before it can write into
  // it.
  SyncState sync(tmp.path() / "app");
  auto on = sync.set_enabled(true);
  ASSERT_TRUE(on) << on.error();
  EXPECT_EQ(*on, (WireSyncStatus{true, ""}));
  // The exact bytes count: two spaces of indent, no newline at the end, and no lastError in the
  // file.
  EXPECT_EQ(slurp(tmp.path() / "app" / "sync.json"), "{\n  \"enabled\": true\n}");
  EXPECT_TRUE(SyncState(tmp.path() / "app").status().enabled);
}

TEST(SyncState, AFailedWriteKeepsTheNewFlagInMemoryOnly) {
  TempDir tmp;
  // A plain file stands where the directory should be, so sync.json cannot be created beneath it,
  // whatever rights the test runs with.
  plant(tmp.path() / "blocker", "");
  SyncState sync(tmp.path() / "blocker");
  auto r = sync.set_enabled(true);
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().empty());
  // A caller that gets the error must not take the old value as still in force: the object already
  // answers the new one.
  EXPECT_TRUE(sync.status().enabled);
}

TEST(SyncState, PluginNativeInvoke) {
  TempDir tmp;
  SyncState sync(tmp.path());
  const std::string bool_error = "set_enabled requires a boolean `enabled` argument";
  struct Case {
    std::string_view plugin, cmd;
    std::optional<json::Value> args;
    std::string answer;  // the status as JSON, or the error text
  };
  // The rows share one SyncState and run in order. The sixth switches it on, with the extra key
  // `x` ignored, which is why the `status` row after it expects true where the first expected
  // false.
  const Case cases[] = {
      {"sync", "status", std::nullopt, R"({"enabled":false,"lastError":""})"},
      {"sync", "set_enabled", std::nullopt, bool_error},
      {"sync", "set_enabled", value_of("true"), bool_error},
      {"sync", "set_enabled", value_of(R"({"enabled":1})"), bool_error},
      {"sync", "set_enabled", value_of(R"({"on":true})"), bool_error},
      {"sync", "set_enabled", value_of(R"({"enabled":true,"x":0})"), R"({"enabled":true,"lastError":""})"},
      {"sync", "status", value_of("null"), R"({"enabled":true,"lastError":""})"},
      {"Sync", "status", std::nullopt, "unknown native command: Sync/status"},
      {"sync", "Status", std::nullopt, "unknown native command: sync/Status"},
      {"notes", "status", std::nullopt, "unknown native command: notes/status"},
  };
  for (const Case& c : cases) {
    auto r = sync.plugin_native_invoke(c.plugin, c.cmd, c.args);
    EXPECT_EQ(r ? json::to_text(*r) : r.error(), c.answer) << c.plugin << "/" << c.cmd;
  }
  sync.on_sync_signal("@u", "payload");
  EXPECT_TRUE(sync.status().enabled);
}

TEST(SyncCommands, ReadChangeAndPluginEntry) {
  using platform::ReplyOutcome;
  shell::testing::TestShell shell({sync_command_rows()});
  // Asked before the state is registered, the command answers an error that names the missing
  // state.
  EXPECT_EQ(shell.invoke("sync_status"),
            (ReplyOutcome{false, "command sync_status needs the shared state `state`, which is not registered"}));
  const auto dir = shell.app().folders.app_data().value();
  manage_sync_state(shell.app(), dir);

  EXPECT_EQ(shell.invoke("sync_status"), (ReplyOutcome{true, R"({"enabled":false,"lastError":""})"}));
  EXPECT_EQ(shell.invoke("sync_set_enabled", R"({"enabled":true})"),
            (ReplyOutcome{true, R"({"enabled":true,"lastError":""})"}));
  EXPECT_EQ(slurp(dir / "sync.json"), "{\n  \"enabled\": true\n}");
  EXPECT_EQ(shell.invoke("sync_set_enabled", R"({"enabled":"no"})").ok, false);
  EXPECT_EQ(shell.invoke("sync_set_enabled"), (ReplyOutcome{false, "command sync_set_enabled missing required key enabled"}));

  // Order matters here too: the first row switches sync off and the status rows after it see that.
  // Arguments given as null and left out altogether are answered alike.
  const std::pair<std::string_view, ReplyOutcome> invokes[] = {
      {R"({"pluginId":"sync","cmd":"set_enabled","args":{"enabled":false}})",
       {true, R"({"enabled":false,"lastError":""})"}},
      {R"({"pluginId":"sync","cmd":"status","args":null})", {true, R"({"enabled":false,"lastError":""})"}},
      {R"({"pluginId":"sync","cmd":"status"})", {true, R"({"enabled":false,"lastError":""})"}},
      {R"({"pluginId":"sync","cmd":"set_enabled"})", {false, "set_enabled requires a boolean `enabled` argument"}},
      {R"({"pluginId":"sync","cmd":"set_enabled","args":{"enabled":"true"}})",
       {false, "set_enabled requires a boolean `enabled` argument"}},
      {R"({"pluginId":"Sync","cmd":"status"})", {false, "unknown native command: Sync/status"}},
      {R"({"cmd":"status"})", {false, "command plugin_native_invoke missing required key pluginId"}},
  };
  for (const auto& [args, outcome] : invokes) EXPECT_EQ(shell.invoke("plugin_native_invoke", args), outcome) << args;
  EXPECT_EQ(slurp(dir / "sync.json"), "{\n  \"enabled\": false\n}");
}

}  // namespace
}  // namespace velnor::desktop
