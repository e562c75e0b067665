#include "desktop/sync/sync_state.h"

#include <gtest/gtest.h>

#include "desktop/tests/shell_test_support.h"

namespace velnor::desktop {
namespace {

using testing::plant;
using testing::slurp;
using testing::TempDir;

json::Value value_of(std::string_view text) { return *json::parse(text); }

TEST(SyncState, StartsFromSyncJsonOrFalse) {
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
  TempDir none;
  EXPECT_EQ(SyncState(none.path()).status(), (WireSyncStatus{false, ""}));
  EXPECT_EQ(json::to_text(WireSyncStatus{true, ""}), R"({"enabled":true,"lastError":""})");
}

TEST(SyncState, SetEnabledWritesSyncJsonAndReadsBack) {
  TempDir tmp;
  SyncState sync(tmp.path() / "app");
  auto on = sync.set_enabled(true);
  ASSERT_TRUE(on) << on.error();
  EXPECT_EQ(*on, (WireSyncStatus{true, ""}));
  EXPECT_EQ(slurp(tmp.path() / "app" / "sync.json"), "{\n  \"enabled\": true\n}");
  EXPECT_TRUE(SyncState(tmp.path() / "app").status().enabled);
}

TEST(SyncState, AFailedWriteKeepsTheNewFlagInMemoryOnly) {
  TempDir tmp;
  plant(tmp.path() / "blocker", "");
  SyncState sync(tmp.path() / "blocker");
  auto r = sync.set_enabled(true);
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().empty());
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

}  // namespace
}  // namespace velnor::desktop
