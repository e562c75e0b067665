/*
 * Applies setting changes straight to a SettingsCell, with no core state around it, and reads the
 * document back after each step. The fixture supplies the stamp, a time plus a device name, which
 * a change writes into the register it touches. The merge tests then rely on those stamps: a later
 * one wins, equal times are settled by the device, and a full tie keeps the local side. Import, by
 * contrast, replaces the document without comparing stamps.
 */
#include "core/settings/settings_changes.h"

#include <gtest/gtest.h>

#include "base/text.h"

namespace velnor {
namespace {

class SettingsChanges : public ::testing::Test {
 protected:
  SettingsCell cell_{default_user_settings()};
  UserSettings doc() const { return cell_.get(); }
  // Taken while the fixture is built, before a test body can call at(), so it serves as the lower
  // bound for the stamps made later.
  const std::int64_t before_ = static_cast<std::int64_t>(now_ms());
  SettingsStamp at(std::string_view device) const { return {static_cast<std::int64_t>(now_ms()), std::string(device)}; }
};

// The two parsers share their words but differ in the fallback. The default level has nothing to
// inherit from, so "inherit" and "" become All, while a scope turns both into an absent level.
// Words match exactly: "Nothing" and "nothing " give All as a default, and "MENTIONS" gives All
// for a scope.
TEST_F(SettingsChanges, LevelWordsMapExactly) {
  const std::pair<const char*, NotifyLevel> defaults[] = {{"nothing", NotifyLevel::Nothing},
                                                          {"mentions", NotifyLevel::Mentions},
                                                          {"inherit", NotifyLevel::All},
                                                          {"", NotifyLevel::All},
                                                          {"Nothing", NotifyLevel::All},
                                                          {"nothing ", NotifyLevel::All}};
  for (const auto& [word, level] : defaults) EXPECT_EQ(default_level_from_text(word), level) << word;
  const std::pair<const char*, std::optional<NotifyLevel>> scopes[] = {{"mentions", NotifyLevel::Mentions},
                                                                       {"nothing", NotifyLevel::Nothing},
                                                                       {"inherit", std::nullopt},
                                                                       {"", std::nullopt},
                                                                       {"all", NotifyLevel::All},
                                                                       {"MENTIONS", NotifyLevel::All}};
  for (const auto& [word, level] : scopes) EXPECT_EQ(scope_level_from_text(word), level) << word;
}

TEST_F(SettingsChanges, ChangesStampAndReturnTheWholeBlob) {
  const std::string blob = core_set_default_level(cell_, at("dev-1"), "nothing");
  EXPECT_EQ(blob, write_user_settings(doc()));
  EXPECT_EQ(doc().default_level.value, NotifyLevel::Nothing);
  EXPECT_GE(doc().default_level.ts, before_);
  EXPECT_EQ(doc().default_level.device, "dev-1");

  core_set_conversation_level(cell_, at(""), "dm:x", "mentions");
  const ScopePrefs conv = doc().per_conversation.at("dm:x");
  EXPECT_EQ(conv.level.value, NotifyLevel::Mentions);
  EXPECT_EQ(conv.level.device, "");
  EXPECT_EQ(conv.mute_until, (Lww<std::optional<std::int64_t>>{}));  // created as the default entry

  // Returning to inherit writes an absent level with a fresh stamp and keeps the entry.
  const std::string ws_blob = core_set_workspace_level(cell_, at("dev-1"), "ws1", "inherit");
  // Checks the raw text because the null itself has to be written, next to its stamp; that is how
  // another reader learns that the level was returned to inherit.
  EXPECT_NE(ws_blob.find(R"("ws1":{"level":{"value":null,"ts":)"), std::string::npos);
  EXPECT_GT(doc().per_workspace.at("ws1").level.ts, 0);
  // Muting first gives the clear something to remove. The cleared register keeps a stamp above 0,
  // which sets it apart from a mute that was never written.
  core_mute_workspace(cell_, at("dev-1"), "ws1", 99);
  core_mute_workspace(cell_, at("dev-1"), "ws1", std::nullopt);
  EXPECT_FALSE(doc().per_workspace.at("ws1").mute_until.value);
  EXPECT_GT(doc().per_workspace.at("ws1").mute_until.ts, 0);

  core_set_sound_prefs(cell_, at("dev-2"), false, "bell");
  EXPECT_EQ(doc().play_sound.ts, doc().sound_choice.ts);
  EXPECT_EQ(doc().play_sound.device, "dev-2");
  EXPECT_EQ(doc().sound_choice.value, "bell");

  core_set_plugin_enabled(cell_, at("dev-1"), "polls", true);
  core_set_workspace_order(cell_, at("dev-1"), {"b", "a"});
  core_set_home_streams(cell_, at("dev-1"), "{\"raw\":1}");
  core_set_global_dnd(cell_, at("dev-1"), 5);
  core_set_message_backup(cell_, at("dev-1"), true);
  core_mute_conversation(cell_, at("dev-1"), "dm:x", 7);
  // One copy taken after the whole run of changes, so the checks below also show that no later
  // change undid an earlier one.
  const UserSettings d = doc();
  EXPECT_TRUE(d.plugin_enabled.at("polls").value);
  EXPECT_EQ(d.workspace_order.value, (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(d.home_streams.value, "{\"raw\":1}");
  EXPECT_EQ(d.global_dnd_until.value, 5);
  EXPECT_TRUE(d.message_backup.value);
  EXPECT_EQ(d.per_conversation.at("dm:x").mute_until.value, 7);
  EXPECT_EQ(core_export_user_settings(cell_), write_user_settings(d));
}

TEST_F(SettingsChanges, UnreadableScheduleStoresTheDefaultDaysFreshlyStamped) {
  core_set_notify_schedule(cell_, at("d"), R"({"days":[{"enabled":true},{},{},{},{},{},{}]})");
  EXPECT_TRUE(doc().notify_schedule.value.days[0].enabled);
  // Six days instead of seven make the schedule unreadable. The day enabled by the previous call
  // must go too: the schedule is replaced as a whole, not patched.
  core_set_notify_schedule(cell_, at("d"), R"({"days":[{},{},{},{},{},{}]})");
  EXPECT_EQ(doc().notify_schedule.value, NotifySchedule{});
  EXPECT_GT(doc().notify_schedule.ts, 0);
  // And a later reader keeps them: the register is written.
  EXPECT_EQ(parse_user_settings(core_export_user_settings(cell_)).notify_schedule, doc().notify_schedule);
}

TEST_F(SettingsChanges, ImportReplacesAndMergeBringsBackWrittenRegisters) {
  core_set_default_level(cell_, at("here"), "nothing");
  UserSettings remote;
  remote.home_streams.set("remote", 10, "there");
  remote.play_sound.set(true, 0, "");  // never written: stays at the local default
  const std::string remote_blob = write_user_settings(remote);

  // The blank import discards the local "nothing" although its stamp is newer than the defaults'
  // ts 0. This leaves every register unwritten for the merge that follows.
  ASSERT_TRUE(core_import_user_settings(cell_, ""));
  EXPECT_EQ(doc(), default_user_settings());
  // home_streams arrives with ts 10 against 0 and wins. The remote default_level was never
  // written, so the local one stays at ts 0.
  core_merge_received_settings(cell_, remote_blob);
  EXPECT_EQ(doc().home_streams, remote.home_streams);
  EXPECT_EQ(doc().default_level.ts, 0);
  ASSERT_TRUE(core_import_user_settings(cell_, remote_blob));
  EXPECT_EQ(doc(), parse_user_settings(remote_blob));
}

TEST(MergeUserSettings, RegisterByRegister) {
  UserSettings local = default_user_settings();
  local.sound_choice.set("local", 5, "a");
  local.default_level.set(NotifyLevel::Mentions, 5, "a");
  local.per_conversation["only-local"].level.set(NotifyLevel::Nothing, 1, "a");
  UserSettings received;
  received.version = 7;
  received.sound_choice.set("theirs", 5, "a");                // same ts and device: local stays
  received.default_level.set(NotifyLevel::Mentions, 6, "b");  // later, same value: device replaced
  received.per_conversation["new"];                           // registers at ts 0, empty device
  received.per_conversation["new2"].mute_until.set(3, 0, "x");  // ts 0 but a device beats the default
  received.plugin_enabled["p"].set(true, 2, "b");

  // Registers are judged one at a time, so a document can win some and lose others: sound_choice
  // ties at (5, "a") and keeps "local", while default_level moves from (5, "a") to (6, "b").
  merge_user_settings(local, received);
  EXPECT_EQ(local.version, 7u);
  EXPECT_EQ(local.sound_choice.value, "local");
  EXPECT_EQ(local.default_level.device, "b");
  EXPECT_EQ(local.per_conversation.at("new"), ScopePrefs{});
  EXPECT_EQ(local.per_conversation.at("new2").mute_until.value, 3);
  EXPECT_EQ(local.per_conversation.at("only-local").level.value, NotifyLevel::Nothing);
  EXPECT_TRUE(local.plugin_enabled.at("p").value);

  UserSettings zero;
  zero.version = 0;
  // A received version of 0 must not lower the 7 taken over before.
  merge_user_settings(local, zero);
  EXPECT_EQ(local.version, 7u);
  // Against its own copy every register ties, and a tie keeps the local side, so repeating a merge
  // changes nothing.
  UserSettings again = local;
  merge_user_settings(again, local);
  EXPECT_EQ(again, local);
}

}  // namespace
}  // namespace velnor
