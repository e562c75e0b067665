// The user-settings and sync-state commands end to end: programs of one or more users over real cores,
// invoked by name as the page invokes them, against the protocol test server. The core keeps the settings
// document and decides every notification; the server keeps the sync state of each user.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/clock.h"
#include "desktop/tests/real_core_shell.h"

namespace velnor::desktop {
namespace {

using platform::ReplyOutcome;
using testing::args;
using testing::json_of;
using testing::json_text;
using testing::kind_of;
using testing::member;
using testing::RealCoreShells;
using testing::RealDevice;
using testing::text_of;

constexpr const char* kSettingsWorkspace = "ws:team";
constexpr std::int64_t kYear2100Ms = 4102444800000;  // 2100-01-01

/// The settings document that a command answered as a JSON string.
json::Value settings_doc_of(const ReplyOutcome& answer) {
  const std::string text = json_text(answer);
  auto doc = json::parse(text);
  EXPECT_TRUE(doc && doc->is_object()) << "not a settings document: " << answer.body;
  return doc ? *doc : json::Value();
}

/// `text` as a parsed document writes it, so that texts compare whatever the order of their keys.
std::string canonical_json(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << "no JSON: " << text;
  return v ? json::to_text(*v) : std::string();
}

/// The value of the register at `path` (object keys from the document's top) as JSON text.
std::string settings_register(const json::Value& doc, std::initializer_list<std::string_view> path) {
  const json::Value* at = &doc;
  for (std::string_view key : path) at = &member(*at, key);
  return json::to_text(member(*at, "value"));
}

/// {"should_alert":…,"should_increment_unread":true} for one message.
std::string alert_decision(RealDevice& d, const std::string& conv, const std::string& workspace, bool mention,
                     int week_minute) {
  return d.invoke("evaluate_notification", args({{"conv", conv},
                                                 {"workspaceId", workspace},
                                                 {"isMention", mention},
                                                 {"localWeekMinute", week_minute}}))
      .body;
}
const std::string kAlertDecision = R"({"should_alert":true,"should_increment_unread":true})";
const std::string kQuietDecision = R"({"should_alert":false,"should_increment_unread":true})";

/// A schedule of seven disabled days but `day`, enabled from `start` to `end`.
std::string quiet_schedule(int day, int start, int end) {
  std::string days;
  for (int i = 0; i < 7; ++i) {
    if (i > 0) days += ",";
    days += i == day ? R"({"enabled":true,"start_min":)" + std::to_string(start) + R"(,"end_min":)" +
                           std::to_string(end) + "}"
                     : R"({"enabled":false,"start_min":0,"end_min":0})";
  }
  return R"({"days":[)" + days + "]}";
}

TEST(UserSettingsCommandsEndToEnd, LevelsMutesAndQuietHoursAsTheCoreStoresThem) {
  RealCoreShells net;
  RealDevice& alice = net.first_device("alice");

  json::Value doc = settings_doc_of(alice.invoke("export_user_settings"));
  EXPECT_EQ(settings_register(doc, {"play_sound"}), "true");
  EXPECT_EQ(settings_register(doc, {"sound_choice"}), R"("chime")");

  // Level texts: exact and case-sensitive; the default has no inherit, a scope's "" and "inherit" are null.
  EXPECT_EQ(settings_register(settings_doc_of(alice.invoke("set_default_level", args({{"level", "Mentions"}}))),
                           {"default_level"}),
            R"("all")");
  EXPECT_EQ(settings_register(settings_doc_of(alice.invoke("set_default_level", args({{"level", "nothing"}}))),
                           {"default_level"}),
            R"("nothing")");
  EXPECT_EQ(settings_register(settings_doc_of(alice.invoke("set_workspace_level", args({{"ws", "ws:1"}, {"level", "all"}}))),
                           {"per_workspace", "ws:1", "level"}),
            R"("all")");
  EXPECT_EQ(settings_register(settings_doc_of(alice.invoke("set_workspace_level", args({{"ws", "ws:1"}, {"level", ""}}))),
                           {"per_workspace", "ws:1", "level"}),
            "null");
  EXPECT_EQ(settings_register(settings_doc_of(alice.invoke("set_conversation_level",
                                                     args({{"conv", "dm:1"}, {"level", "mentions"}}))),
                           {"per_conversation", "dm:1", "level"}),
            R"("mentions")");

  // A mute of a new workspace makes its entry, the level left unwritten; the times as converted.
  doc = settings_doc_of(alice.invoke("mute_workspace", args({{"ws", ""}, {"untilMs", 1e30}})));
  EXPECT_EQ(settings_register(doc, {"per_workspace", "", "mute_until"}), "9223372036854775807");
  const json::Value& entry = member(member(doc, "per_workspace"), "");
  EXPECT_EQ(json::to_text(member(entry, "level")), canonical_json(R"({"value":null,"ts":0,"device":""})"));
  EXPECT_NE(json::to_text(member(member(entry, "mute_until"), "ts")), "0") << "a fresh stamp";
  for (auto [until, stored] : std::vector<std::pair<double, std::string>>{{-1, "null"}, {0, "0"}, {1.9, "1"}}) {
    EXPECT_EQ(settings_register(settings_doc_of(alice.invoke("mute_conversation", args({{"conv", "dm:1"}, {"untilMs", until}}))),
                             {"per_conversation", "dm:1", "mute_until"}),
              stored)
        << until;
  }
  EXPECT_EQ(alice.invoke("set_global_dnd", args({{"untilMs", nullptr}})),
            (ReplyOutcome{false, "invalid args `untilMs` for command `set_global_dnd`: invalid type: unit value, expected f64"}));
  EXPECT_EQ(settings_register(settings_doc_of(alice.invoke("export_user_settings")), {"global_dnd_until"}), "null")
      << "a refused call changes nothing";

  // An unreadable schedule is stored as the seven default days; one empty day is a disabled 0 to 0.
  const std::string default_day = R"({"enabled":false,"start_min":1080,"end_min":480})";
  const std::string default_days = "{\"days\":[" + default_day + "," + default_day + "," + default_day + "," +
                                   default_day + "," + default_day + "," + default_day + "," + default_day + "]}";
  for (const char* unreadable : {"not json", "", "{}", R"({"days":[{},{},{},{},{},{}]})"}) {
    EXPECT_EQ(settings_register(settings_doc_of(alice.invoke("set_notify_schedule", args({{"scheduleJson", unreadable}}))),
                             {"notify_schedule"}),
              canonical_json(default_days))
        << unreadable;
  }
  std::string one_empty = quiet_schedule(1, 60, 120);
  one_empty.replace(one_empty.find(R"({"enabled":false,"start_min":0,"end_min":0})"), 43, "{}");
  EXPECT_EQ(settings_register(settings_doc_of(alice.invoke("set_notify_schedule", args({{"scheduleJson", one_empty}}))),
                           {"notify_schedule"}),
            canonical_json(quiet_schedule(1, 60, 120)));
}

TEST(UserSettingsCommandsEndToEnd, TheCoresDecisionsQuietHoursThenMutesThenLevels) {
  RealCoreShells net;
  RealDevice& alice = net.first_device("alice");
  constexpr int kDay = 1440;

  // A window from 22:00 to 07:00 that starts on day 2: its morning part is quiet on day 3, though day 3 is
  // disabled, and day 2's own morning is not.
  ASSERT_TRUE(alice.invoke("set_notify_schedule", args({{"scheduleJson", quiet_schedule(2, 1320, 420)}})).ok);
  EXPECT_EQ(alert_decision(alice, "dm:1", "", true, 2 * kDay + 1380), kQuietDecision);
  EXPECT_EQ(alert_decision(alice, "dm:1", "", true, 3 * kDay + 300), kQuietDecision);
  EXPECT_EQ(alert_decision(alice, "dm:1", "", true, 2 * kDay + 300), kAlertDecision);
  EXPECT_EQ(alert_decision(alice, "dm:1", "", true, 65535), kAlertDecision) << "day 3, minute 735";
  EXPECT_EQ(alert_decision(alice, "dm:1", "", true, 7 * kDay + 3 * kDay + 300), kQuietDecision) << "the week wraps";
  ASSERT_TRUE(alice.invoke("set_notify_schedule", args({{"scheduleJson", ""}})).ok);

  // Mutes come before levels: a conversation of level all in a muted workspace is quiet, until it is
  // unmuted explicitly (a negative time).
  ASSERT_TRUE(alice.invoke("set_conversation_level", args({{"conv", "ch:1"}, {"level", "all"}})).ok);
  ASSERT_TRUE(alice.invoke("mute_workspace", args({{"ws", "ws:1"}, {"untilMs", kYear2100Ms}})).ok);
  EXPECT_EQ(alert_decision(alice, "ch:1", "ws:1", true, 0), kQuietDecision);
  EXPECT_EQ(alert_decision(alice, "ch:1", "", true, 0), kAlertDecision) << "no workspace, no workspace mute";
  ASSERT_TRUE(alice.invoke("mute_conversation", args({{"conv", "ch:1"}, {"untilMs", -1}})).ok);
  EXPECT_EQ(alert_decision(alice, "ch:1", "ws:1", false, 0), kAlertDecision);

  // Inheritance: an inheriting conversation takes its workspace's level, over the default.
  ASSERT_TRUE(alice.invoke("set_workspace_level", args({{"ws", "ws:2"}, {"level", "nothing"}})).ok);
  ASSERT_TRUE(alice.invoke("set_conversation_level", args({{"conv", "ch:2"}, {"level", "inherit"}})).ok);
  EXPECT_EQ(alert_decision(alice, "ch:2", "ws:2", true, 0), kQuietDecision);
  ASSERT_TRUE(alice.invoke("set_workspace_level", args({{"ws", "ws:2"}, {"level", "mentions"}})).ok);
  EXPECT_EQ(alert_decision(alice, "ch:2", "ws:2", false, 0), kQuietDecision);
  EXPECT_EQ(alert_decision(alice, "ch:2", "ws:2", true, 0), kAlertDecision);
  EXPECT_EQ(alert_decision(alice, "ch:3", "", false, 0), kAlertDecision) << "the default level, all";

  // Do-not-disturb silences even a mention at level all.
  ASSERT_TRUE(alice.invoke("set_global_dnd", args({{"untilMs", kYear2100Ms}})).ok);
  EXPECT_EQ(alert_decision(alice, "ch:1", "", true, 0), kQuietDecision);
  ASSERT_TRUE(alice.invoke("set_global_dnd", args({{"untilMs", -1}})).ok);
  EXPECT_EQ(alert_decision(alice, "ch:1", "", true, 0), kAlertDecision);
}

TEST(UserSettingsCommandsEndToEnd, ImportExportAndPublicationToTheUsersOtherDevice) {
  RealCoreShells net;
  RealDevice& alice = net.first_device("alice");
  RealDevice& laptop = net.approved_device(alice, "alice", "laptop");
  EXPECT_EQ(alice.invoke("sync_settings"), (ReplyOutcome{true, "null"})) << "the default document goes nowhere";

  json::Value doc = settings_doc_of(alice.invoke("set_sound_prefs", args({{"playSound", false}, {"soundChoice", ""}})));
  EXPECT_EQ(settings_register(doc, {"play_sound"}), "false");
  EXPECT_EQ(json::to_text(member(member(doc, "play_sound"), "ts")), json::to_text(member(member(doc, "sound_choice"), "ts")));
  EXPECT_EQ(settings_register(settings_doc_of(alice.invoke("set_workspace_order",
                                                     args({{"order", json::Value::Array{"ws:b", "ws:a", "ws:b"}}}))),
                           {"workspace_order"}),
            R"(["ws:b","ws:a","ws:b"])");
  EXPECT_EQ(settings_register(settings_doc_of(alice.invoke("set_plugin_enabled", args({{"pluginId", "polls"}, {"on", false}}))),
                           {"plugin_enabled", "polls"}),
            "false");
  const std::string exported = json_text(alice.invoke("export_user_settings"));

  // A damaged import is refused and keeps the document; a blank one installs the default.
  const ReplyOutcome damaged = alice.invoke("import_user_settings", args({{"blob", "{"}}));
  EXPECT_FALSE(damaged.ok);
  EXPECT_TRUE(damaged.body.starts_with("unreadable settings document: ")) << damaged.body;
  EXPECT_EQ(json_text(alice.invoke("export_user_settings")), exported);
  EXPECT_EQ(alice.invoke("import_user_settings", args({{"blob", "  "}})), (ReplyOutcome{true, "null"}));
  EXPECT_EQ(settings_register(settings_doc_of(alice.invoke("export_user_settings")), {"sound_choice"}), R"("chime")");
  // An import replaces the whole document, whatever its stamps.
  EXPECT_EQ(alice.invoke("import_user_settings", args({{"blob", exported}})), (ReplyOutcome{true, "null"}));
  EXPECT_EQ(json_text(alice.invoke("export_user_settings")), exported);

  // Published through the self group, the document shows in the laptop's export.
  ASSERT_TRUE(alice.invoke("set_sound_prefs", args({{"playSound", true}, {"soundChoice", "bell"}})).ok);
  EXPECT_EQ(alice.invoke("sync_settings"), (ReplyOutcome{true, "null"}));
  EXPECT_TRUE(laptop.settle([&] {
    json::Value theirs = settings_doc_of(laptop.invoke("export_user_settings"));
    return settings_register(theirs, {"sound_choice"}) == R"("bell")" &&
           settings_register(theirs, {"workspace_order"}) == R"(["ws:b","ws:a","ws:b"])";
  })) << "the laptop never merged the published document";
}

TEST(UserSettingsCommandsEndToEnd, BackupNowThenTheStatusCountsTheUploads) {
  RealCoreShells net;
  RealDevice& alice = net.first_device("alice");
  net.first_device("bob");
  const std::string dm = json_text(alice.invoke("open_dm", args({{"peer", "bob"}, {"workspaceId", kSettingsWorkspace}})));
  ASSERT_TRUE(alice.open_send_gate(dm));
  ASSERT_TRUE(alice.invoke("send_message", args({{"conv", dm}, {"body", "keep this"}})).ok);

  EXPECT_EQ(alice.invoke("is_message_backup_enabled"), (ReplyOutcome{true, "false"}));
  EXPECT_EQ(settings_register(settings_doc_of(alice.invoke("set_message_backup", args({{"on", true}}))), {"message_backup"}),
            "true");
  EXPECT_EQ(alice.invoke("is_message_backup_enabled"), (ReplyOutcome{true, "true"}));
  json::Value usage = json_of(alice.invoke("backup_messages_now"));
  EXPECT_EQ(json::to_text(member(usage, "conversations")), "1") << json::to_text(usage);
  json::Value status = json_of(alice.invoke("message_backup_status"));
  EXPECT_EQ(json::to_text(member(status, "is_enabled")), "true");
  EXPECT_EQ(json::to_text(member(status, "is_org_allowed")), "true");
  EXPECT_EQ(json::to_text(member(status, "conversations")), "1") << json::to_text(status);
  EXPECT_EQ(json::to_text(member(status, "last_error")), R"("")");
  EXPECT_NE(json::to_text(member(status, "bytes")), "0");

  // Turned off, the server deletes them.
  ASSERT_TRUE(alice.invoke("set_message_backup", args({{"on", false}})).ok);
  status = json_of(alice.invoke("message_backup_status"));
  EXPECT_EQ(json::to_text(member(status, "conversations")), "0") << json::to_text(status);
  EXPECT_EQ(json::to_text(member(status, "last_uploaded_ms")), "0");
}

TEST(SyncStateCommandsEndToEnd, WrittenOnOneDeviceListedOnTheOther) {
  RealCoreShells net;
  RealDevice& alice = net.first_device("alice");
  RealDevice& laptop = net.approved_device(alice, "alice", "laptop");
  RealDevice& bob = net.first_device("bob");
  const std::string dm = json_text(alice.invoke("open_dm", args({{"peer", "bob"}, {"workspaceId", kSettingsWorkspace}})));
  ASSERT_TRUE(dm.starts_with("dm:")) << dm;

  for (const char* list : {"list_drafts", "list_bookmarks", "list_archived_conversations", "list_read_cursors"}) {
    EXPECT_EQ(laptop.invoke(list), (ReplyOutcome{true, "[]"})) << list;
  }
  const std::pair<const char*, std::string> writes[] = {
      {"save_draft", args({{"conversation", dm}, {"text", "half a thought"}, {"replyTo", ""}, {"savedAtMs", 10}})},
      {"set_bookmark",
       args({{"conversation", dm}, {"messageId", "msg:1"}, {"on", true}, {"savedAtMs", 20}, {"note", "later"}})},
      {"set_conversation_archived", args({{"conversation", dm}, {"archived", true}, {"archivedAtMs", 30}})},
      {"set_read_cursor", args({{"conversation", dm}, {"lastReadMs", 40}})},
  };
  for (const auto& [command, json_args] : writes) EXPECT_EQ(alice.invoke(command, json_args), (ReplyOutcome{true, "null"}));

  // The writes await no answer: the laptop lists them once the server has taken them.
  const std::pair<const char*, std::string> lists[] = {
      {"list_drafts", R"([{"conversation":")" + dm + R"(","text":"half a thought","replyTo":"","savedAtMs":10}])"},
      {"list_bookmarks", R"([{"conversation":")" + dm + R"(","messageId":"msg:1","savedAtMs":20,"note":"later"}])"},
      {"list_archived_conversations", R"([{"conversation":")" + dm + R"(","archivedAtMs":30}])"},
      {"list_read_cursors", R"([{"conversation":")" + dm + R"(","lastReadMs":40}])"},
  };
  for (const auto& [command, listed] : lists) {
    EXPECT_TRUE(laptop.settle([&] { return laptop.invoke(command) == ReplyOutcome{true, listed}; }))
        << command << " answers " << laptop.invoke(command).body;
  }

  // A receipt is a fellow member's cursor: bob's shows to alice, alice's own does not.
  EXPECT_EQ(alice.invoke("list_read_receipts", args({{"conversation", dm}})), (ReplyOutcome{true, "[]"}));
  ASSERT_EQ(bob.invoke("set_read_cursor", args({{"conversation", dm}, {"lastReadMs", 55}})), (ReplyOutcome{true, "null"}));
  const ReplyOutcome receipt{true, R"([{"user":"bob","lastReadMs":55}])"};
  EXPECT_TRUE(alice.settle([&] { return alice.invoke("list_read_receipts", args({{"conversation", dm}})) == receipt; }));
  EXPECT_EQ(alice.invoke("list_read_receipts", args({{"conversation", "dm:unknown"}})),
            (ReplyOutcome{false, "not a member"}));

  // Unmarking and unarchiving take the entries off the lists.
  ASSERT_TRUE(alice.invoke("set_bookmark", args({{"conversation", dm}, {"messageId", "msg:1"}, {"on", false},
                                                {"savedAtMs", 21}, {"note", ""}}))
                  .ok);
  ASSERT_TRUE(alice.invoke("set_conversation_archived", args({{"conversation", dm}, {"archived", false}, {"archivedAtMs", 31}})).ok);
  EXPECT_TRUE(laptop.settle([&] {
    return laptop.invoke("list_bookmarks") == ReplyOutcome{true, "[]"} &&
           laptop.invoke("list_archived_conversations") == ReplyOutcome{true, "[]"};
  }));

  // Push: the test push needs this device's registration.
  EXPECT_EQ(alice.invoke("test_push"), (ReplyOutcome{false, "no_push_token"}));
  EXPECT_EQ(alice.invoke("register_push_token", args({{"platform", "wns"}, {"token", ""}})),
            (ReplyOutcome{false, "missing_token"}));
  EXPECT_EQ(alice.invoke("register_push_token", args({{"platform", "wns"}, {"token", "t0k"}})),
            (ReplyOutcome{true, "null"}));
  EXPECT_EQ(alice.invoke("test_push"), (ReplyOutcome{true, "null"}));
  EXPECT_EQ(laptop.invoke("test_push"), (ReplyOutcome{false, "no_push_token"})) << "registrations are per device";
}

TEST(SyncStateCommandsEndToEnd, ScheduledMessagesReachThePeerFilledFromTheVariables) {
  RealCoreShells net;
  RealDevice& alice = net.first_device("alice");
  RealDevice& bob = net.first_device("bob");
  RealDevice& carol = net.first_device("carol");
  const std::string dm = json_text(alice.invoke("open_dm", args({{"peer", "bob"}, {"workspaceId", kSettingsWorkspace}})));
  ASSERT_TRUE(alice.open_send_gate(dm));
  // The server holds the schedules of a server-visible conversation.
  const std::string udm = json_text(alice.invoke("open_unsecured_dm", args({{"peer", "carol"}, {"workspaceId", kSettingsWorkspace}})));
  ASSERT_TRUE(udm.starts_with("udm:")) << udm;
  ASSERT_EQ(carol.invoke("accept_unsecured_dm", args({{"conv", udm}, {"accept", true}})), (ReplyOutcome{true, R"("granted")"}));

  EXPECT_EQ(alice.invoke("scheduled_vars"), (ReplyOutcome{true, "{}"}));
  EXPECT_EQ(alice.invoke("set_scheduled_var", args({{"key", "greeting"}, {"value", "hi"}})), (ReplyOutcome{true, "null"}));
  EXPECT_EQ(alice.invoke("set_scheduled_var", args({{"key", "name"}, {"value", "Bo"}})), (ReplyOutcome{true, "null"}));
  EXPECT_EQ(alice.invoke("remove_scheduled_var", args({{"key", "never set"}})), (ReplyOutcome{true, "null"}));

  // Both come due a few seconds from now: the local one by the flush, the server's on its tick.
  const std::int64_t due = unix_now_ms() + 3000;
  const std::string local = json_text(alice.invoke(
      "schedule_message", args({{"conversation", dm}, {"body", "{{greeting}} {{name}}, {{unset}}"}, {"sendAtMs", due}, {"replyTo", ""}})));
  ASSERT_TRUE(local.starts_with("sched:")) << local;
  const std::string held =
      json_text(alice.invoke("schedule_message", args({{"conversation", udm}, {"body", "{{greeting}} from the server"}, {"sendAtMs", due}})));
  ASSERT_TRUE(held.starts_with("msg:")) << held;
  json::Value listed = json_of(alice.invoke("scheduled_messages"));
  ASSERT_TRUE(listed.is_array() && listed.as_array().size() == 2) << json::to_text(listed);
  for (const json::Value& entry : listed.as_array()) {
    const bool is_local = text_of(entry, "id") == local;
    EXPECT_EQ(json::to_text(member(entry, "serverHeld")), is_local ? "false" : "true");
    EXPECT_EQ(text_of(entry, "replyTo"), "");
    EXPECT_EQ(json::to_text(member(entry, "recurrenceMs")), "null");
  }
  EXPECT_EQ(alice.invoke("flush_due_scheduled"), (ReplyOutcome{true, "[]"})) << "nothing is due yet";
  // A variable changed after the scheduling is sent with its new value.
  ASSERT_TRUE(alice.invoke("set_scheduled_var", args({{"key", "name"}, {"value", "Bob"}})).ok);
  EXPECT_EQ(alice.invoke("scheduled_vars"), (ReplyOutcome{true, R"({"greeting":"hi","name":"Bob"})"}));

  ReplyOutcome flushed;
  EXPECT_TRUE(alice.settle([&] {
    flushed = alice.invoke("flush_due_scheduled");
    return flushed != ReplyOutcome{true, "[]"};
  }));
  EXPECT_EQ(flushed, (ReplyOutcome{true, "[\"" + local + "\"]"}));
  auto sent = bob.poll_until([&](const json::Value& e) { return kind_of(e) == "message" && text_of(e, "conversation") == dm; });
  ASSERT_TRUE(sent) << "bob never received the local scheduled message";
  EXPECT_EQ(text_of(*sent, "body"), "hi Bob, {{unset}}");
  auto posted = carol.poll_until([&](const json::Value& e) { return kind_of(e) == "message" && text_of(e, "conversation") == udm; });
  ASSERT_TRUE(posted) << "the server never posted its scheduled message";
  EXPECT_EQ(text_of(*posted, "body"), "{{greeting}} from the server") << "server-held texts are not filled in";
  EXPECT_EQ(alice.invoke("scheduled_messages"), (ReplyOutcome{true, "[]"}));
  EXPECT_EQ(alice.invoke("cancel_scheduled", args({{"id", local}})), (ReplyOutcome{false, "unknown scheduled message"}));
}

}  // namespace
}  // namespace velnor::desktop
