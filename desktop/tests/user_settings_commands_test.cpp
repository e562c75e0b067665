// The user-settings commands against the fake core: the payload each sends, field for field (the mute
// times as converted from `untilMs`), the answer for the core's reply (the settings document as a JSON
// string, never as an object), and the argument errors that keep anything from being sent.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/settings/notification_rules.h"
#include "desktop/tests/core_command_cases.h"
#include "json/record.h"

namespace velnor::desktop {
namespace {

using namespace testing;
namespace c = commands;

// A settings document with quotes and a backslash: the answer must carry it escaped, as one string.
const std::string kSettingsDoc = R"({"default_level":{"value":"mentions","ts":5,"device":"dev-1"},"home_streams":{"value":"a\\b","ts":6,"device":"dev-1"}})";
// Built from the document above, so the two must stay in this order: constants in one file are
// initialised from top to bottom. Turning a string into JSON escapes it a second time: each quote
// in the document becomes \" and the two backslashes in a\\b become four. A command that answered
// the document as an object would differ from this at the first character.
const std::string kSettingsAnswer = json::to_text(kSettingsDoc);

// Rows with a core reply show what is sent, and rows with nullptr in that place show arguments
// refused with an error text. The odd values that go through, such as an empty level, an empty
// workspace and "inherit", show that level and target are not checked on this side. Null is
// different: it has the wrong type for a string and is refused.
TEST(NotificationLevelCommands, SendTheirFieldsAndAnswerTheDocumentAsAString) {
  // The member pointers pick which fields of the sent command are compared, and in which order.
  // The last column of a row is the JSON array of those fields, so one pointer gives ["Mentions"]
  // with its capital letter kept.
  const auto default_level = fields<&c::SetDefaultLevel::level>();
  // The argument key is exactly "ws". The row that passes "workspaceId" instead is answered as if
  // the key were absent, and the error names the key that was expected.
  const auto workspace_level = fields<&c::SetWorkspaceLevel::ws, &c::SetWorkspaceLevel::level>();
  // Two pointers give a two-element array in pointer order, conversation first:
  // ["dm:1","nothing"]. Swapping them here means swapping the expected arrays too.
  const auto conversation_level = fields<&c::SetConversationLevel::conv, &c::SetConversationLevel::level>();
  // The field is a string holding JSON text, under the camelCase key scheduleJson. Text with
  // trailing characters after its closing brace still goes through unchanged, while a real JSON
  // object in that place is refused as a map.
  const auto schedule = fields<&c::SetNotifySchedule::schedule_json>();
  // A row reads: command name, argument JSON, the core's scripted reply, the expected outcome as
  // success flag and text, then the fields to compare and their expected JSON. Rows refused for
  // their arguments have nullptr as the reply and leave out the last two columns, since there is
  // no payload to compare.
  const CoreCase cases[] = {
      // Level texts reach the core as they are: it alone maps them.
      {"set_default_level", R"({"level":"Mentions"})", answers(kSettingsDoc), {true, kSettingsAnswer}, default_level,
       R"(["Mentions"])"},
      {"set_default_level", R"({"level":""})", answers(kSettingsDoc), {true, kSettingsAnswer}, default_level, R"([""])"},
      {"set_default_level", R"({"level":null})", nullptr,
       {false, "invalid args `level` for command `set_default_level`: invalid type: unit value, expected a string"}},
      {"set_workspace_level", R"({"ws":"","level":"inherit"})", answers(kSettingsDoc), {true, kSettingsAnswer},
       workspace_level, R"(["","inherit"])"},
      {"set_workspace_level", R"({"workspaceId":"ws:1","level":"all"})", nullptr,
       {false, "command set_workspace_level missing required key ws"}},
      {"set_conversation_level", R"({"conv":"dm:1","level":"nothing"})", answers(kSettingsDoc),
       {true, kSettingsAnswer}, conversation_level, R"(["dm:1","nothing"])"},
      {"set_conversation_level", R"({"conv":"dm:1"})", nullptr,
       {false, "command set_conversation_level missing required key level"}},
      // The schedule text is not parsed here.
      {"set_notify_schedule", R"({"scheduleJson":"{\"days\":[]} trailing"})", answers(kSettingsDoc),
       {true, kSettingsAnswer}, schedule, R"(["{\"days\":[]} trailing"])"},
      {"set_notify_schedule", R"({"scheduleJson":{"days":[]}})", nullptr,
       {false, "invalid args `scheduleJson` for command `set_notify_schedule`: invalid type: map, expected a string"}},
  };
  run_cases(cases);
}

// The number is read as a double and turned into an optional whole count: a negative one gives
// null, a fraction is cut off, and one too large becomes the highest signed 64-bit value. The sign
// has to be looked at before the fraction is cut: -0.5 must give null, but cut first it would
// become 0, which is a value of its own and is sent as 0.
TEST(NotificationLevelCommands, MuteTimesAreTruncatedSaturatedOrCleared) {
  // 9223372036854775807 has no exact double and is read as 9223372036854775808, one past the
  // signed 64-bit range. It comes out right only because the conversion saturates, as it does for
  // 1e30. A plain cast of such a value would be undefined behaviour.
  const auto conv_mute = fields<&c::MuteConversation::conv, &c::MuteConversation::until_ms>();
  // The same conversion with a workspace as target: 2.5e3 is sent as 2500, written without
  // exponent or fraction. An empty workspace is accepted, but leaving out the key is an error even
  // when the time is valid.
  const auto ws_mute = fields<&c::MuteWorkspace::ws, &c::MuteWorkspace::until_ms>();
  // This command has no target, so its array holds the time alone. -1e30 gives null and not the
  // lowest 64-bit value: saturation applies at the upper end only.
  const auto dnd = fields<&c::SetGlobalDnd::until_ms>();
  // The time must be a JSON number. The string "5" and the boolean true are refused rather than
  // converted, and a missing key has its own text, distinct from that for a wrong type.
  const CoreCase cases[] = {
      {"mute_conversation", R"({"conv":"dm:1","untilMs":-1})", answers(kSettingsDoc), {true, kSettingsAnswer},
       conv_mute, R"(["dm:1",null])"},
      {"mute_conversation", R"({"conv":"dm:1","untilMs":-0.5})", answers(kSettingsDoc), {true, kSettingsAnswer},
       conv_mute, R"(["dm:1",null])"},
      {"mute_conversation", R"({"conv":"dm:1","untilMs":0})", answers(kSettingsDoc), {true, kSettingsAnswer},
       conv_mute, R"(["dm:1",0])"},
      {"mute_conversation", R"({"conv":"dm:1","untilMs":1.9})", answers(kSettingsDoc), {true, kSettingsAnswer},
       conv_mute, R"(["dm:1",1])"},
      {"mute_conversation", R"({"conv":"dm:1","untilMs":1e30})", answers(kSettingsDoc), {true, kSettingsAnswer},
       conv_mute, R"(["dm:1",9223372036854775807])"},
      {"mute_conversation", R"({"conv":"dm:1","untilMs":9223372036854775807})", answers(kSettingsDoc),
       {true, kSettingsAnswer}, conv_mute, R"(["dm:1",9223372036854775807])"},
      {"mute_conversation", R"({"conv":"dm:1","untilMs":1766000000000})", answers(kSettingsDoc),
       {true, kSettingsAnswer}, conv_mute, R"(["dm:1",1766000000000])"},
      {"mute_conversation", R"({"conv":"dm:1","untilMs":"5"})", nullptr,
       {false, R"(invalid args `untilMs` for command `mute_conversation`: invalid type: string "5", expected f64)"}},
      {"mute_conversation", R"({"conv":"dm:1"})", nullptr,
       {false, "command mute_conversation missing required key untilMs"}},
      {"mute_workspace", R"({"ws":"","untilMs":2.5e3})", answers(kSettingsDoc), {true, kSettingsAnswer}, ws_mute,
       R"(["",2500])"},
      {"mute_workspace", R"({"untilMs":5})", nullptr, {false, "command mute_workspace missing required key ws"}},
      {"set_global_dnd", R"({"untilMs":-1e30})", answers(kSettingsDoc), {true, kSettingsAnswer}, dnd, R"([null])"},
      {"set_global_dnd", R"({"untilMs":1766000000000.75})", answers(kSettingsDoc), {true, kSettingsAnswer}, dnd,
       R"([1766000000000])"},
      // An unmute is a negative number: null is refused.
      {"set_global_dnd", R"({"untilMs":null})", nullptr,
       {false, "invalid args `untilMs` for command `set_global_dnd`: invalid type: unit value, expected f64"}},
      {"set_global_dnd", R"({"untilMs":true})", nullptr,
       {false, "invalid args `untilMs` for command `set_global_dnd`: invalid type: boolean `true`, expected f64"}},
  };
  run_cases(cases);
}

TEST(SettingsDocumentCommands, SendTheirFieldsAndAnswer) {
  // The flag must be a real JSON boolean, as the string "false" is refused. The sound name may be
  // empty and is sent so.
  const auto sound = fields<&c::SetSoundPrefs::play_sound, &c::SetSoundPrefs::sound_choice>();
  // The blanks around the text must survive: it is neither trimmed nor parsed and written again on
  // its way to the core.
  const auto streams = fields<&c::SetHomeStreams::blob>();
  // The one field is itself a list, hence the double brackets: [["ws:b","ws:a","ws:b"]]. Order and
  // duplicates are kept, and an empty list is sent as [[]]. A single element of the wrong type
  // refuses the whole command.
  const auto order = fields<&c::SetWorkspaceOrder::order>();
  const auto plugin = fields<&c::SetPluginEnabled::plugin_id, &c::SetPluginEnabled::on>();
  // Even a text of three blanks is handed on, so judging the document is left to the core's reply.
  const auto import = fields<&c::ImportUserSettings::blob>();
  // The same string is the scripted failure and the expected answer, which shows that the core's
  // text comes back with nothing added or cut.
  const std::string unreadable = "unreadable settings document: expected a value at line 1 column 2";
  // Export and sync take no arguments, so their rows use sent_once with an empty array in place of
  // a field list. Their answers differ: export gives the document as a string, while sync gives
  // null on success, like the import.
  const CoreCase cases[] = {
      {"set_sound_prefs", R"({"playSound":false,"soundChoice":""})", answers(kSettingsDoc), {true, kSettingsAnswer},
       sound, R"([false,""])"},
      {"set_sound_prefs", R"({"playSound":"false","soundChoice":"chime"})", nullptr,
       {false, R"(invalid args `playSound` for command `set_sound_prefs`: invalid type: string "false", expected a boolean)"}},
      {"set_sound_prefs", R"({"playSound":true})", nullptr,
       {false, "command set_sound_prefs missing required key soundChoice"}},
      {"set_home_streams", R"({"blob":" {\"x\":1} "})", answers(kSettingsDoc), {true, kSettingsAnswer}, streams,
       R"([" {\"x\":1} "])"},
      {"set_workspace_order", R"({"order":["ws:b","ws:a","ws:b"]})", answers(kSettingsDoc), {true, kSettingsAnswer},
       order, R"([["ws:b","ws:a","ws:b"]])"},
      {"set_workspace_order", R"({"order":[]})", answers(kSettingsDoc), {true, kSettingsAnswer}, order, R"([[]])"},
      {"set_workspace_order", R"({"order":["ws:a",1]})", nullptr,
       {false, "invalid args `order` for command `set_workspace_order`: invalid type: integer `1`, expected a string"}},
      {"set_plugin_enabled", R"({"pluginId":"polls","on":false})", answers(kSettingsDoc), {true, kSettingsAnswer},
       plugin, R"(["polls",false])"},
      {"set_plugin_enabled", R"({"on":true})", nullptr,
       {false, "command set_plugin_enabled missing required key pluginId"}},
      // The import answers null; an unreadable text is the core's refusal, passed on.
      {"import_user_settings", R"({"blob":"   "})", succeeds(), {true, "null"}, import, R"(["   "])"},
      {"import_user_settings", R"({"blob":"{"})", fails(unreadable), {false, unreadable}, import, R"(["{"])"},
      {"import_user_settings", R"({"blob":{}})", nullptr,
       {false, "invalid args `blob` for command `import_user_settings`: invalid type: map, expected a string"}},
      {"export_user_settings", "{}", answers(kSettingsDoc), {true, kSettingsAnswer},
       sent_once<c::ExportUserSettings>(), "[]"},
      {"sync_settings", "{}", succeeds(), {true, "null"}, sent_once<c::SyncSettings>(), "[]"},
      {"sync_settings", "{}", fails("unauthorized"), {false, "unauthorized"}, sent_once<c::SyncSettings>(), "[]"},
  };
  run_cases(cases);
}

// The decision is answered as a JSON object with snake_case keys, not as a string like the
// settings document. The first row has two different flags, so a mix-up of the two would show; the
// second row alone would not reveal it.
TEST(NotificationEvaluationCommand, SendsItsFieldsAndAnswersTheDecision) {
  // The minute is an unsigned 16-bit number and that type sets the only bound seen here: 65535 is
  // sent although a week has just 10080 minutes, while 65536 and -1 are refused. 60.0 is refused
  // too, because a number written with a fraction part counts as floating point even when it is
  // whole.
  const auto evaluation = fields<&c::EvaluateNotification::conv, &c::EvaluateNotification::workspace_id,
                                 &c::EvaluateNotification::is_mention, &c::EvaluateNotification::local_week_minute>();
  // The last row lacks both conv and localWeekMinute, and the error names conv, the first of the
  // two in field order.
  const CoreCase cases[] = {
      {"evaluate_notification", R"({"conv":"dm:1","workspaceId":"","isMention":true,"localWeekMinute":65535})",
       answers(NotificationDecision{false, true}), {true, R"({"should_alert":false,"should_increment_unread":true})"},
       evaluation, R"(["dm:1","",true,65535])"},
      {"evaluate_notification", R"({"conv":"ch:1","workspaceId":"ws:1","isMention":false,"localWeekMinute":0})",
       answers(NotificationDecision{true, true}), {true, R"({"should_alert":true,"should_increment_unread":true})"},
       evaluation, R"(["ch:1","ws:1",false,0])"},
      {"evaluate_notification", R"({"conv":"dm:1","workspaceId":"","isMention":true,"localWeekMinute":65536})", nullptr,
       {false, "invalid args `localWeekMinute` for command `evaluate_notification`: invalid value: integer `65536`, "
               "expected u16"}},
      {"evaluate_notification", R"({"conv":"dm:1","workspaceId":"","isMention":true,"localWeekMinute":-1})", nullptr,
       {false, "invalid args `localWeekMinute` for command `evaluate_notification`: invalid value: integer `-1`, "
               "expected u16"}},
      {"evaluate_notification", R"({"conv":"dm:1","workspaceId":"","isMention":true,"localWeekMinute":60.0})", nullptr,
       {false, "invalid args `localWeekMinute` for command `evaluate_notification`: invalid type: floating point "
               "`60.0`, expected u16"}},
      // A conversation without a workspace passes "", never null.
      {"evaluate_notification", R"({"conv":"dm:1","workspaceId":null,"isMention":true,"localWeekMinute":1})", nullptr,
       {false, "invalid args `workspaceId` for command `evaluate_notification`: invalid type: unit value, expected a "
               "string"}},
      {"evaluate_notification", R"({"workspaceId":"","isMention":true})", nullptr,
       {false, "command evaluate_notification missing required key conv"}},
  };
  run_cases(cases);
}

// The answers come in four shapes here: a status record, a bare boolean, the settings document as
// a string for the switch, and a usage record for a backup run. A failure from the core is passed
// on word for word in each row that has one.
TEST(MessageBackupCommands, SendTheirFieldsAndAnswerTheirRecords) {
  // 5000000000 is above 4294967295, the highest unsigned 32-bit value, so a byte count narrowed on
  // the way would show in the answer. The error text holds a closing bracket right before its end
  // quote, which matters for the raw strings below.
  const c::BackupStatus status{.is_enabled = true, .is_org_allowed = true, .conversations = 2, .bytes = 5000000000,
                               .last_uploaded_ms = 1766000000000, .quota_bytes = 67108864,
                               .last_error = "request refused (message backup put)", .pending = 1};
  // The status answer needs the raw-string delimiter x: it contains )" after "put", which would
  // end a plain R"(...)" too early. The row with an empty BackupUsage shows that zero counts are
  // written out and not left out.
  const CoreCase cases[] = {
      {"message_backup_status", "{}", answers(status),
       {true, R"x({"is_enabled":true,"is_org_allowed":true,"conversations":2,"bytes":5000000000,)x"
              R"x("last_uploaded_ms":1766000000000,"quota_bytes":67108864,)x"
              R"x("last_error":"request refused (message backup put)","pending":1})x"},
       sent_once<c::MessageBackupStatus>(), "[]"},
      {"message_backup_status", "{}", fails("transport error: closed awaiting message backup list"),
       {false, "transport error: closed awaiting message backup list"}, sent_once<c::MessageBackupStatus>(), "[]"},
      {"is_message_backup_enabled", "{}", answers(false), {true, "false"}, sent_once<c::IsMessageBackupEnabled>(),
       "[]"},
      {"set_message_backup", R"({"on":true})", answers(kSettingsDoc), {true, kSettingsAnswer},
       fields<&c::SetMessageBackup::on>(), "[true]"},
      {"set_message_backup", R"({"on":false})", fails("request refused (message backup delete)"),
       {false, "request refused (message backup delete)"}, fields<&c::SetMessageBackup::on>(), "[false]"},
      {"set_message_backup", R"({"on":1})", nullptr,
       {false, "invalid args `on` for command `set_message_backup`: invalid type: integer `1`, expected a boolean"}},
      {"set_message_backup", R"({})", nullptr, {false, "command set_message_backup missing required key on"}},
      {"backup_messages_now", "{}", answers(c::BackupUsage{.conversations = 3, .bytes = 4096}),
       {true, R"({"conversations":3,"bytes":4096})"}, sent_once<c::BackupMessagesNow>(), "[]"},
      {"backup_messages_now", "{}", answers(c::BackupUsage{}), {true, R"({"conversations":0,"bytes":0})"},
       sent_once<c::BackupMessagesNow>(), "[]"},
  };
  run_cases(cases);
}

// Every row of both areas shares the road's failures; they are checked once on one row each, and the
// missing server on every row (which also shows that each is registered).
TEST(SettingsAndSyncStateCommands, FailOnTheRoadWithItsTexts) {
  // The two failures differ in how far the command gets. With closed() there is no payload to
  // compare, while with drops() the command does reach the core and its fields are checked, but no
  // reply follows.
  const CoreCase cases[] = {
      {"set_default_level", R"({"level":"all"})", closed(), {false, "core actor stopped"}},
      {"set_default_level", R"({"level":"all"})", drops(), {false, "core command timed out or the core actor stopped"},
       fields<&c::SetDefaultLevel::level>(), R"(["all"])"},
      {"list_drafts", "{}", closed(), {false, "core actor stopped"}},
      {"list_drafts", "{}", drops(), {false, "core command timed out or the core actor stopped"},
       sent_once<c::ListDrafts>(), "[]"},
  };
  run_cases(cases);

  FakeCoreShell s;  // no core in place
  // Each row needs every required key with the right type. Arguments are read first, so a gap here
  // would give an argument error in place of the missing-server text. The values themselves can be
  // empty or dummies, as no core sees them.
  const std::vector<std::pair<const char*, const char*>> valid = {
      {"set_default_level", R"({"level":"all"})"},
      {"set_workspace_level", R"({"ws":"w","level":"all"})"},
      {"set_conversation_level", R"({"conv":"c","level":"all"})"},
      {"mute_workspace", R"({"ws":"w","untilMs":1})"},
      {"mute_conversation", R"({"conv":"c","untilMs":1})"},
      {"set_global_dnd", R"({"untilMs":-1})"},
      {"set_notify_schedule", R"({"scheduleJson":""})"},
      {"set_sound_prefs", R"({"playSound":true,"soundChoice":"chime"})"},
      {"set_home_streams", R"({"blob":""})"},
      {"set_workspace_order", R"({"order":[]})"},
      {"set_plugin_enabled", R"({"pluginId":"p","on":true})"},
      {"import_user_settings", R"({"blob":""})"},
      {"export_user_settings", "{}"},
      {"sync_settings", "{}"},
      {"evaluate_notification", R"({"conv":"c","workspaceId":"","isMention":false,"localWeekMinute":0})"},
      {"message_backup_status", "{}"},
      {"is_message_backup_enabled", "{}"},
      {"set_message_backup", R"({"on":false})"},
      {"backup_messages_now", "{}"},
      {"save_draft", R"({"conversation":"c","text":"t","replyTo":"","savedAtMs":1})"},
      {"list_drafts", "{}"},
      {"set_bookmark", R"({"conversation":"c","messageId":"m","on":true,"savedAtMs":1,"note":""})"},
      {"list_bookmarks", "{}"},
      {"set_conversation_archived", R"({"conversation":"c","archived":true,"archivedAtMs":1})"},
      {"list_archived_conversations", "{}"},
      {"set_read_cursor", R"({"conversation":"c","lastReadMs":1})"},
      {"list_read_cursors", "{}"},
      {"list_read_receipts", R"({"conversation":"c"})"},
      {"register_push_token", R"({"platform":"p","token":"t"})"},
      {"test_push", "{}"},
      {"schedule_message", R"({"conversation":"c","body":"b","sendAtMs":1})"},
      {"schedule_recurring_message", R"({"conversation":"c","template":"t","firstAtMs":1,"recurrenceMs":1})"},
      {"scheduled_messages", "{}"},
      {"cancel_scheduled", R"({"id":"sched:1"})"},
      {"send_scheduled_now", R"({"id":"sched:1"})"},
      {"flush_due_scheduled", "{}"},
      {"scheduled_vars", "{}"},
      {"set_scheduled_var", R"({"key":"k","value":"v"})"},
      {"remove_scheduled_var", R"({"key":"k"})"},
  };
  // Pins the length of the list, so a row dropped by accident is noticed. Adding a command means
  // adding its row and raising this number.
  EXPECT_EQ(valid.size(), 39u);
  for (auto [command, json_args] : valid) {
    // The brackets around ReplyOutcome{...} are needed: the preprocessor does not treat braces as
    // grouping and would split the macro's arguments at the comma. Streaming the command names the
    // failing row, since the expected text is the same for all of them.
    EXPECT_EQ(s.invoke(command, json_args),
              (platform::ReplyOutcome{false, "no server configured — set your server URL first"}))
        << command;
  }
  // The arguments are read before the server is looked for.
  EXPECT_EQ(s.invoke("set_message_backup", "{}"),
            (platform::ReplyOutcome{false, "command set_message_backup missing required key on"}));
}

}  // namespace
}  // namespace velnor::desktop
