// The sync-state commands against the fake core: drafts, bookmarks, archives, read state, push and
// scheduled messages with their variables. Each sends its payload field for field (an empty `replyTo` of
// schedule_message as none), answers the core's records with the interface's keys, and refuses bad
// arguments before anything is sent.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/tests/core_command_cases.h"
#include "desktop/views/shell_views.h"

namespace velnor::desktop {
namespace {

using namespace testing;
namespace c = commands;

// Timestamps pass through as signed 64-bit integers: negative, zero and the largest value all
// arrive unchanged. Only the JSON type of an argument is judged here.
TEST(DraftBookmarkArchiveCommands, SendTheirFieldsAndAnswerTheServersLists) {
  // The members stand in the order of the expected array, so moving one means changing each draft
  // case. The text " hi " arrives with its spaces, and an empty replyTo stays an empty string
  // here, unlike in schedule_message, where it becomes none.
  const auto draft = fields<&c::SaveDraft::conversation, &c::SaveDraft::text, &c::SaveDraft::reply_to,
                            &c::SaveDraft::saved_at_ms>();
  // Five members for five arguments, with the flag between the message id and the time. The false
  // case expects the note "n" still in last place.
  const auto bookmark = fields<&c::SetBookmark::conversation, &c::SetBookmark::message_id, &c::SetBookmark::on,
                               &c::SetBookmark::saved_at_ms, &c::SetBookmark::note>();
  // The time is expected as an integer. An argument of 1e3 is refused although its value is whole,
  // and the error prints it as 1000.0.
  const auto archive = fields<&c::SetConversationArchived::conversation, &c::SetConversationArchived::archived,
                              &c::SetConversationArchived::archived_at_ms>();
  // The second draft has a reply target and a time of -3. The expected JSON keeps both, in the
  // order the core gave the drafts, and the first draft's empty reply target is written as an
  // empty string, not left out.
  const std::vector<proto::Draft> drafts = {{"dm:1", "half a thought", "", 10}, {"ch:2", "x", "msg:9", -3}};
  const std::vector<proto::Bookmark> bookmarks = {{"dm:1", "msg:1", 20, "read later"}};
  // A time of 0 must still be written as 0 and not dropped as if it were unset.
  const std::vector<ArchivedView> archived = {{"dm:1", 30}, {"ch:2", 0}};
  // A row holds the command, its arguments, the core's scripted answer, the expected reply, and
  // then how to read the sent command and what it must contain. Rows for refused arguments have
  // nullptr as the answer and end after the reply, since nothing reaches the core. The save with
  // 9223372036854775807 fails in the core, yet its fields are still compared: sending and
  // answering are checked apart. That number would not survive a trip through a double, so it also
  // shows that integers are kept exact.
  const CoreCase cases[] = {
      {"save_draft", R"({"conversation":"dm:1","text":" hi ","replyTo":"","savedAtMs":-5})", succeeds(),
       {true, "null"}, draft, R"(["dm:1"," hi ","",-5])"},
      {"save_draft", R"({"conversation":"dm:1","text":"hi","replyTo":"msg:2","savedAtMs":9223372036854775807})",
       fails("transport error: not connected"), {false, "transport error: not connected"}, draft,
       R"(["dm:1","hi","msg:2",9223372036854775807])"},
      {"save_draft", R"({"conversation":"dm:1","text":"hi","replyTo":null,"savedAtMs":1})", nullptr,
       {false, "invalid args `replyTo` for command `save_draft`: invalid type: unit value, expected a string"}},
      {"save_draft", R"({"conversation":"dm:1","text":"hi","replyTo":"","savedAtMs":1.5})", nullptr,
       {false, "invalid args `savedAtMs` for command `save_draft`: invalid type: floating point `1.5`, expected i64"}},
      {"save_draft", R"({"conversation":"dm:1","replyTo":"","savedAtMs":1})", nullptr,
       {false, "command save_draft missing required key text"}},
      {"list_drafts", "{}", answers(drafts),
       {true, R"([{"conversation":"dm:1","text":"half a thought","replyTo":"","savedAtMs":10},)"
              R"({"conversation":"ch:2","text":"x","replyTo":"msg:9","savedAtMs":-3}])"},
       sent_once<c::ListDrafts>(), "[]"},
      {"list_drafts", "{}", answers(std::vector<proto::Draft>{}), {true, "[]"}, sent_once<c::ListDrafts>(), "[]"},
      // The command does not look at `on`: an unmark carries its note as given.
      {"set_bookmark", R"({"conversation":"dm:1","messageId":"msg:1","on":false,"savedAtMs":0,"note":"n"})",
       succeeds(), {true, "null"}, bookmark, R"(["dm:1","msg:1",false,0,"n"])"},
      {"set_bookmark", R"({"conversation":"dm:1","messageId":"msg:1","on":"yes","savedAtMs":0,"note":""})", nullptr,
       {false, R"(invalid args `on` for command `set_bookmark`: invalid type: string "yes", expected a boolean)"}},
      {"list_bookmarks", "{}", answers(bookmarks),
       {true, R"([{"conversation":"dm:1","messageId":"msg:1","savedAtMs":20,"note":"read later"}])"},
       sent_once<c::ListBookmarks>(), "[]"},
      {"list_bookmarks", "{}", fails("request refused (list bookmarks)"), {false, "request refused (list bookmarks)"},
       sent_once<c::ListBookmarks>(), "[]"},
      {"set_conversation_archived", R"({"conversation":"ch:2","archived":true,"archivedAtMs":30})", succeeds(),
       {true, "null"}, archive, R"(["ch:2",true,30])"},
      {"set_conversation_archived", R"({"conversation":"ch:2","archived":true,"archivedAtMs":1e3})", nullptr,
       {false, "invalid args `archivedAtMs` for command `set_conversation_archived`: invalid type: floating point "
               "`1000.0`, expected i64"}},
      {"list_archived_conversations", "{}", answers(archived),
       {true, R"([{"conversation":"dm:1","archivedAtMs":30},{"conversation":"ch:2","archivedAtMs":0}])"},
       sent_once<c::ListArchivedConversations>(), "[]"},
  };
  run_cases(cases);
}

// Covers the two read-state lists, which look alike but are keyed differently, and the push
// commands, where the core's error text must come back word for word.
TEST(ReadStateAndPushCommands, SendTheirFieldsAndAnswer) {
  // An empty conversation and a time of -7 are sent as they are, giving ["",-7]; the command
  // itself checks types, not values.
  const auto cursor = fields<&c::SetReadCursor::conversation, &c::SetReadCursor::last_read_ms>();
  // Shared by the answered and the failing receipt case: a closed transport changes the reply but
  // not what was sent.
  const auto receipts = fields<&c::ListReadReceipts::conversation>();
  // Two empty strings are still sent, so judging a token is left to the core. Its token_rejected
  // comes back unchanged as the error body.
  const auto push = fields<&c::RegisterPushToken::platform, &c::RegisterPushToken::token>();
  // Read cursors are listed per conversation, so their objects carry the key conversation.
  const std::vector<proto::ReadCursor> cursors = {{"dm:1", 100}, {"ch:2", 0}};
  // Receipts are listed per user, so the same lastReadMs stands beside the key user. The time of
  // -1 is written as a plain number, not turned into null.
  const std::vector<ReadReceiptView> receipt_list = {{"bob", 90}, {"carol", -1}};
  // An integer argument is judged by how it is written: 2.0 is refused as floating point, "100" as
  // a string, and null as a unit value. With no arguments at all, the error names conversation,
  // the first of the two missing keys. The unknown key conv is not itself reported; the call fails
  // because conversation is absent. An empty list answers [] and not null.
  const CoreCase cases[] = {
      {"set_read_cursor", R"({"conversation":"","lastReadMs":-7})", succeeds(), {true, "null"}, cursor,
       R"(["",-7])"},
      {"set_read_cursor", R"({"conversation":"dm:1","lastReadMs":2.0})", nullptr,
       {false, "invalid args `lastReadMs` for command `set_read_cursor`: invalid type: floating point `2.0`, "
               "expected i64"}},
      {"set_read_cursor", R"({"conversation":"dm:1","lastReadMs":"100"})", nullptr,
       {false, R"(invalid args `lastReadMs` for command `set_read_cursor`: invalid type: string "100", expected i64)"}},
      {"set_read_cursor", R"({"conversation":"dm:1","lastReadMs":null})", nullptr,
       {false, "invalid args `lastReadMs` for command `set_read_cursor`: invalid type: unit value, expected i64"}},
      {"set_read_cursor", "{}", nullptr, {false, "command set_read_cursor missing required key conversation"}},
      {"list_read_cursors", "{}", answers(cursors),
       {true, R"([{"conversation":"dm:1","lastReadMs":100},{"conversation":"ch:2","lastReadMs":0}])"},
       sent_once<c::ListReadCursors>(), "[]"},
      {"list_read_cursors", "{}", answers(std::vector<proto::ReadCursor>{}), {true, "[]"},
       sent_once<c::ListReadCursors>(), "[]"},
      {"list_read_receipts", R"({"conversation":"dm:1"})", answers(receipt_list),
       {true, R"([{"user":"bob","lastReadMs":90},{"user":"carol","lastReadMs":-1}])"}, receipts, R"(["dm:1"])"},
      {"list_read_receipts", R"({"conversation":"dm:1"})", fails("transport error: closed awaiting list read receipts"),
       {false, "transport error: closed awaiting list read receipts"}, receipts, R"(["dm:1"])"},
      {"list_read_receipts", R"({"conv":"dm:1"})", nullptr,
       {false, "command list_read_receipts missing required key conversation"}},
      {"register_push_token", R"({"platform":"","token":""})", succeeds(), {true, "null"}, push, R"(["",""])"},
      {"register_push_token", R"({"platform":"wns","token":"t0k"})", fails("token_rejected"),
       {false, "token_rejected"}, push, R"(["wns","t0k"])"},
      {"register_push_token", R"({"platform":"wns"})", nullptr,
       {false, "command register_push_token missing required key token"}},
      {"test_push", "{}", succeeds(), {true, "null"}, sent_once<c::TestPush>(), "[]"},
      {"test_push", "{}", fails("request refused (test push)"), {false, "request refused (test push)"},
       sent_once<c::TestPush>(), "[]"},
  };
  run_cases(cases);
}

// Messages sent once, recurring ones and actions on an existing id. Rules about content, such as a
// blank body or a zero interval, are answered by the core, so those cases expect the command to be
// sent first.
TEST(ScheduledMessageCommands, SendTheirFieldsAndAnswer) {
  // The reply target is optional in this command and shows as null when there is none. Absent,
  // null and "" all give null, while " msg:2" keeps its leading space: only a fully empty string
  // counts as no reply.
  const auto once = fields<&c::ScheduleMessage::conversation, &c::ScheduleMessage::body,
                           &c::ScheduleMessage::send_at_ms, &c::ScheduleMessage::reply_to>();
  // The argument template fills the member template_text, since template is a reserved word in
  // C++. An interval of 0 is sent on, and the refusal comes from the core.
  const auto recurring =
      fields<&c::ScheduleRecurringMessage::conversation, &c::ScheduleRecurringMessage::template_text,
             &c::ScheduleRecurringMessage::first_at_ms, &c::ScheduleRecurringMessage::recurrence_ms>();
  // The id is sent as given, whether it starts with sched: or msg:, and an unknown one is reported
  // by the core.
  const auto cancel = fields<&c::CancelScheduled::id>();
  // Holds the same single id as a cancellation but reads another command type, so mixing up the
  // two commands would not pass.
  const auto now = fields<&c::SendScheduledNow::id>();
  // Joined into the expected JSON by plain concatenation, which works because it has no character
  // that JSON must escape.
  const std::string sched = "sched:00112233445566778899aabbccddeeff";
  // The first row has no recurrence and must show null; the second repeats every 604800000 ms,
  // which is 7 * 24 * 3600 * 1000, one week. The two creation times differ while the send times
  // are equal, so swapping those fields would show. The {{x}} in the text is listed as stored, not
  // filled in.
  const std::vector<ScheduledView> listed = {
      {"msg:1", "open:1", "hi", "", 100, 50, true, std::nullopt},
      {sched, "dm:1", "weekly {{x}}", "", 100, 40, false, 604800000},
  };
  // Commands that create or send a message answer its id as a JSON string, cancelling answers
  // null, and a flush answers an array of ids, [] when none was due. The id in the reply is the
  // core's: sending msg:1 now answers msg:4, so the command must not echo its argument.
  const CoreCase cases[] = {
      // An empty `replyTo` is no reply, as an absent or null one is.
      {"schedule_message", R"({"conversation":"dm:1","body":"b","sendAtMs":100,"replyTo":""})", answers(sched),
       {true, "\"" + sched + "\""}, once, R"(["dm:1","b",100,null])"},
      {"schedule_message", R"({"conversation":"dm:1","body":"b","sendAtMs":100,"replyTo":null})", answers(sched),
       {true, "\"" + sched + "\""}, once, R"(["dm:1","b",100,null])"},
      {"schedule_message", R"({"conversation":"dm:1","body":"b","sendAtMs":100})", answers(sched),
       {true, "\"" + sched + "\""}, once, R"(["dm:1","b",100,null])"},
      {"schedule_message", R"({"conversation":"open:1","body":"b","sendAtMs":100,"replyTo":" msg:2"})",
       answers("msg:3"), {true, R"("msg:3")"}, once, R"(["open:1","b",100," msg:2"])"},
      {"schedule_message", R"({"conversation":"dm:1","body":"  ","sendAtMs":100})", fails("nothing to schedule"),
       {false, "nothing to schedule"}, once, R"(["dm:1","  ",100,null])"},
      {"schedule_message", R"({"conversation":"dm:1","body":"b","sendAtMs":100,"replyTo":7})", nullptr,
       {false, "invalid args `replyTo` for command `schedule_message`: invalid type: integer `7`, expected a string"}},
      {"schedule_message", R"({"conversation":"dm:1","body":"b","sendAtMs":"100"})", nullptr,
       {false, R"(invalid args `sendAtMs` for command `schedule_message`: invalid type: string "100", expected i64)"}},
      {"schedule_message", R"({"conversation":"dm:1","sendAtMs":100})", nullptr,
       {false, "command schedule_message missing required key body"}},
      {"schedule_recurring_message",
       R"({"conversation":"dm:1","template":"{{greeting}}","firstAtMs":100,"recurrenceMs":0})",
       fails("recurrence interval must be positive"), {false, "recurrence interval must be positive"}, recurring,
       R"(["dm:1","{{greeting}}",100,0])"},
      {"schedule_recurring_message",
       R"({"conversation":"dm:1","template":"t","firstAtMs":100,"recurrenceMs":60000})", answers(sched),
       {true, "\"" + sched + "\""}, recurring, R"(["dm:1","t",100,60000])"},
      {"schedule_recurring_message", R"({"conversation":"dm:1","template":"t","firstAtMs":100})", nullptr,
       {false, "command schedule_recurring_message missing required key recurrenceMs"}},
      {"scheduled_messages", "{}", answers(listed),
       {true, R"([{"id":"msg:1","conversation":"open:1","text":"hi","replyTo":"","sendAtMs":100,"createdAtMs":50,)"
              R"("serverHeld":true,"recurrenceMs":null},)"
              R"({"id":")" + sched + R"(","conversation":"dm:1","text":"weekly {{x}}","replyTo":"","sendAtMs":100,)"
              R"("createdAtMs":40,"serverHeld":false,"recurrenceMs":604800000}])"},
       sent_once<c::ListScheduled>(), "[]"},
      {"scheduled_messages", "{}", answers(std::vector<ScheduledView>{}), {true, "[]"}, sent_once<c::ListScheduled>(),
       "[]"},
      {"cancel_scheduled", R"({"id":"sched:gone"})", fails("unknown scheduled message"),
       {false, "unknown scheduled message"}, cancel, R"(["sched:gone"])"},
      {"cancel_scheduled", R"({"id":"msg:1"})", succeeds(), {true, "null"}, cancel, R"(["msg:1"])"},
      {"send_scheduled_now", R"({"id":"msg:1"})", answers("msg:4"), {true, R"("msg:4")"}, now, R"(["msg:1"])"},
      {"send_scheduled_now", R"({"id":"msg:1"})", fails("trust_gate:bob"), {false, "trust_gate:bob"}, now,
       R"(["msg:1"])"},
      {"send_scheduled_now", R"({"id":1})", nullptr,
       {false, "invalid args `id` for command `send_scheduled_now`: invalid type: integer `1`, expected a string"}},
      {"flush_due_scheduled", "{}", answers(std::vector<std::string>{sched, "sched:ff"}),
       {true, "[\"" + sched + "\",\"sched:ff\"]"}, sent_once<c::FlushDueScheduled>(), "[]"},
      {"flush_due_scheduled", "{}", answers(std::vector<std::string>{}), {true, "[]"},
       sent_once<c::FlushDueScheduled>(), "[]"},
  };
  run_cases(cases);
}

// The variables travel as one JSON object, not as a list of pairs, so the keys themselves become
// member names and need the same escaping and ordering care as values.
TEST(ScheduledVariableCommands, SendTheirFieldsAndAnswerTheMapAsAnObject) {
  // An empty key is a valid name here and is sent as ["","v"]. A number as value is refused, not
  // turned into text.
  const auto set = fields<&c::SetScheduledVar::key, &c::SetScheduledVar::value>();
  // Removing a name that was never set is sent like any other and answers null when the core
  // accepts it; the command makes no lookup of its own.
  const auto remove = fields<&c::RemoveScheduledVar::key>();
  // Written as b, empty, A but expected as empty, A, b: the keys come out in byte order, where
  // capitals sort before small letters. The quotes in the last value must be escaped in the reply.
  const ScheduledVars vars = {{"b", "2"}, {"", "empty key"}, {"A", "say \"hi\""}};
  // An empty map must answer {}, so the interface gets an object even when nothing is set. In the
  // error "missing required key key" the second word is the argument's name.
  const CoreCase cases[] = {
      {"scheduled_vars", "{}", answers(vars), {true, R"({"":"empty key","A":"say \"hi\"","b":"2"})"},
       sent_once<c::ScheduledVars>(), "[]"},
      {"scheduled_vars", "{}", answers(ScheduledVars{}), {true, "{}"}, sent_once<c::ScheduledVars>(), "[]"},
      {"set_scheduled_var", R"({"key":"","value":"v"})", succeeds(), {true, "null"}, set, R"(["","v"])"},
      {"set_scheduled_var", R"({"key":"k","value":3})", nullptr,
       {false, "invalid args `value` for command `set_scheduled_var`: invalid type: integer `3`, expected a string"}},
      {"set_scheduled_var", R"({"key":"k"})", nullptr, {false, "command set_scheduled_var missing required key value"}},
      {"set_scheduled_var", R"({"value":"v"})", nullptr, {false, "command set_scheduled_var missing required key key"}},
      {"remove_scheduled_var", R"({"key":"never set"})", succeeds(), {true, "null"}, remove, R"(["never set"])"},
      {"remove_scheduled_var", R"({"key":null})", nullptr,
       {false, "invalid args `key` for command `remove_scheduled_var`: invalid type: unit value, expected a string"}},
  };
  run_cases(cases);
}

}  // namespace
}  // namespace velnor::desktop
