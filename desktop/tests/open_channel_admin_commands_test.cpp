// The open-channel administration commands against the fake core: the payload each sends, field for
// field, and the answer it gives for the core's reply.

#include <gtest/gtest.h>

#include "desktop/tests/core_command_cases.h"

namespace velnor::desktop::channel_admin_tests {
namespace {

using namespace testing;
namespace c = commands;
using Ids = std::vector<std::string>;

// The reply text of a command that has no result to give. It is the JSON word null compared as
// text, not a null pointer.
constexpr const char* kNull = "null";

// Each row gives the command, its JSON arguments, the fake core's reply and the expected outcome,
// then the reader for the message sent and the payload that reader must yield. Rows whose reply is
// nullptr or closed() stop at the outcome, since no message is expected to reach the core.
TEST(OpenChannelMembershipCommands, SendTheChannelAndUserAsGivenAndAnswerNull) {
  // The member pointers set the order of the expected array: conv, then user_id. Arguments
  // {"conv":"open:1","userId":"bob"} must therefore read back as ["open:1","bob"], and a handler
  // that swapped the two would yield ["bob","open:1"] and fail. Add, remove, block and unblock
  // carry the same two fields, so the message type named in the pointers is what tells them apart.
  const auto add = fields<&c::AddOpenMember::conv, &c::AddOpenMember::user_id>();
  const auto remove = fields<&c::RemoveOpenMember::conv, &c::RemoveOpenMember::user_id>();
  const auto block = fields<&c::BlockOpenMember::conv, &c::BlockOpenMember::user_id>();
  const auto unblock = fields<&c::UnblockOpenMember::conv, &c::UnblockOpenMember::user_id>();
  // leave_open has its own message type. The leave_channel command further down sends
  // LeaveChannel, which also carries just a conv, so the two readers must not be exchanged.
  const auto leave = fields<&c::LeaveOpenChannel::conv>();
  const auto blocked = fields<&c::ListBlockedOpenMembers::conv>();
  // Ids are neither trimmed nor checked before sending: "", " open:1 " with its spaces and
  // "ch:not-open" all arrive unchanged, and any refusal is the core's, passed on word for word.
  // With drops() the message is still expected at the core and only the answer is lost; with
  // closed() nothing is expected there, and the error text differs.
  const CoreCase cases[] = {
      {"add_open_member", R"({"conv":"open:1","userId":"bob"})", succeeds(), {true, kNull}, add, R"(["open:1","bob"])"},
      {"add_open_member", R"({"conv":"","userId":""})", succeeds(), {true, kNull}, add, R"(["",""])"},
      {"add_open_member", R"({"conv":"open:1","userId":"bob"})", fails("blocked"), {false, "blocked"}, add,
       R"(["open:1","bob"])"},
      {"remove_open_member", R"({"conv":" open:1 ","userId":"bob"})", succeeds(), {true, kNull}, remove,
       R"([" open:1 ","bob"])"},
      {"remove_open_member", R"({"conv":"open:1","userId":"bob"})",
       fails("transport error: closed awaiting remove open member"),
       {false, "transport error: closed awaiting remove open member"}, remove, R"(["open:1","bob"])"},
      {"block_open_member", R"({"conv":"open:1","userId":"bob"})", succeeds(), {true, kNull}, block,
       R"(["open:1","bob"])"},
      {"block_open_member", R"({"conv":"open:1","userId":"bob"})", fails("request refused (block open member)"),
       {false, "request refused (block open member)"}, block, R"(["open:1","bob"])"},
      {"unblock_open_member", R"({"conv":"open:1","userId":"bob"})", succeeds(), {true, kNull}, unblock,
       R"(["open:1","bob"])"},
      {"leave_open", R"({"conv":"ch:not-open"})", succeeds(), {true, kNull}, leave, R"(["ch:not-open"])"},
      {"leave_open", R"({"conv":"open:1"})", drops(), {false, "core command timed out or the core actor stopped"},
       leave, R"(["open:1"])"},
      // The blocked ids as the server listed them: order, duplicates and empty ids kept, escaped as JSON.
      {"list_blocked_open_members", R"({"conv":"open:1"})", answers(Ids{}), {true, "[]"}, blocked, R"(["open:1"])"},
      {"list_blocked_open_members", R"({"conv":"open:1"})", answers(Ids{"zed", "", "amy", "zed", "q\"t"}),
       {true, R"(["zed","","amy","zed","q\"t"])"}, blocked, R"(["open:1"])"},
      {"list_blocked_open_members", R"({"conv":"open:1"})", fails("not_a_member"), {false, "not_a_member"}, blocked,
       R"(["open:1"])"},
      {"list_blocked_open_members", R"({"conv":"open:1"})", closed(), {false, "core actor stopped"}},
      // Keys are matched exactly; nothing is sent on an argument error.
      {"block_open_member", R"({"conv":"open:1","userid":"bob"})", nullptr,
       {false, "command block_open_member missing required key userId"}},
      {"add_open_member", R"({"conv":"open:1","user_id":"bob"})", nullptr,
       {false, "command add_open_member missing required key userId"}},
      {"unblock_open_member", R"({"userId":"bob"})", nullptr,
       {false, "command unblock_open_member missing required key conv"}},
      {"remove_open_member", R"({"conv":null,"userId":"bob"})", nullptr,
       {false, "invalid args `conv` for command `remove_open_member`: invalid type: unit value, expected a string"}},
  };
  run_cases(cases);
}

// Rename and transfer answer with data from the core's reply, and the other commands here answer
// null. The first rename row asks for plans and is answered Plans "2", so a handler that echoed
// its own argument would fail.
TEST(OpenChannelSettingsCommands, SendTheirValuesAsGivenAndAnswerTheServersWord) {
  const auto rename = fields<&c::RenameChannel::conv, &c::RenameChannel::name>();
  // Admission is free text at this layer. The value "anything at all" is sent on and succeeds, so
  // a check against known values in the handler would break that row.
  const auto admission = fields<&c::SetOpenChannelAdmission::conv, &c::SetOpenChannelAdmission::admission>();
  // The flag is sent as a bare JSON boolean, and both values are tried so that a handler with a
  // fixed flag is caught. Null and the string "true" are argument errors; neither is coerced.
  const auto auto_join = fields<&c::SetOpenChannelAutoJoin::conv, &c::SetOpenChannelAutoJoin::auto_join>();
  const auto archived = fields<&c::SetOpenChannelArchived::conv, &c::SetOpenChannelArchived::archived>();
  // An empty memberPolicy is a value and is sent as "", while an absent one is an argument error.
  // What counts is that the key is present, not that it holds something.
  const auto transfer = fields<&c::TransferOpenChannel::conv, &c::TransferOpenChannel::workspace_id,
                               &c::TransferOpenChannel::member_policy>();
  // A TransferResult is written as an array of two id arrays without keys, in member order:
  // {{"zed", "a\\b"}, {"amy", "", "amy"}} holds one backslash in its second id, which JSON doubles
  // again, and the repeated and empty ids stay. A default result gives [[],[]] and not null.
  const CoreCase cases[] = {
      // The name the server acknowledged, which need not be the one asked for.
      {"rename_channel", R"({"conv":"open:1","name":"plans"})", answers("Plans \"2\""), {true, R"("Plans \"2\"")"},
       rename, R"(["open:1","plans"])"},
      {"rename_channel", R"({"conv":"open:1","name":""})", fails("name_required"), {false, "name_required"}, rename,
       R"(["open:1",""])"},
      {"set_open_channel_admission", R"({"conv":"open:1","admission":"anything at all"})", succeeds(), {true, kNull},
       admission, R"(["open:1","anything at all"])"},
      {"set_open_channel_auto_join", R"({"conv":"open:1","autoJoin":false})", succeeds(), {true, kNull}, auto_join,
       R"(["open:1",false])"},
      {"set_open_channel_auto_join", R"({"conv":"open:1","autoJoin":true})", succeeds(), {true, kNull}, auto_join,
       R"(["open:1",true])"},
      {"set_open_channel_archived", R"({"conv":"open:1","archived":false})", succeeds(), {true, kNull}, archived,
       R"(["open:1",false])"},
      {"set_open_channel_archived", R"({"conv":"open:1","archived":true})", fails("request refused (set open channel archived)"),
       {false, "request refused (set open channel archived)"}, archived, R"(["open:1",true])"},
      {"transfer_open_channel", R"({"conv":"open:1","workspaceId":"ws-2","memberPolicy":""})",
       answers(c::TransferResult{}), {true, "[[],[]]"}, transfer, R"(["open:1","ws-2",""])"},
      {"transfer_open_channel", R"({"conv":"open:1","workspaceId":"ws-2","memberPolicy":"drop"})",
       answers(c::TransferResult{{"zed", "a\\b"}, {"amy", "", "amy"}}), {true, R"([["zed","a\\b"],["amy","","amy"]])"},
       transfer, R"(["open:1","ws-2","drop"])"},
      {"transfer_open_channel", R"({"conv":"open:1","workspaceId":"ws-2","memberPolicy":"drop"})",
       fails("unknown_workspace"), {false, "unknown_workspace"}, transfer, R"(["open:1","ws-2","drop"])"},
      {"set_open_channel_auto_join", R"({"conv":"open:1","autoJoin":null})", nullptr,
       {false, "invalid args `autoJoin` for command `set_open_channel_auto_join`: invalid type: unit value, expected a boolean"}},
      {"set_open_channel_archived", R"({"conv":"open:1","archived":"true"})", nullptr,
       {false, R"(invalid args `archived` for command `set_open_channel_archived`: invalid type: string "true", expected a boolean)"}},
      {"transfer_open_channel", R"({"conv":"open:1","workspaceId":"ws-2"})", nullptr,
       {false, "command transfer_open_channel missing required key memberPolicy"}},
  };
  run_cases(cases);
}

TEST(LeaveAndReportCommands, SendTheirFieldsAndAnswerNullOrTheCoresText) {
  const auto leave = fields<&c::LeaveChannel::conv>();
  const auto remove = fields<&c::DeleteConversation::conv>();
  // The array order is conv, msg_id, sender, body, reason, sent_at. The row with "b" and "r" is
  // the one that would show body and reason exchanged, because both are empty in report_args.
  const auto report = fields<&c::ReportMessage::conv, &c::ReportMessage::msg_id, &c::ReportMessage::sender,
                             &c::ReportMessage::body, &c::ReportMessage::reason, &c::ReportMessage::sent_at>();
  // Shared by one success and two failures, so those rows differ only in the core's reply. The
  // empty body, the empty reason and the zero time all count as given and are sent.
  const char* report_args = R"({"conv":"open:1","msgId":"m1","sender":"bob","body":"","reason":"","sentAt":0})";
  // sentAt must be a JSON integer that fits 64 unsigned bits. The largest, 18446744073709551615,
  // has to come back digit for digit, which a detour through a double would round. The errors
  // distinguish -1, an integer out of range and so an invalid value, from 1.5 and "5", which are
  // invalid types.
  const CoreCase cases[] = {
      {"leave_channel", R"({"conv":"ch:1"})", succeeds(), {true, kNull}, leave, R"(["ch:1"])"},
      {"leave_channel", R"({"conv":"me:1"})", fails("a personal channel belongs to the workspace — there is nothing to leave"),
       {false, "a personal channel belongs to the workspace — there is nothing to leave"}, leave, R"(["me:1"])"},
      {"delete_conversation", R"({"conv":"ch:1"})", fails("transport error: delete conversation failed: not_a_member"),
       {false, "transport error: delete conversation failed: not_a_member"}, remove, R"(["ch:1"])"},
      {"delete_conversation", "{}", nullptr, {false, "command delete_conversation missing required key conv"}},
      {"report_message", report_args, succeeds(), {true, kNull}, report, R"(["open:1","m1","bob","","",0])"},
      {"report_message",
       R"({"conv":"c","msgId":"m","sender":"s","body":"b","reason":"r","sentAt":18446744073709551615})", succeeds(),
       {true, kNull}, report, R"(["c","m","s","b","r",18446744073709551615])"},
      {"report_message", report_args, fails("the reported message was not sent by the given sender"),
       {false, "the reported message was not sent by the given sender"}, report, R"(["open:1","m1","bob","","",0])"},
      {"report_message", report_args, fails("transport error: not connected"), {false, "transport error: not connected"},
       report, R"(["open:1","m1","bob","","",0])"},
      {"report_message", R"({"conv":"c","msgId":"m","sender":"s","body":"b","reason":"r","sentAt":-1})", nullptr,
       {false, "invalid args `sentAt` for command `report_message`: invalid value: integer `-1`, expected u64"}},
      {"report_message", R"({"conv":"c","msgId":"m","sender":"s","body":"b","reason":"r","sentAt":1.5})", nullptr,
       {false, "invalid args `sentAt` for command `report_message`: invalid type: floating point `1.5`, expected u64"}},
      {"report_message", R"({"conv":"c","msgId":"m","sender":"s","body":"b","reason":"r","sentAt":"5"})", nullptr,
       {false, R"(invalid args `sentAt` for command `report_message`: invalid type: string "5", expected u64)"}},
      {"report_message", R"({"conv":"c","msgId":"m","body":"b","reason":"r","sentAt":5})", nullptr,
       {false, "command report_message missing required key sender"}},
  };
  run_cases(cases);
}

// Reports are not deduplicated on the way to the core, even when every field matches.
TEST(LeaveAndReportCommands, TwoIdenticalReportsAreBothSent) {
  FakeCoreShell s;
  // One reply is set up for each of the two calls, before the first call is made.
  s.core().reply();
  s.core().reply();
  const char* args = R"({"conv":"c","msgId":"m","sender":"s","body":"b","reason":"r","sentAt":5})";
  EXPECT_EQ(s.invoke("report_message", args), (platform::ReplyOutcome{true, kNull}));
  EXPECT_EQ(s.invoke("report_message", args), (platform::ReplyOutcome{true, kNull}));
  // The count is the deciding check. Two null answers alone would also appear if the second report
  // had been answered without being sent.
  EXPECT_EQ(s.core().count_of<c::ReportMessage>(), 2u);
}

}  // namespace
}  // namespace velnor::desktop::channel_admin_tests
