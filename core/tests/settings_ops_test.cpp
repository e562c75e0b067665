#include "core/api/settings_ops.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "testing/core/core_fixture.h"

namespace velnor {
namespace {

struct SettingsOpsTest : ::testing::Test {
  testing::CoreFixture fx;
  UserSettings doc() const { return fx.state->user_settings.get(); }
};

TEST_F(SettingsOpsTest, WriteStampsNowAndThisDeviceAndAnswersTheWholeDocument) {
  const auto before = static_cast<std::int64_t>(now_ms());
  std::string blob = core_set_default_level(*fx.state, "nothing");
  EXPECT_EQ(doc().default_level.value, NotifyLevel::Nothing);
  EXPECT_GE(doc().default_level.ts, before);
  EXPECT_EQ(doc().default_level.device, "");  // not registered yet
  EXPECT_EQ(blob, write_user_settings(doc()));

  fx.state->device_id.set(std::string("dev-1"));
  blob = core_set_default_level(*fx.state, "inherit");
  EXPECT_EQ(doc().default_level.value, NotifyLevel::All);
  EXPECT_EQ(doc().default_level.device, "dev-1");
  EXPECT_EQ(blob, core_export_user_settings(*fx.state));
}

TEST_F(SettingsOpsTest, ScopeLevelCreatesTheEntryAndStampsOnlyTheLevel) {
  fx.state->device_id.set(std::string("dev-1"));
  core_set_conversation_level(*fx.state, "ch:1", "mentions");
  core_set_workspace_level(*fx.state, "ws:a", "");
  const ScopePrefs conv = doc().per_conversation.at("ch:1");
  EXPECT_EQ(conv.level.value, NotifyLevel::Mentions);
  EXPECT_EQ(conv.level.device, "dev-1");
  EXPECT_EQ(conv.mute_until.value, std::nullopt);
  EXPECT_EQ(conv.mute_until.ts, 0);
  EXPECT_EQ(doc().per_workspace.at("ws:a").level.value, std::nullopt);  // inherit
  EXPECT_GT(doc().per_workspace.at("ws:a").level.ts, 0);
}

TEST_F(SettingsOpsTest, MuteWithoutTimeClearsAndStamps) {
  core_mute_workspace(*fx.state, "ws:a", 5000);
  core_mute_workspace(*fx.state, "ws:a", std::nullopt);
  const auto mute = doc().per_workspace.at("ws:a").mute_until;
  EXPECT_EQ(mute.value, std::nullopt);
  EXPECT_GT(mute.ts, 0);
}

TEST_F(SettingsOpsTest, UnreadableScheduleStoresTheDefaultWeek) {
  core_set_notify_schedule(*fx.state, "not json");
  EXPECT_EQ(doc().notify_schedule.value, NotifySchedule{});
  EXPECT_GT(doc().notify_schedule.ts, 0);
}

TEST_F(SettingsOpsTest, SoundPrefsShareOneStamp) {
  core_set_sound_prefs(*fx.state, false, "Bell");
  EXPECT_FALSE(doc().play_sound.value);
  EXPECT_EQ(doc().sound_choice.value, "Bell");
  EXPECT_EQ(doc().play_sound.ts, doc().sound_choice.ts);
}

TEST_F(SettingsOpsTest, ImportReplacesWithoutMergeAndBlankResets) {
  core_set_default_level(*fx.state, "nothing");
  UserSettings other = default_user_settings();
  other.default_level.set(NotifyLevel::Mentions, 1, "dev-old");  // older than the local write
  ASSERT_TRUE(core_import_user_settings(*fx.state, write_user_settings(other)));
  EXPECT_EQ(doc().default_level.value, NotifyLevel::Mentions);

  for (const char* blank : {"", " \n\t "}) {
    core_set_default_level(*fx.state, "nothing");
    ASSERT_TRUE(core_import_user_settings(*fx.state, blank));
    EXPECT_EQ(core_export_user_settings(*fx.state), write_user_settings(default_user_settings()));
  }
}

// A damaged import must not reset the document (the reset would then reach every own device).
TEST_F(SettingsOpsTest, UnreadableImportIsRefusedAndTheDocumentStays) {
  core_set_sound_prefs(*fx.state, false, "Bell");
  const std::string before = core_export_user_settings(*fx.state);
  for (const char* blob : {"{", "null", "7", "\"text\"", R"({"play_sound":{"value":"loud","ts":9,"device":"d"}})",
                           "{} {}", "\xEF\xBB\xBF{}"}) {
    SCOPED_TRACE(blob);
    auto imported = core_import_user_settings(*fx.state, blob);
    ASSERT_FALSE(imported);
    const std::string text = core_error_text(imported.error());
    EXPECT_TRUE(text.starts_with(kUnreadableSettingsPrefix)) << text;
    EXPECT_GT(text.size(), kUnreadableSettingsPrefix.size()) << "the reader's error follows";
    EXPECT_EQ(core_export_user_settings(*fx.state), before);
  }
}

TEST_F(SettingsOpsTest, ListsAndFlagsAreStoredUnchanged) {
  core_set_workspace_order(*fx.state, {"ws:b", "ws:a"});
  core_set_plugin_enabled(*fx.state, "polls", true);
  core_set_home_streams(*fx.state, "{\"opaque\":1}");
  core_set_global_dnd(*fx.state, 99);
  EXPECT_EQ(doc().workspace_order.value, (std::vector<std::string>{"ws:b", "ws:a"}));
  EXPECT_TRUE(doc().plugin_enabled.at("polls").value);
  EXPECT_EQ(doc().home_streams.value, "{\"opaque\":1}");
  EXPECT_EQ(doc().global_dnd_until.value, 99);
}

}  // namespace
}  // namespace velnor
