/*
 * Runs the settings operations through run_op on a fixture's core state and follows a change from
 * the document into the profile's store and back. The caller passes no stamp here: an operation
 * takes the time and the device from the state, changes the document and hands the new text to the
 * store. A later core on the same store picks that text up with core_load_kept_settings. The
 * failure tests fix what happens when a part of this breaks: a damaged import changes nothing, a
 * store error costs only persistence, and an unreadable kept document leaves the defaults.
 */
#include "core/api/settings_ops.h"

#include <functional>

#include <gtest/gtest.h>

#include "base/text.h"
#include "core/api/local_state.h"
#include "core/trust_change.h"
#include "testing/core/core_fixture.h"
#include "testing/core/run_op.h"

namespace velnor {
namespace {

using testing::run_op;

struct SettingsOpsTest : ::testing::Test {
  testing::CoreFixture fx;
  // Returns a copy, so each call shows the document as it is at that moment.
  UserSettings doc() const { return fx.state->user_settings.get(); }
};

TEST_F(SettingsOpsTest, WriteStampsNowAndThisDeviceAndAnswersTheWholeDocument) {
  const auto before = static_cast<std::int64_t>(now_ms());
  std::string blob = run_op(core_set_default_level(*fx.state, "nothing"));
  EXPECT_EQ(doc().default_level.value, NotifyLevel::Nothing);
  EXPECT_GE(doc().default_level.ts, before);
  EXPECT_EQ(doc().default_level.device, "");  // not registered yet
  EXPECT_EQ(blob, write_user_settings(doc()));

  // Registering the device between two writes shows that the id is read from the state on each
  // operation, not fixed when the state is created.
  fx.state->device_id.set(std::string("dev-1"));
  // "inherit" has no level above it to fall back to here, so it is stored as All.
  blob = run_op(core_set_default_level(*fx.state, "inherit"));
  EXPECT_EQ(doc().default_level.value, NotifyLevel::All);
  EXPECT_EQ(doc().default_level.device, "dev-1");
  EXPECT_EQ(blob, core_export_user_settings(*fx.state));
}

// Creating an entry must not stamp its other registers. If the new "ch:1" entry gave mute_until a
// current stamp, that untouched default could beat a real mute from another device in a merge.
TEST_F(SettingsOpsTest, ScopeLevelCreatesTheEntryAndStampsOnlyTheLevel) {
  fx.state->device_id.set(std::string("dev-1"));
  run_op(core_set_conversation_level(*fx.state, "ch:1", "mentions"));
  run_op(core_set_workspace_level(*fx.state, "ws:a", ""));
  const ScopePrefs conv = doc().per_conversation.at("ch:1");
  EXPECT_EQ(conv.level.value, NotifyLevel::Mentions);
  EXPECT_EQ(conv.level.device, "dev-1");
  EXPECT_EQ(conv.mute_until.value, std::nullopt);
  EXPECT_EQ(conv.mute_until.ts, 0);
  EXPECT_EQ(doc().per_workspace.at("ws:a").level.value, std::nullopt);  // inherit
  // The stamp is what separates a chosen inherit from an entry nobody has set, as both have an
  // absent level.
  EXPECT_GT(doc().per_workspace.at("ws:a").level.ts, 0);
}

TEST_F(SettingsOpsTest, MuteWithoutTimeClearsAndStamps) {
  run_op(core_mute_workspace(*fx.state, "ws:a", 5000));
  run_op(core_mute_workspace(*fx.state, "ws:a", std::nullopt));
  const auto mute = doc().per_workspace.at("ws:a").mute_until;
  EXPECT_EQ(mute.value, std::nullopt);
  EXPECT_GT(mute.ts, 0);
}

// Unlike an unreadable import, which is refused, an unreadable schedule counts as a write: the
// default week is stored with a current stamp.
TEST_F(SettingsOpsTest, UnreadableScheduleStoresTheDefaultWeek) {
  run_op(core_set_notify_schedule(*fx.state, "not json"));
  EXPECT_EQ(doc().notify_schedule.value, NotifySchedule{});
  EXPECT_GT(doc().notify_schedule.ts, 0);
}

TEST_F(SettingsOpsTest, SoundPrefsShareOneStamp) {
  run_op(core_set_sound_prefs(*fx.state, false, "Bell"));
  EXPECT_FALSE(doc().play_sound.value);
  EXPECT_EQ(doc().sound_choice.value, "Bell");
  EXPECT_EQ(doc().play_sound.ts, doc().sound_choice.ts);
}

TEST_F(SettingsOpsTest, ImportReplacesWithoutMergeAndBlankResets) {
  run_op(core_set_default_level(*fx.state, "nothing"));
  UserSettings other = default_user_settings();
  // A merge would keep the local "nothing", since its stamp is the current time and this one is 1.
  // Getting Mentions therefore proves that import does not compare stamps.
  other.default_level.set(NotifyLevel::Mentions, 1, "dev-old");  // older than the local write
  ASSERT_TRUE(run_op(core_import_user_settings(*fx.state, write_user_settings(other))));
  EXPECT_EQ(doc().default_level.value, NotifyLevel::Mentions);

  // Whitespace alone counts as blank, just like the empty text. Each round first sets a level, so
  // the reset has something to remove.
  for (const char* blank : {"", " \n\t "}) {
    run_op(core_set_default_level(*fx.state, "nothing"));
    ASSERT_TRUE(run_op(core_import_user_settings(*fx.state, blank)));
    EXPECT_EQ(core_export_user_settings(*fx.state), write_user_settings(default_user_settings()));
  }
}

// A damaged import must not reset the document (the reset would then reach every own device).
TEST_F(SettingsOpsTest, UnreadableImportIsRefusedAndTheDocumentStays) {
  run_op(core_set_sound_prefs(*fx.state, false, "Bell"));
  // The sound change above makes this differ from the defaults; without it, a wrongful reset would
  // look the same as an untouched document.
  const std::string before = core_export_user_settings(*fx.state);
  // The texts fail in different ways: cut off, valid JSON that is not a document, a register with
  // a value of the wrong type, a second document after the first, and a byte order mark in front.
  for (const char* blob : {"{", "null", "7", "\"text\"", R"({"play_sound":{"value":"loud","ts":9,"device":"d"}})",
                           "{} {}", "\xEF\xBB\xBF{}"}) {
    SCOPED_TRACE(blob);
    auto imported = run_op(core_import_user_settings(*fx.state, blob));
    ASSERT_FALSE(imported);
    const std::string text = core_error_text(imported.error());
    EXPECT_TRUE(text.starts_with(kUnreadableSettingsPrefix)) << text;
    EXPECT_GT(text.size(), kUnreadableSettingsPrefix.size()) << "the reader's error follows";
    EXPECT_EQ(core_export_user_settings(*fx.state), before);
  }
}

TEST_F(SettingsOpsTest, ListsAndFlagsAreStoredUnchanged) {
  // The order is deliberately not alphabetical, so sorting on the way in would show.
  run_op(core_set_workspace_order(*fx.state, {"ws:b", "ws:a"}));
  run_op(core_set_plugin_enabled(*fx.state, "polls", true));
  run_op(core_set_home_streams(*fx.state, "{\"opaque\":1}"));
  run_op(core_set_global_dnd(*fx.state, 99));
  EXPECT_EQ(doc().workspace_order.value, (std::vector<std::string>{"ws:b", "ws:a"}));
  EXPECT_TRUE(doc().plugin_enabled.at("polls").value);
  EXPECT_EQ(doc().home_streams.value, "{\"opaque\":1}");
  EXPECT_EQ(doc().global_dnd_until.value, 99);
}

// What the person set is kept in the profile's store and taken again by the profile's next core, before
// it judges a notification.
TEST_F(SettingsOpsTest, TheProfilesNextCoreStartsFromWhatWasKept) {
  fx.state->device_id.set(std::string("dev-1"));
  run_op(core_mute_conversation(*fx.state, "dm:1", std::int64_t{253402300800000}));
  run_op(core_set_scheduled_var(*fx.state, "team", "ops"));
  const std::string kept = core_export_user_settings(*fx.state);
  // "dm:2" is the control: it alerts under the same settings, so the silence of "dm:1" comes from
  // its mute and not from something that silences everything.
  ASSERT_TRUE(core_evaluate_notification(*fx.state, "dm:2", "", false, 0).should_alert);
  ASSERT_FALSE(core_evaluate_notification(*fx.state, "dm:1", "", false, 0).should_alert);

  // Shares only the store with the first core; transport and engine are new. Whatever the next
  // core knows after loading must have come through the store.
  auto next = new_core_state(fx.store, std::make_unique<testing::ScriptedTransport>(),
                             std::make_unique<testing::RecordingMlsEngine>());
  run_op(core_load_kept_settings(*next));
  EXPECT_EQ(core_export_user_settings(*next), kept);
  EXPECT_FALSE(core_evaluate_notification(*next, "dm:1", "", false, 0).should_alert) << "the mute was lost";
  EXPECT_EQ(core_scheduled_vars(*next), (ScheduledVars{{"team", "ops"}}));

  // A profile that never kept anything starts from the defaults.
  testing::CoreFixture fresh;
  run_op(core_load_kept_settings(*fresh.state));
  EXPECT_EQ(core_export_user_settings(*fresh.state), write_user_settings(default_user_settings()));
  EXPECT_TRUE(core_scheduled_vars(*fresh.state).empty());
}

// A change that skips the store would look right until the next start, so each kind is checked
// against the stored text at once.
TEST_F(SettingsOpsTest, EveryChangeIsKeptImportsAndRemovalsToo) {
  struct Case {
    const char* name;
    std::function<void(CoreState&)> change;
  };
  const std::vector<Case> cases = {
      {"a level", [](CoreState& s) { run_op(core_set_default_level(s, "mentions")); }},
      {"the sound", [](CoreState& s) { run_op(core_set_sound_prefs(s, false, "system")); }},
      {"a plugin switch", [](CoreState& s) { run_op(core_set_plugin_enabled(s, "polls", false)); }},
      {"the home streams", [](CoreState& s) { run_op(core_set_home_streams(s, R"(["dm:1"])")); }},
      {"an import", [](CoreState& s) {
         UserSettings other = default_user_settings();
         other.play_sound.set(false, 7, "dev-2");
         ASSERT_TRUE(run_op(core_import_user_settings(s, write_user_settings(other))));
       }},
      {"a blank import", [](CoreState& s) { ASSERT_TRUE(run_op(core_import_user_settings(s, ""))); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::CoreFixture f;
    // Puts an earlier document into the store first. If the change under test were not kept, the
    // store would still hold this older text and the comparison would fail.
    run_op(core_set_global_dnd(*f.state, 99));
    c.change(*f.state);
    EXPECT_EQ(f.store->user_settings, core_export_user_settings(*f.state));
  }
  run_op(core_set_scheduled_var(*fx.state, "a", "1"));
  run_op(core_set_scheduled_var(*fx.state, "b", "2"));
  // The removal has to rewrite the kept variables as well; otherwise "a" would return with the
  // next load.
  run_op(core_remove_scheduled_var(*fx.state, "a"));
  EXPECT_EQ(fx.store->scheduled_vars, (ScheduledVars{{"b", "2"}}));
}

TEST_F(SettingsOpsTest, AStoreThatCannotKeepLeavesTheChangeForThisRunAndSaysSo) {
  std::vector<std::string> lines;
  fx.state->diagnostics = [&](std::string_view line) { lines.emplace_back(line); };
  // The store fails by the name of its call, so both kinds of write are set to fail before the
  // first change is made.
  fx.store->failures.emplace("set_user_settings", CoreError::storage("disk full"));
  fx.store->failures.emplace("set_scheduled_vars", CoreError::storage("disk full"));
  // The operation still answers with the new document: a failed write is reported through
  // diagnostics, not as an error of the change, and the value holds in memory.
  const std::string blob = run_op(core_set_default_level(*fx.state, "nothing"));
  EXPECT_EQ(doc().default_level.value, NotifyLevel::Nothing);
  EXPECT_EQ(blob, core_export_user_settings(*fx.state));
  run_op(core_set_scheduled_var(*fx.state, "team", "ops"));
  EXPECT_EQ(core_scheduled_vars(*fx.state), (ScheduledVars{{"team", "ops"}}));
  // One line for each failed write, in the order of the changes. The count is asserted first
  // because the next checks index into the list.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("velnor: the settings document could not be kept")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("velnor: the template variables could not be kept")) << lines[1];
  EXPECT_EQ(fx.store->user_settings, std::nullopt);
}

TEST_F(SettingsOpsTest, AKeptDocumentThatDoesNotReadLeavesTheDefaults) {
  std::vector<std::string> lines;
  fx.state->diagnostics = [&](std::string_view line) { lines.emplace_back(line); };
  // Placed in the store directly, since core_import_user_settings would refuse this text.
  fx.store->user_settings = "{";
  run_op(core_load_kept_settings(*fx.state));
  EXPECT_EQ(core_export_user_settings(*fx.state), write_user_settings(default_user_settings()));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "velnor: the kept settings document does not read; the defaults are in force");
}

}  // namespace
}  // namespace velnor
