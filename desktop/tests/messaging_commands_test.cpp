// The message commands against the fake core: the payload each sends, field for field, and the answer
// it gives for the core's reply.

#include <gtest/gtest.h>

#include "desktop/tests/core_command_cases.h"

namespace velnor::desktop {
namespace {

using namespace testing;
namespace c = commands;

// The answer when the core takes a command but gives no reply to it. The drops() rows that expect
// it still name a payload, because the command had reached the core by then.
constexpr const char* kDropped = "core command timed out or the core actor stopped";
// The answer when the core takes no commands at all. The closed() rows that expect it stop after
// the answer, since there is no payload to compare.
constexpr const char* kStopped = "core actor stopped";
// The core's side of a successful send, a bare id. It has to stay above kMsgAnswer, which is built
// from it: globals of one file are initialised in the order they are written.
const std::string kMsgId = "msg:0123456789abcdef0123456789abcdef";
// The same id as the interface gets it, a JSON string. Adding the quotes by hand is enough only
// because the id holds nothing that JSON escapes, so a changed id must keep to such characters.
const std::string kMsgAnswer = "\"" + kMsgId + "\"";

// Each row gives a command, its arguments, how the fake core replies, the expected answer and,
// where the command reaches the core, the fields to read from it with their expected values as a
// JSON array. A row with nullptr for the reply is refused while its arguments are read, so it
// names no payload. Errors from the core, such as trust_gate:bob,carol, must come back word for
// word.
TEST(MessageSendingCommands, SendTheirFieldsAndAnswerTheNewId) {
  // The order of the members here is the order of the values in each row's array, so `conv` then
  // `body` gives ["dm:1","hello"]. A member added or moved here needs the same change in the rows
  // that use the list.
  const auto send_message = fields<&c::SendMessage::conv, &c::SendMessage::body>();
  const auto send_reply = fields<&c::SendReply::conv, &c::SendReply::body, &c::SendReply::reply_to>();
  // Unlike in send_reply, reply_to is optional here and is written as null when it holds nothing.
  const auto send_action = fields<&c::SendAction::conv, &c::SendAction::body, &c::SendAction::reply_to>();
  // Bodies go to the core untouched: an empty one is not refused, " x " keeps its spaces, and an
  // unknown key such as `extra` is ignored. For send_reply a missing replyTo is an error that
  // names the key. For send_action a missing replyTo and a null one both arrive as null, while ""
  // arrives as an empty string, so "no reply" and "a reply to an empty id" stay apart.
  const CoreCase cases[] = {
      {"send_message", R"({"conv":"dm:1","body":"hello"})", answers(kMsgId), {true, kMsgAnswer}, send_message,
       R"(["dm:1","hello"])"},
      {"send_message", R"({"conv":"open:1","body":"","extra":1})", answers(kMsgId), {true, kMsgAnswer},
       send_message, R"(["open:1",""])"},
      {"send_message", R"({"conv":"dm:1","body":" x "})", fails("trust_gate:bob,carol"),
       {false, "trust_gate:bob,carol"}, send_message, R"(["dm:1"," x "])"},
      {"send_message", R"({"conv":"dm:1","body":"b"})", fails("unauthorized"), {false, "unauthorized"},
       send_message, R"(["dm:1","b"])"},
      {"send_message", R"({"conv":"dm:1","body":"b"})", drops(), {false, kDropped}, send_message,
       R"(["dm:1","b"])"},
      {"send_message", R"({"conv":"dm:1","body":"b"})", closed(), {false, kStopped}},
      {"send_reply", R"({"conv":"gdm:1","body":"yes","replyTo":"msg:a"})", answers(kMsgId), {true, kMsgAnswer},
       send_reply, R"(["gdm:1","yes","msg:a"])"},
      {"send_reply", R"({"conv":"gdm:1","body":"yes"})", nullptr,
       {false, "command send_reply missing required key replyTo"}},
      {"send_reply", R"({"conv":"gdm:1","body":"yes","replyTo":"m"})", fails("transport error: not connected"),
       {false, "transport error: not connected"}, send_reply, R"(["gdm:1","yes","m"])"},
      {"send_action", R"({"conv":"ch:1","body":"waves"})", answers(kMsgId), {true, kMsgAnswer}, send_action,
       R"(["ch:1","waves",null])"},
      {"send_action", R"({"conv":"ch:1","body":"waves","replyTo":null})", answers(kMsgId), {true, kMsgAnswer},
       send_action, R"(["ch:1","waves",null])"},
      {"send_action", R"({"conv":"ch:1","body":"waves","replyTo":"msg:a"})", answers(kMsgId),
       {true, kMsgAnswer}, send_action, R"(["ch:1","waves","msg:a"])"},
      {"send_action", R"({"conv":"ch:1","body":"waves","replyTo":""})", answers(kMsgId), {true, kMsgAnswer},
       send_action, R"(["ch:1","waves",""])"},
  };
  run_cases(cases);
}

// Covers both directions for reading and changing messages: the fields that go to the core, and
// the JSON views made from the structures it returns. The views are spelled out in full, so a
// renamed, missing or reordered key shows up as a difference in the text.
TEST(MessageHistoryCommands, SendTheirFieldsAndAnswerTheirViews) {
  // A message with only its basic fields set. Everything left at its default shows what the view
  // writes for absent values.
  WireMessage plain;
  plain.id = "msg:1";
  plain.sender = "dev-a";
  plain.sender_user = "alice";
  plain.body = "hi";
  plain.sent_at = 1700000000000;
  // Holds the values that are easily lost. The negative expire_at and sent_at must keep their
  // sign, and a timer of 0 must be written as 0, not as null like an unset one. The sender_user
  // left unset comes out as "", because that field is a plain string and not an optional.
  WireMessage reaction;
  reaction.id = "msg:2";
  reaction.sender = "dev-b";
  reaction.body = "👍";
  reaction.react_target = "msg:1";
  reaction.react_remove = true;
  reaction.expire_at = -5;
  reaction.expire_timer_ms = 0;
  reaction.sent_at = -1;
  // Unset optional fields are written as null and not left out, so the interface finds the same
  // keys on both messages. The text has to begin with "{" directly followed by the first key,
  // because the search case below cuts off that brace to put its own key in front.
  const std::string plain_view =
      R"({"id":"msg:1","sender":"dev-a","senderUser":"alice","replyTo":null,"reactTarget":null,"reactRemove":false,)"
      R"("editTarget":null,"deleteTarget":null,"attachment":null,"meeting":null,"linkPreview":null,"isAction":false,)"
      R"("forwardedFrom":null,"systemAction":null,"systemActor":null,"reroute":null,"focus":null,"expireAt":null,)"
      R"("expireTimerMs":null,"decorations":null,"poll":null,"note":null,"artifact":null,"imported":null,)"
      R"("body":"hi","sentAt":1700000000000,"unverified":false})";
  // Differs from the plain view only in the values set above; the keys and their order are the
  // same.
  const std::string reaction_view =
      R"({"id":"msg:2","sender":"dev-b","senderUser":"","replyTo":null,"reactTarget":"msg:1","reactRemove":true,)"
      R"("editTarget":null,"deleteTarget":null,"attachment":null,"meeting":null,"linkPreview":null,"isAction":false,)"
      R"("forwardedFrom":null,"systemAction":null,"systemActor":null,"reroute":null,"focus":null,"expireAt":-5,)"
      R"("expireTimerMs":0,"decorations":null,"poll":null,"note":null,"artifact":null,"imported":null,)"
      R"("body":"👍","sentAt":-1,"unverified":false})";
  // These lists pair with the rows below by position. The numbers in a payload are bare and the
  // texts quoted, so ["dm:1",0,50] also checks that `before` and `limit` arrive as numbers.
  const auto messages = fields<&c::ListMessages::conv>();
  const auto page = fields<&c::MessagePage::conv, &c::MessagePage::before, &c::MessagePage::limit>();
  const auto window = fields<&c::MessageWindow::conv, &c::MessageWindow::anchor_id, &c::MessageWindow::radius>();
  // `convs` is itself a list, so its expected value is an array nested in the payload's array.
  const auto search = fields<&c::SearchStored::convs, &c::SearchStored::query, &c::SearchStored::limit>();
  const auto edit = fields<&c::EditMessage::conv, &c::EditMessage::target, &c::EditMessage::new_body>();
  const auto react = fields<&c::React::conv, &c::React::target, &c::React::emoji, &c::React::remove>();
  const auto erase = fields<&c::DeleteMessage::conv, &c::DeleteMessage::target>();
  // Paging has the subtle cases. With more to read, the core's position passes through: 17 stays
  // 17. With hasMore false the answer gives oldestPosition 0 although the core said 9. `before` is
  // unsigned, so -1 is refused before the core is asked, and leaving it out is an error, not a
  // first page. A window whose anchor is not found answers null, not an error. A search hit is the
  // message's own view with `conversation` put first. Empty `convs`, an empty query and an empty
  // emoji all still go to the core, which decides about them.
  const CoreCase cases[] = {
      {"messages", R"({"conv":"dm:1"})", answers(std::vector<WireMessage>{}), {true, "[]"}, messages, R"(["dm:1"])"},
      {"messages", R"({"conv":"dm:1"})", answers(std::vector<WireMessage>{reaction, plain}),
       {true, "[" + reaction_view + "," + plain_view + "]"}, messages, R"(["dm:1"])"},
      {"messages", R"({"conv":""})", fails("storage error: disk I/O error"),
       {false, "storage error: disk I/O error"}, messages, R"([""])"},
      {"messages", R"({"conv":"dm:1"})", drops(), {false, kDropped}, messages, R"(["dm:1"])"},
      {"message_page", R"({"conv":"dm:1","before":0,"limit":50})", answers(VisiblePage{}),
       {true, R"({"messages":[],"marks":[],"hasMore":false,"oldestPosition":0})"}, page, R"(["dm:1",0,50])"},
      {"message_page", R"({"conv":"dm:1","before":41,"limit":2})",
       answers(VisiblePage{{plain}, true, 17, {MessageMarks{true, {{"👍", 2, true}, {"\"", 1, false}}}}}),
       {true, R"({"messages":[)" + plain_view +
                  R"(],"marks":[{"edited":true,"reactions":[{"emoji":"👍","count":2,"mine":true},)"
                  R"({"emoji":"\"","count":1,"mine":false}],"replies":0}],"hasMore":true,"oldestPosition":17})"},
       page, R"(["dm:1",41,2])"},
      {"message_page", R"({"conv":"dm:1","before":0,"limit":1})", answers(VisiblePage{{plain}, false, 9, {MessageMarks{}}}),
       {true, R"({"messages":[)" + plain_view +
                  R"(],"marks":[{"edited":false,"reactions":[],"replies":0}],"hasMore":false,"oldestPosition":0})"},
       page, R"(["dm:1",0,1])"},
      {"message_page", R"({"conv":"dm:1","before":-1,"limit":2})", nullptr,
       {false, "invalid args `before` for command `message_page`: invalid value: integer `-1`, expected u64"}},
      {"message_page", R"({"conv":"dm:1","limit":2})", nullptr,
       {false, "command message_page missing required key before"}},
      {"message_page", R"({"conv":"dm:1","before":0,"limit":2})", fails("storage error: disk I/O error"),
       {false, "storage error: disk I/O error"}, page, R"(["dm:1",0,2])"},
      {"message_window", R"({"conv":"dm:1","anchorId":"msg:1","radius":25})",
       answers(std::optional<VisibleWindow>(VisibleWindow{{plain}, true, false, 30, {MessageMarks{true, {}}}})),
       {true, R"({"messages":[)" + plain_view +
                  R"(],"marks":[{"edited":true,"reactions":[],"replies":0}],"hasMoreBefore":true,"hasMoreAfter":false,)"
                  R"("oldestPosition":30})"},
       window, R"(["dm:1","msg:1",25])"},
      {"message_window", R"({"conv":"dm:1","anchorId":"msg:9","radius":2})", answers(std::optional<VisibleWindow>()),
       {true, "null"}, window, R"(["dm:1","msg:9",2])"},
      {"message_window", R"({"conv":"dm:1","anchorId":"msg:1"})", nullptr,
       {false, "command message_window missing required key radius"}},
      {"search_stored", R"({"convs":["dm:1","ch:2"],"query":"Hi","limit":20})",
       answers(std::vector<SearchHit>{{"ch:2", plain}}), {true, R"([{"conversation":"ch:2",)" + plain_view.substr(1) + "]"},
       search, R"([["dm:1","ch:2"],"Hi",20])"},
      {"search_stored", R"({"convs":[],"query":"","limit":20})", answers(std::vector<SearchHit>{}), {true, "[]"}, search,
       R"([[],"",20])"},
      {"search_stored", R"({"convs":"dm:1","query":"x","limit":20})", nullptr,
       {false, "invalid args `convs` for command `search_stored`: invalid type: string \"dm:1\", expected a sequence"}},
      {"search_stored", R"({"convs":["dm:1"],"query":"x","limit":20})", fails("storage error: disk I/O error"),
       {false, "storage error: disk I/O error"}, search, R"([["dm:1"],"x",20])"},
      {"edit", R"({"conv":"dm:1","target":"msg:1","newBody":"hi!"})", answers(kMsgId), {true, kMsgAnswer}, edit,
       R"(["dm:1","msg:1","hi!"])"},
      {"edit", R"({"conv":"dm:1","newBody":"hi!"})", nullptr, {false, "command edit missing required key target"}},
      {"react", R"({"conv":"dm:1","target":"msg:1","emoji":"👍","remove":true})", answers(kMsgId),
       {true, kMsgAnswer}, react, R"(["dm:1","msg:1","👍",true])"},
      {"react", R"({"conv":"dm:1","target":"msg:1","emoji":"","remove":false})", fails("unauthorized"),
       {false, "unauthorized"}, react, R"(["dm:1","msg:1","",false])"},
      {"delete_message", R"({"conv":"dm:1","target":"msg:1"})", answers(kMsgId), {true, kMsgAnswer}, erase,
       R"(["dm:1","msg:1"])"},
      {"delete_message", R"({"conv":"dm:1","target":"msg:1"})", closed(), {false, kStopped}},
  };
  run_cases(cases);
}

// Attachments, link previews and meetings cross this layer as text that is not parsed. That is why
// "{", "x" and an empty string, none of them valid JSON, are expected to reach the core exactly as
// given; only a missing key is refused here.
TEST(RichMessageCommands, CarryTheirDocumentsAsTexts) {
  // The document sits third and the optional reply_to last, so a row without replyTo ends in null.
  const auto attachment = fields<&c::SendAttachment::conv, &c::SendAttachment::body,
                                 &c::SendAttachment::attachment_json, &c::SendAttachment::reply_to>();
  const auto preview = fields<&c::SendLinkPreview::conv, &c::SendLinkPreview::body,
                              &c::SendLinkPreview::link_preview_json, &c::SendLinkPreview::reply_to>();
  const auto meeting = fields<&c::SendMeeting::conv, &c::SendMeeting::meeting_json>();
  // Two of these are optional, attachment_json and origin_name, and show as null when left out.
  // orig_sender is required but may be empty, which the row with "" relies on.
  const auto forward = fields<&c::ForwardMessage::target, &c::ForwardMessage::body, &c::ForwardMessage::attachment_json,
                              &c::ForwardMessage::orig_sender, &c::ForwardMessage::orig_sent_at,
                              &c::ForwardMessage::origin_name>();
  // origSentAt is a signed 64-bit number: -5 and 9223372036854775807, the largest such value, must
  // both arrive exact, which a detour through a double would not allow. originName keeps the
  // spaces around "  Team room  ". When several keys are missing, the error names the first in
  // field order: without `body` and `origSender`, it speaks of `body`.
  const CoreCase cases[] = {
      {"send_attachment", R"({"conv":"dm:1","body":"see","attachmentJson":"{"})", answers(kMsgId),
       {true, kMsgAnswer}, attachment, R"(["dm:1","see","{",null])"},
      {"send_attachment", R"({"conv":"dm:1","body":"see","attachmentJson":"{}","replyTo":""})", answers(kMsgId),
       {true, kMsgAnswer}, attachment, R"(["dm:1","see","{}",""])"},
      {"send_attachment", R"({"conv":"dm:1","body":"see"})", nullptr,
       {false, "command send_attachment missing required key attachmentJson"}},
      {"send_link_preview", R"({"conv":"open:1","body":"b","linkPreviewJson":"[1]","replyTo":"msg:a"})",
       answers(kMsgId), {true, kMsgAnswer}, preview, R"(["open:1","b","[1]","msg:a"])"},
      {"send_link_preview", R"({"conv":"open:1","body":"b","linkPreviewJson":"x","replyTo":null})",
       drops(), {false, kDropped}, preview, R"(["open:1","b","x",null])"},
      {"send_meeting", R"({"conv":"ch:1","meetingJson":"{\"room\":\"r\"}"})", answers(kMsgId), {true, kMsgAnswer},
       meeting, R"(["ch:1","{\"room\":\"r\"}"])"},
      {"send_meeting", R"({"conv":"ch:1","meetingJson":""})", fails("meetings_mods_only"),
       {false, "meetings_mods_only"}, meeting, R"(["ch:1",""])"},
      {"forward_message", R"({"target":"dm:2","body":"fw","origSender":"alice","origSentAt":-5})",
       answers(kMsgId), {true, kMsgAnswer}, forward, R"(["dm:2","fw",null,"alice",-5,null])"},
      {"forward_message",
       R"({"target":"dm:2","body":"fw","attachmentJson":"{}","origSender":"","origSentAt":9223372036854775807,"originName":"  Team room  "})",
       answers(kMsgId), {true, kMsgAnswer}, forward, R"(["dm:2","fw","{}","",9223372036854775807,"  Team room  "])"},
      {"forward_message", R"({"target":"dm:2","origSentAt":1})", nullptr,
       {false, "command forward_message missing required key body"}},
      {"forward_message", R"({"target":"dm:2","body":"fw","origSender":"a","origSentAt":1})",
       fails("meetings_disabled"), {false, "meetings_disabled"}, forward, R"(["dm:2","fw",null,"a",1,null])"},
  };
  run_cases(cases);
}

}  // namespace
}  // namespace velnor::desktop
