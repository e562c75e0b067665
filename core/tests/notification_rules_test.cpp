/*
 * Pins how a settings document, a conversation, a workspace and a clock turn into an alert
 * decision. Each test edits a fresh default document and passes it through one helper with a fixed
 * time, so an expectation depends only on the registers that test has set. Do-not-disturb, the
 * weekly schedule, mutes and levels are tried separately, and the last test covers the JSON form
 * and the entry point that takes a settings cell.
 */
#include "core/settings/notification_rules.h"

#include <gtest/gtest.h>

namespace velnor {
namespace {

constexpr std::int64_t kRulesNow = 1'000'000;
constexpr NotificationDecision kAlert{true, true};
// Being quiet drops only the alert; the unread count still goes up in both expected results.
constexpr NotificationDecision kQuiet{false, true};

std::uint16_t at(int day, int minute) { return static_cast<std::uint16_t>(day * 1440 + minute); }

// The defaults mean noon on day 0 and no mention, so a call spells out only the inputs its case
// depends on.
NotificationDecision eval(const UserSettings& doc, std::string_view conv = "c", std::string_view ws = "w",
                          bool mention = false, std::uint16_t minute = at(0, 720)) {
  return notification_rules(doc, conv, ws, mention, kRulesNow, minute);
}

TEST(NotificationRules, DoNotDisturbIsStrict) {
  UserSettings doc = default_user_settings();
  doc.global_dnd_until.set(kRulesNow, 0, "");  // its ts plays no part
  EXPECT_EQ(eval(doc), kAlert);
  // The value is written directly and ts stays 0, yet one unit past now is enough to silence.
  doc.global_dnd_until.value = kRulesNow + 1;
  EXPECT_EQ(eval(doc), kQuiet);
}

TEST(NotificationRules, QuietWindows) {
  UserSettings doc = default_user_settings();
  auto& days = doc.notify_schedule.value.days;
  // A window whose end is before its start runs into the next day: day 3 at 300 is quiet through
  // day 2's entry, while day 2 at 300 is not, since day 1 has no window. The start is included and
  // the end is not.
  days[2] = {true, 1320, 360};  // 22:00 to 06:00, day 2 only
  days[4] = {true, 540, 1020};  // 09:00 to 17:00
  days[5] = {true, 600, 600};   // equal ends: no window
  // The last day's window wraps into day 0, which is why minute 0 is quiet.
  days[6] = {true, 1320, 360};
  const std::pair<std::uint16_t, NotificationDecision> cases[] = {
      {at(2, 1380), kQuiet}, {at(3, 300), kQuiet}, {at(2, 300), kAlert}, {at(3, 360), kAlert},
      {at(4, 540), kQuiet},  {at(4, 1019), kQuiet}, {at(4, 1020), kAlert}, {at(5, 600), kAlert},
      {at(0, 0), kQuiet},    {at(7, 0), kQuiet},    // 10080 is day 0, minute 0 again
      {65535, kAlert},       // day 3, minute 735
      {at(1, 1439), kAlert},
  };
  for (const auto& [minute, want] : cases) EXPECT_EQ(eval(doc, "c", "w", false, minute), want) << minute;
  // 65535 less six weeks of 10080 is 5055, which is 3 * 1440 + 735, so this window now covers it.
  days[3] = {true, 700, 800};
  EXPECT_EQ(eval(doc, "c", "w", false, 65535), kQuiet);
}

TEST(NotificationRules, ConversationMuteDecidesBeforeTheWorkspace) {
  UserSettings doc = default_user_settings();
  doc.per_workspace["w"].mute_until.set(kRulesNow + 10, 1, "d");
  EXPECT_EQ(eval(doc), kQuiet);
  doc.per_conversation["c"];  // an entry whose mute was never written follows the workspace
  EXPECT_EQ(eval(doc), kQuiet);
  doc.per_conversation["c"].mute_until.set(std::nullopt, 2, "d");  // explicit unmute
  EXPECT_EQ(eval(doc), kAlert);
  // An expired conversation mute still decides: the workspace mute has 10 left to run but is not
  // consulted.
  doc.per_conversation["c"].mute_until.set(kRulesNow, 2, "d");  // run out
  EXPECT_EQ(eval(doc), kAlert);
  doc.per_conversation["c"].mute_until.set(kRulesNow + 1, 2, "d");
  EXPECT_EQ(eval(doc), kQuiet);
  // A workspace register read with ts 0 counts as never set.
  UserSettings unset = default_user_settings();
  unset.per_workspace["w"].mute_until.set(kRulesNow + 10, 0, "d");
  EXPECT_EQ(eval(unset), kAlert);
}

TEST(NotificationRules, LevelFallsThroughConversationWorkspaceDefault) {
  UserSettings doc = default_user_settings();
  doc.default_level.set(NotifyLevel::Mentions, 0, "");  // the default applies whatever its ts
  EXPECT_EQ(eval(doc, "c", "w", false), kQuiet);
  EXPECT_EQ(eval(doc, "c", "w", true), kAlert);
  doc.per_workspace["w"].level.set(NotifyLevel::Nothing, 1, "d");
  EXPECT_EQ(eval(doc, "c", "w", true), kQuiet);
  // Unlike an empty mute, which counts as an unmute, an empty level hands the choice to the
  // workspace even though it was written.
  doc.per_conversation["c"].level.set(std::nullopt, 2, "d");  // inherit falls through
  EXPECT_EQ(eval(doc, "c", "w", true), kQuiet);
  doc.per_conversation["c"].level.set(NotifyLevel::All, 2, "d");
  EXPECT_EQ(eval(doc, "c", "w", false), kAlert);
  doc.per_conversation["c"].level.set(NotifyLevel::Nothing, 0, "");  // as read from a blob: ignored
  EXPECT_EQ(eval(doc, "c", "w", true), kQuiet);                       // the workspace's nothing
  // With the workspace out of the way, this is the check that shows the ts 0 level is ignored; had
  // it counted, the result would be quiet.
  EXPECT_EQ(eval(doc, "c", "", true), kAlert);                        // no workspace: default mentions
}

TEST(NotificationRules, EmptyWorkspaceIdSkipsWorkspaceEntries) {
  UserSettings doc = default_user_settings();
  // Entries are stored under the empty key on purpose: either one would silence the call below if
  // it were looked up.
  doc.per_workspace[""].mute_until.set(kRulesNow + 10, 1, "d");
  doc.per_workspace[""].level.set(NotifyLevel::Nothing, 1, "d");
  EXPECT_EQ(eval(doc, "c", ""), kAlert);
  // An empty conversation id is looked up like any other.
  doc.per_conversation[""].level.set(NotifyLevel::Nothing, 1, "d");
  EXPECT_EQ(eval(doc, "", ""), kQuiet);
}

TEST(NotificationRules, DecisionJson) {
  EXPECT_EQ(json::to_text(NotificationDecision{false, true}), R"({"should_alert":false,"should_increment_unread":true})");
  SettingsCell cell(default_user_settings());
  EXPECT_EQ(core_evaluate_notification(cell, "c", "", false, 0, 0), kAlert);
}

}  // namespace
}  // namespace velnor
