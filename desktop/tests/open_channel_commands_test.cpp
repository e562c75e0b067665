// The open-channel commands against the fake core: the payload each sends, field for field, and the answer it
// gives for the core's reply (the channel views, the pages, the hits, the pairs and triples, bare counts).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "desktop/tests/core_command_cases.h"

namespace velnor::desktop {
namespace {

using namespace testing;
namespace c = commands;

// Expected with drops(): the message reached the core, so these rows check its payload too, but no
// answer came back.
constexpr const char* kOcDropped = "core command timed out or the core actor stopped";
// Expected with closed(): the command fails without a message arriving, so the row has no payload
// to compare.
constexpr const char* kOcStopped = "core actor stopped";
// Expected when the shell has no core at all, which the last test sets up.
constexpr const char* kOcNoServer = "no server configured — set your server URL first";

// One post of a channel as the core hands it back, and its 27 keys.
WireMessage channel_post() {
  // Members not set here keep their defaults and still appear in the view below, as null or false.
  // The body is present but empty and must be written as "", not null.
  WireMessage m;
  m.id = "p-7";
  m.sender = "dev-b";
  m.sender_user = "bob";
  m.attachment = R"({"name":"a.png"})";
  m.body = "";
  m.sent_at = 1700000000123;
  return m;
}
// The attachment is JSON carried as text, so its quotes are escaped inside the outer string.
// Expected pages, hits and pin lists paste this text in, so a new or moved key has to be changed
// here once. It must stay above kPostEntries, which is cut from it: objects of one source file are
// initialized in the order they are defined, and the reverse order would read an unconstructed
// string.
const std::string kPostView =
    R"({"id":"p-7","sender":"dev-b","senderUser":"bob","replyTo":null,"reactTarget":null,"reactRemove":false,)"
    R"("editTarget":null,"deleteTarget":null,"attachment":"{\"name\":\"a.png\"}","meeting":null,"linkPreview":null,)"
    R"("isAction":false,"forwardedFrom":null,"systemAction":null,"systemActor":null,"reroute":null,"focus":null,)"
    R"("expireAt":null,"expireTimerMs":null,"decorations":null,"poll":null,"note":null,"artifact":null,)"
    R"("imported":null,"body":"","sentAt":1700000000123,"unverified":false})";
// The same entries without the braces, for a search hit's flat object.
const std::string kPostEntries = kPostView.substr(1, kPostView.size() - 2);

// The four commands answer in different shapes: a string id, null, an array of channel views and
// another string. Ownership is asked for bob but the answer is "alice", which shows that the
// string is taken from the reply and not from the arguments.
TEST(OpenChannelLifecycleCommands, SendTheirFieldsAndAnswer) {
  ConvMeta general;
  general.id = "open:1";
  general.kind = "open";
  general.name = "general";
  // The repeated alice is deliberate input: the view must list the members as they stand, without
  // removing duplicates or sorting.
  general.member_users = {"alice", "bob", "alice"};
  general.owner_user_id = "alice";
  // The largest 32-bit unsigned value. A writer that passed it through a signed 32-bit integer
  // would print -1.
  general.slow_mode_secs = 4294967295u;
  // The policy becomes a nested object, and its empty last member still appears as "editScope":""
  // instead of being left out.
  general.plugin_policies = {PluginPolicy{"polls", true, "mods", ""}};
  general.unsecured_consent = "granted";
  // Spelled out by hand so that key names and order are checked independently of the view writer.
  // Members not set above appear with their defaults: empty strings, false and empty arrays.
  const std::string general_view =
      R"({"id":"open:1","kind":"open","name":"general","topic":"","memberUsers":["alice","bob","alice"],)"
      R"("workspaceId":"","ownerUserId":"alice","archived":false,"admission":"","channelAdmins":[],"moderators":[],)"
      R"("modsOnly":false,"threadOnly":false,"slowModeSecs":4294967295,"meetingGated":false,"decorationsEnabled":[],)"
      R"("decorationScript":"","hasPublicView":false,)"
      R"("pluginPolicies":[{"pluginId":"polls","enabled":true,"createScope":"mods","editScope":""}],)"
      R"("focusMode":false,"focusViewers":[],"unsecuredConsent":"granted","unsecuredInvitee":""})";
  // An empty name is sent as it is, leaving the core to judge it, but a missing workspaceId stops
  // the command before anything is sent.
  const auto create = fields<&c::CreateOpenChannel::name, &c::CreateOpenChannel::workspace_id>();
  const auto join = fields<&c::JoinOpenChannel::conv>();
  // retainRole follows the same rule as other required texts: "" is a valid value and goes out as
  // the third element, while leaving the key out is an error.
  const auto transfer = fields<&c::TransferChannelOwnership::conv, &c::TransferChannelOwnership::user_id,
                               &c::TransferChannelOwnership::retain_role>();
  // In the two-channel row the second expected view comes from the view writer itself, so it
  // checks that a default ConvMeta turns into a default ConvMetaView; the exact spelling is
  // checked by general_view. ListOpenChannels has no fields, so sent_once stands in for fields and
  // its payload is the empty array. The last "[]" of those rows is that payload, not the answer.
  const CoreCase cases[] = {
      {"create_open_channel", R"({"name":"","workspaceId":"ws:1"})", answers("open:ab"), {true, R"("open:ab")"},
       create, R"(["","ws:1"])"},
      {"create_open_channel", R"({"name":"general"})", nullptr,
       {false, "command create_open_channel missing required key workspaceId"}},
      {"join_open", R"({"conv":"open:1"})", succeeds(), {true, "null"}, join, R"(["open:1"])"},
      {"join_open", "{}", nullptr, {false, "command join_open missing required key conv"}},
      {"join_open", R"({"conv":null})", nullptr,
       {false, "invalid args `conv` for command `join_open`: invalid type: unit value, expected a string"}},
      {"join_open", R"({"conv":"open:1"})", closed(), {false, kOcStopped}},
      {"list_open_channels", "{}", answers(std::vector<ConvMeta>{}), {true, "[]"}, sent_once<c::ListOpenChannels>(), "[]"},
      {"list_open_channels", "{}", answers(std::vector<ConvMeta>{general, ConvMeta{}}),
       {true, "[" + general_view + "," + json::to_text(ConvMetaView{}) + "]"}, sent_once<c::ListOpenChannels>(), "[]"},
      {"list_open_channels", "{}", fails("transport error: closed awaiting open channels"),
       {false, "transport error: closed awaiting open channels"}, sent_once<c::ListOpenChannels>(), "[]"},
      {"transfer_channel_ownership", R"({"conv":"open:1","userId":"bob","retainRole":""})", answers("alice"),
       {true, R"("alice")"}, transfer, R"(["open:1","bob",""])"},
      {"transfer_channel_ownership", R"({"conv":"open:1","userId":"bob"})", nullptr,
       {false, "command transfer_channel_ownership missing required key retainRole"}},
      {"transfer_channel_ownership", R"({"conv":"open:1","userId":"bob","retainRole":"admin"})",
       fails("request refused (transfer channel ownership)"),
       {false, "request refused (transfer channel ownership)"}, transfer, R"(["open:1","bob","admin"])"},
  };
  run_cases(cases);
}

// A PublicView is answered as a two-element array without keys, the flag first and the text
// second. When the text is empty the pair is still complete: [false,""].
TEST(PublicViewCommands, AnswerTheServersPair) {
  const auto get = fields<&c::GetPublicView::conv>();
  // enabled has no default: a missing key and the string "true" both fail before anything is sent,
  // so the core never receives a guessed flag.
  const auto set = fields<&c::SetPublicView::conv, &c::SetPublicView::enabled>();
  const CoreCase cases[] = {
      {"get_public_view", R"({"conv":"open:1"})", answers(c::PublicView{false, ""}), {true, R"([false,""])"}, get,
       R"(["open:1"])"},
      {"set_public_view", R"({"conv":"open:1","enabled":true})", answers(c::PublicView{true, "pv \"1\""}),
       {true, R"([true,"pv \"1\""])"}, set, R"(["open:1",true])"},
      // The server's state, not the request's.
      {"set_public_view", R"({"conv":"open:1","enabled":true})", answers(c::PublicView{false, ""}),
       {true, R"([false,""])"}, set, R"(["open:1",true])"},
      {"set_public_view", R"({"conv":"open:1"})", nullptr,
       {false, "command set_public_view missing required key enabled"}},
      {"set_public_view", R"({"conv":"open:1","enabled":"true"})", nullptr,
       {false, R"(invalid args `enabled` for command `set_public_view`: invalid type: string "true", expected a boolean)"}},
      {"get_public_view", R"({"conv":"open:1"})", fails("transport error: closed awaiting get public view"),
       {false, "transport error: closed awaiting get public view"}, get, R"(["open:1"])"},
  };
  run_cases(cases);
}

TEST(OpenHistoryCommands, SendBoundsAsGivenAndAnswerTheirPages) {
  // The marks of a folded page stand beside its messages, one each.
  const c::HistoryPage page{{channel_post()}, 3, 9, true, {{true, {{"👍", 2, true}}}}};
  // The expected text follows the members of the page: 3 and 9 become oldestSeq and newestSeq, and
  // true becomes hasMore. The mark gives only its edited flag and reactions, so replies shows its
  // default of 0.
  const std::string page_view = R"({"messages":[)" + kPostView + R"(],"oldestSeq":3,"newestSeq":9,"hasMore":true,)"
                                R"("marks":[{"edited":true,"reactions":[{"emoji":"👍","count":2,"mine":true}],"replies":0}]})";
  // A default page keeps every key, with zeros and empty arrays, so a reader of the answer need
  // not test for absent keys.
  const std::string empty_page = R"({"messages":[],"oldestSeq":0,"newestSeq":0,"hasMore":false,"marks":[]})";
  // The oldest number is the largest 64-bit value and the newest is 0, which shows that the bounds
  // are written as the core gave them, without being ordered or narrowed. The two flags differ so
  // that exchanging before and after would show. The marks {} and {false, {}} are two spellings of
  // the same default and give the same text.
  const c::ContextPage context{
      {channel_post(), channel_post()}, "p-7", 18446744073709551615u, 0, false, true, {{}, {false, {}}}};
  const std::string context_view = R"({"messages":[)" + kPostView + "," + kPostView +
                                   R"(],"anchorId":"p-7","oldestSeq":18446744073709551615,"newestSeq":0,)"
                                   R"("hasMoreBefore":false,"hasMoreAfter":true,)"
                                   R"("marks":[{"edited":false,"reactions":[],"replies":0},{"edited":false,"reactions":[],"replies":0}]})";
  // OpenHistory, OpenHistoryAfter and OpenAttachments each carry a conversation, one bound and a
  // limit, so their payloads can look identical. The message type in the reader shows which
  // request was sent; only open_history_after takes its bound from afterSeq.
  const auto before = fields<&c::OpenHistory::conv, &c::OpenHistory::before_seq, &c::OpenHistory::limit>();
  const auto after =
      fields<&c::OpenHistoryAfter::conv, &c::OpenHistoryAfter::after_seq, &c::OpenHistoryAfter::limit>();
  const auto attachments =
      fields<&c::OpenAttachments::conv, &c::OpenAttachments::before_seq, &c::OpenAttachments::limit>();
  // radius is required like the limits above: 0 is sent as 0, and leaving the key out is an error.
  const auto around = fields<&c::OpenContext::conv, &c::OpenContext::anchor_id, &c::OpenContext::radius>();
  // locate_local answers a bare true or false. Not finding the message is a successful answer of
  // false, while a storage failure is an error, so a caller can tell the two apart.
  const auto locate = fields<&c::LocateLocal::conv, &c::LocateLocal::anchor_id>();
  // The query comes first in this payload, unlike the conv-first readers around it. conv is
  // optional and prints as null when it holds nothing, which keeps "every channel" distinct from
  // an empty conversation id.
  const auto search = fields<&c::SearchOpen::query, &c::SearchOpen::conv>();
  // beforeSeq accepts integers from 0 to 18446744073709551615. A fraction point is enough to
  // refuse a number, so 5.0 fails although it is whole. limit is 32 bits wide: 4294967295 is sent,
  // and 4294967296, one more, is still an integer but out of range, so it is an invalid value and
  // not an invalid type. A search hit is one flat object: the conversation key followed by the
  // post's own entries, with no nested message.
  const CoreCase cases[] = {
      // Zero bounds and limits go as they are: the core leaves them out of the request.
      {"open_history", R"({"conv":"open:1","beforeSeq":0,"limit":0})", answers(c::HistoryPage{}),
       {true, empty_page}, before, R"(["open:1",0,0])"},
      {"open_history", R"({"conv":"open:1","beforeSeq":18446744073709551615,"limit":4294967295})", answers(page),
       {true, page_view}, before, R"(["open:1",18446744073709551615,4294967295])"},
      {"open_history", R"({"conv":"open:1","beforeSeq":18446744073709551616,"limit":1})", nullptr,
       {false, "invalid args `beforeSeq` for command `open_history`: invalid type: floating point "
               "`1.8446744073709552e19`, expected u64"}},  // beyond every integer: the reader holds it as a float
      {"open_history", R"({"conv":"open:1","beforeSeq":-1,"limit":1})", nullptr,
       {false, "invalid args `beforeSeq` for command `open_history`: invalid value: integer `-1`, expected u64"}},
      {"open_history", R"({"conv":"open:1","beforeSeq":5.0,"limit":1})", nullptr,
       {false, "invalid args `beforeSeq` for command `open_history`: invalid type: floating point `5.0`, "
               "expected u64"}},
      {"open_history", R"({"conv":"open:1","beforeSeq":"5","limit":1})", nullptr,
       {false, R"(invalid args `beforeSeq` for command `open_history`: invalid type: string "5", expected u64)"}},
      {"open_history", R"({"conv":"open:1","beforeSeq":5,"limit":4294967296})", nullptr,
       {false, "invalid args `limit` for command `open_history`: invalid value: integer `4294967296`, expected u32"}},
      {"open_history", R"({"conv":"open:1","beforeSeq":5,"limit":1})", fails("request refused (open history)"),
       {false, "request refused (open history)"}, before, R"(["open:1",5,1])"},
      {"open_history_after", R"({"conv":"open:1","afterSeq":0,"limit":20})", answers(page), {true, page_view},
       after, R"(["open:1",0,20])"},
      {"open_history_after", R"({"conv":"open:1","limit":20})", nullptr,
       {false, "command open_history_after missing required key afterSeq"}},
      {"open_attachments", R"({"conv":"open:1","beforeSeq":7,"limit":0})", answers(page), {true, page_view},
       attachments, R"(["open:1",7,0])"},
      {"open_attachments", R"({"conv":"open:1","beforeSeq":7,"limit":2})",
       fails("transport error: closed awaiting open attachments"),
       {false, "transport error: closed awaiting open attachments"}, attachments, R"(["open:1",7,2])"},
      {"open_context", R"({"conv":"open:1","anchorId":"p-7","radius":0})", answers(context), {true, context_view},
       around, R"(["open:1","p-7",0])"},
      {"open_context", R"({"conv":"open:1","anchorId":"p-7"})", nullptr,
       {false, "command open_context missing required key radius"}},
      {"locate_local", R"({"conv":"open:1","anchorId":""})", answers(false), {true, "false"}, locate,
       R"(["open:1",""])"},
      {"locate_local", R"({"conv":"open:1","anchorId":"p-7"})", fails("storage error: database is locked"),
       {false, "storage error: database is locked"}, locate, R"(["open:1","p-7"])"},
      // A null or absent conversation searches every channel; an empty one goes as it is.
      {"search_open", R"({"query":"plan","conv":null})", answers(std::vector<c::SearchHit>{}), {true, "[]"}, search,
       R"(["plan",null])"},
      {"search_open", R"({"query":""})", answers(std::vector<c::SearchHit>{{"open:2", channel_post()}}),
       {true, R"([{"conversation":"open:2",)" + kPostEntries + "}]"}, search, R"(["",null])"},
      {"search_open", R"({"query":"plan","conv":""})", drops(), {false, kOcDropped}, search, R"(["plan",""])"},
      {"search_open", R"({"conv":"open:1"})", nullptr, {false, "command search_open missing required key query"}},
  };
  run_cases(cases);
}

// These commands have no result, so success is always null and the rows concentrate on what is
// sent and which error is reported.
TEST(ChannelModerationCommands, SendValuesAsGivenAndAnswerNull) {
  // Arguments are read in this order and the first bad one ends the reading. The row with modsOnly
  // 1, threadOnly null and no meetingGated has three faults, yet only modsOnly is named. A number
  // is not taken as a boolean, not even 1.
  const auto mode = fields<&c::SetChannelMode::conv, &c::SetChannelMode::mods_only, &c::SetChannelMode::thread_only,
                           &c::SetChannelMode::meeting_gated>();
  // The role is not checked before sending: the empty role reaches the core, and "unknown role" is
  // the core's own answer.
  const auto role = fields<&c::SetChannelRole::conv, &c::SetChannelRole::user_id, &c::SetChannelRole::role>();
  // Both ends of the 32-bit range, 0 and 4294967295, are sent unchanged, and a fraction such as
  // 1.5 is refused, not rounded. The reason may be empty but its key must be there.
  const auto mute = fields<&c::MuteMember::conv, &c::MuteMember::user_id, &c::MuteMember::duration_secs,
                           &c::MuteMember::reason>();
  const auto unmute = fields<&c::UnmuteMember::conv, &c::UnmuteMember::user_id>();
  // Zero is sent as an ordinary value, not dropped as if it were unset. In the row with 30 seconds
  // the message is sent and the command still fails, so that error does not mean that the core
  // received nothing.
  const auto slow = fields<&c::SetChannelSlowMode::conv, &c::SetChannelSlowMode::slow_mode_secs>();
  const CoreCase cases[] = {
      {"set_channel_mode", R"({"conv":"open:1","modsOnly":false,"threadOnly":false,"meetingGated":false})",
       succeeds(), {true, "null"}, mode, R"(["open:1",false,false,false])"},
      {"set_channel_mode", R"({"conv":"open:1","modsOnly":true,"threadOnly":false})", nullptr,
       {false, "command set_channel_mode missing required key meetingGated"}},
      {"set_channel_mode", R"({"conv":"open:1","modsOnly":1,"threadOnly":null})", nullptr,
       {false, "invalid args `modsOnly` for command `set_channel_mode`: invalid type: integer `1`, expected a boolean"}},
      {"set_channel_role", R"({"conv":"open:1","userId":"bob","role":""})", fails("unknown role"),
       {false, "unknown role"}, role, R"(["open:1","bob",""])"},
      {"mute_member", R"({"conv":"open:1","userId":"bob","durationSecs":0,"reason":""})", succeeds(), {true, "null"},
       mute, R"(["open:1","bob",0,""])"},
      {"mute_member", R"({"conv":"open:1","userId":"bob","durationSecs":4294967295,"reason":"spam"})",
       fails("request refused (mute member)"), {false, "request refused (mute member)"}, mute,
       R"(["open:1","bob",4294967295,"spam"])"},
      {"mute_member", R"({"conv":"open:1","userId":"bob","durationSecs":1.5,"reason":"x"})", nullptr,
       {false, "invalid args `durationSecs` for command `mute_member`: invalid type: floating point `1.5`, "
               "expected u32"}},
      {"mute_member", R"({"conv":"open:1","userId":"bob","durationSecs":60})", nullptr,
       {false, "command mute_member missing required key reason"}},
      {"unmute_member", R"({"conv":"open:1","userId":"bob"})", fails("transport error: closed awaiting unmute member"),
       {false, "transport error: closed awaiting unmute member"}, unmute, R"(["open:1","bob"])"},
      {"set_channel_slow_mode", R"({"conv":"open:1","slowModeSecs":0})", succeeds(), {true, "null"}, slow,
       R"(["open:1",0])"},
      {"set_channel_slow_mode", R"({"conv":"open:1","slowModeSecs":30})", drops(), {false, kOcDropped}, slow,
       R"(["open:1",30])"},
  };
  run_cases(cases);
}

// The results are written as arrays without keys, so the position of each element is its only
// label and must follow the member order of the result type.
TEST(RerouteAndFocusCommands, SendTheIdsAsGivenAndAnswerTheTriples) {
  // The ids go out as a nested array with order and duplicates kept: ["a","b","a"] is not reduced
  // to two. The answer is the core's own triple, here two ids beside a count of 3, and the handler
  // neither derives the count from the list nor compares it with the request.
  const auto reroute = fields<&c::RerouteMessages::conv, &c::RerouteMessages::to_conv,
                              &c::RerouteMessages::message_ids, &c::RerouteMessages::note,
                              &c::RerouteMessages::to_reply_to, &c::RerouteMessages::as_thread>();
  // MergeResult puts a name before two numbers. The numbers differ, 12 and 3, so writing them in
  // the wrong order would fail.
  const auto merge = fields<&c::MergeChannels::conv, &c::MergeChannels::to_conv, &c::MergeChannels::name,
                            &c::MergeChannels::note>();
  // Here the id list stands second, between a text and a 32-bit count, unlike the reroute result,
  // where it comes first. The count is at its maximum to show that it is written unsigned.
  const auto consolidate = fields<&c::ConsolidateThread::conv, &c::ConsolidateThread::message_ids,
                                  &c::ConsolidateThread::root_id, &c::ConsolidateThread::note>();
  const auto focus = fields<&c::SetFocusMode::conv, &c::SetFocusMode::focus_mode>();
  // The answer is the core's count as a bare number. Zero is a success and gives 0, not null, even
  // for an empty root id.
  const auto release = fields<&c::ReleaseFocusThread::conv, &c::ReleaseFocusThread::root_id>();
  // Two rows are faulty in more than one place and fix which error wins. With toReplyTo null and
  // asThread missing, toReplyTo is named. With a null inside messageIds and the later keys
  // missing, messageIds is named; the error gives the key of the list, not the position of the
  // element.
  const CoreCase cases[] = {
      {"reroute_messages",
       R"({"conv":"open:1","toConv":"open:2","messageIds":["a","b","a"],"note":"","toReplyTo":"","asThread":true})",
       answers(c::RerouteResult{{"b", "a"}, 3, "r"}), {true, R"([["b","a"],3,"r"])"}, reroute,
       R"(["open:1","open:2",["a","b","a"],"","",true])"},
      {"reroute_messages",
       R"({"conv":"open:1","toConv":"open:2","messageIds":[],"note":"n","toReplyTo":"m","asThread":false})",
       answers(c::RerouteResult{}), {true, R"([[],0,""])"}, reroute, R"(["open:1","open:2",[],"n","m",false])"},
      {"reroute_messages", R"({"conv":"open:1","toConv":"open:2","messageIds":["a"],"note":"","toReplyTo":null})",
       nullptr,
       {false, "invalid args `toReplyTo` for command `reroute_messages`: invalid type: unit value, expected a string"}},
      {"reroute_messages", R"({"conv":"open:1","toConv":"open:2","messageIds":["a",null]})", nullptr,
       {false, "invalid args `messageIds` for command `reroute_messages`: invalid type: unit value, expected a string"}},
      {"merge_channels", R"({"conv":"open:1","toConv":"open:2","name":"all","note":""})",
       answers(c::MergeResult{"all", 12, 3}), {true, R"(["all",12,3])"}, merge, R"(["open:1","open:2","all",""])"},
      {"merge_channels", R"({"conv":"open:1","toConv":"open:2","name":"","note":""})",
       fails("request refused (merge channels)"), {false, "request refused (merge channels)"}, merge,
       R"(["open:1","open:2","",""])"},
      {"consolidate_thread", R"({"conv":"open:1","messageIds":["x","y"],"rootId":"r","note":""})",
       answers(c::ConsolidateResult{"r", {"x"}, 4294967295u}), {true, R"(["r",["x"],4294967295])"}, consolidate,
       R"(["open:1",["x","y"],"r",""])"},
      {"consolidate_thread", R"({"conv":"open:1","messageIds":["x"],"rootId":"r","note":""})",
       fails("transport error: closed awaiting consolidate thread"),
       {false, "transport error: closed awaiting consolidate thread"}, consolidate, R"(["open:1",["x"],"r",""])"},
      {"set_focus_mode", R"({"conv":"open:1","focusMode":true})", succeeds(), {true, "null"}, focus,
       R"(["open:1",true])"},
      {"set_focus_mode", R"({"conv":"open:1","focusMode":"on"})", nullptr,
       {false, R"(invalid args `focusMode` for command `set_focus_mode`: invalid type: string "on", expected a boolean)"}},
      {"release_focus_thread", R"({"conv":"open:1","rootId":""})", answers(std::uint32_t{0}), {true, "0"}, release,
       R"(["open:1",""])"},
      {"release_focus_thread", R"({"conv":"open:1","rootId":"r"})", answers(std::uint32_t{4294967295u}),
       {true, "4294967295"}, release, R"(["open:1","r"])"},
  };
  run_cases(cases);
}

TEST(PinCommands, ListThePinsInTheCoresOrderAndAnswerNull) {
  // The same post under another id, so the two entries of the list can be told apart by id alone.
  WireMessage second = channel_post();
  second.id = "p-1";
  std::string second_view = kPostView;
  // Changes the first p-7 in the text, which is the value of the id key. The sample post's id and
  // this search text must agree: if it were not found, replace would be called with npos and throw
  // std::out_of_range.
  second_view.replace(second_view.find("p-7"), 3, "p-1");
  const auto list = fields<&c::ListPinned::conv>();
  // Pin and unpin have the same fields, so only the message type separates them. An empty
  // messageId is sent for unpin as it is, and the refusal "not pinned" comes from the core.
  const auto pin = fields<&c::PinMessage::conv, &c::PinMessage::message_id>();
  const auto unpin = fields<&c::UnpinMessage::conv, &c::UnpinMessage::message_id>();
  // The two-post row lists p-7 before p-1, so sorting the pins by id would fail it.
  const CoreCase cases[] = {
      {"list_pinned", R"({"conv":"open:1"})", answers(std::vector<WireMessage>{}), {true, "[]"}, list,
       R"(["open:1"])"},
      {"list_pinned", R"({"conv":"open:1"})", answers(std::vector<WireMessage>{channel_post(), second}),
       {true, "[" + kPostView + "," + second_view + "]"}, list, R"(["open:1"])"},
      {"pin_message", R"({"conv":"open:1","messageId":"p-7"})", succeeds(), {true, "null"}, pin,
       R"(["open:1","p-7"])"},
      {"pin_message", R"({"conv":"open:1"})", nullptr, {false, "command pin_message missing required key messageId"}},
      {"unpin_message", R"({"conv":"open:1","messageId":""})", fails("not pinned"), {false, "not pinned"}, unpin,
       R"(["open:1",""])"},
  };
  run_cases(cases);
}

TEST(DecorationCommands, CarryTheirDocumentsAsTexts) {
  // The decorations travel as an opaque string. "[{" is not complete JSON and is still sent and
  // accepted, so the handler must not parse the text or rewrite it.
  const auto message = fields<&c::SetMessageDecorations::conv, &c::SetMessageDecorations::message_id,
                              &c::SetMessageDecorations::decorations_json>();
  // Unlike the texts around it, enabledKinds is a real JSON array. A lone string is refused
  // instead of being wrapped into a list, while repeated kinds and "nonsense" are sent on for the
  // core to judge. An empty array is valid and is sent as [].
  const auto kinds = fields<&c::SetChannelDecorations::conv, &c::SetChannelDecorations::enabled_kinds>();
  // The script follows the rule of the message decorations: it is text, and "not json" passes
  // through untouched.
  const auto script =
      fields<&c::SetChannelDecorationScript::conv, &c::SetChannelDecorationScript::script_json>();
  // replyTo is optional and comes last in the payload, as null when the key is absent. On success
  // the answer is the string from the core's reply, not null. Whether the conversation may carry
  // decorations is decided by the core: the dm:1 row is sent in full and refused there.
  const auto send = fields<&c::SendDecorated::conv, &c::SendDecorated::body, &c::SendDecorated::decorations_json,
                           &c::SendDecorated::reply_to>();
  const CoreCase cases[] = {
      {"set_message_decorations", R"({"conv":"open:1","messageId":"p-7","decorationsJson":"[{"})", succeeds(),
       {true, "null"}, message, R"(["open:1","p-7","[{"])"},
      {"set_channel_decorations", R"({"conv":"open:1","enabledKinds":[]})", succeeds(), {true, "null"}, kinds,
       R"(["open:1",[]])"},
      {"set_channel_decorations", R"({"conv":"open:1","enabledKinds":["flare","nonsense","flare"]})",
       fails("request refused (set channel decorations)"), {false, "request refused (set channel decorations)"},
       kinds, R"(["open:1",["flare","nonsense","flare"]])"},
      {"set_channel_decorations", R"({"conv":"open:1","enabledKinds":"flare"})", nullptr,
       {false, R"(invalid args `enabledKinds` for command `set_channel_decorations`: invalid type: string "flare", )"
               "expected a sequence"}},
      {"set_channel_decoration_script", R"({"conv":"open:1","scriptJson":"not json"})", succeeds(), {true, "null"},
       script, R"(["open:1","not json"])"},
      {"send_decorated", R"({"conv":"open:1","body":"hi","decorationsJson":"{}"})", answers("msg:9"),
       {true, R"("msg:9")"}, send, R"(["open:1","hi","{}",null])"},
      {"send_decorated", R"({"conv":"dm:1","body":"hi","decorationsJson":"[]","replyTo":"p-7"})",
       fails("message decorations apply to Open channels only"),
       {false, "message decorations apply to Open channels only"}, send, R"(["dm:1","hi","[]","p-7"])"},
      {"send_decorated", R"({"conv":"open:1","body":"hi"})", nullptr,
       {false, "command send_decorated missing required key decorationsJson"}},
  };
  run_cases(cases);
}

TEST(ExpireTimerCommands, SendTheTimerAsGivenAndAnswer) {
  // The timer is a signed 64-bit integer, so -1 is a readable argument and reaches the core.
  // 9223372036854775808 is one above the largest such value and is refused as out of range; it is
  // still read as an integer because it fits 64 unsigned bits. Digits inside a string are not
  // converted.
  const auto set = fields<&c::SetExpireTimer::conv, &c::SetExpireTimer::expire_after_ms>();
  // Reading the timer gives a bare number, and 0 is written as 0. Setting it gives a string such
  // as "msg:5", so the two commands do not answer in the same form.
  const auto get = fields<&c::GetExpireTimer::conv>();
  // purge_expired sends a message without fields and answers one [conversation, message] pair for
  // each removal. The sample returns to dm:1 after open:1, so grouping the pairs by conversation
  // would change the order and fail. Nothing removed is an empty array, not null.
  const CoreCase cases[] = {
      {"set_expire_timer", R"({"conv":"dm:1","expireAfterMs":0})", answers("msg:5"), {true, R"("msg:5")"}, set,
       R"(["dm:1",0])"},
      {"set_expire_timer", R"({"conv":"open:1","expireAfterMs":-1})",
       fails("disappearing messages apply to Secure conversations only"),
       {false, "disappearing messages apply to Secure conversations only"}, set, R"(["open:1",-1])"},
      {"set_expire_timer", R"({"conv":"dm:1","expireAfterMs":"3600000"})", nullptr,
       {false, R"(invalid args `expireAfterMs` for command `set_expire_timer`: invalid type: string "3600000", )"
               "expected i64"}},
      {"set_expire_timer", R"({"conv":"dm:1","expireAfterMs":9223372036854775808})", nullptr,
       {false, "invalid args `expireAfterMs` for command `set_expire_timer`: invalid value: integer "
               "`9223372036854775808`, expected i64"}},
      {"expire_timer", R"({"conv":"dm:1"})", answers(std::int64_t{0}), {true, "0"}, get, R"(["dm:1"])"},
      {"expire_timer", R"({"conv":"dm:1"})", answers(std::int64_t{86400000}), {true, "86400000"}, get,
       R"(["dm:1"])"},
      {"purge_expired", "{}", answers(std::vector<c::RemovedMessage>{}), {true, "[]"}, sent_once<c::PurgeExpired>(), "[]"},
      {"purge_expired", "{}",
       answers(std::vector<c::RemovedMessage>{{"dm:1", "msg:a"}, {"open:1", "p-7"}, {"dm:1", "msg:b"}}),
       {true, R"([["dm:1","msg:a"],["open:1","p-7"],["dm:1","msg:b"]])"}, sent_once<c::PurgeExpired>(), "[]"},
      {"purge_expired", "{}", fails("storage error: disk full"), {false, "storage error: disk full"},
       sent_once<c::PurgeExpired>(), "[]"},
  };
  run_cases(cases);
}

// Every open-channel command, with valid arguments, meets the missing server after reading them.
TEST(OpenChannelLifecycleCommands, EveryCommandNeedsAServerAfterItsArguments) {
  FakeCoreShell s;  // no core
  // The arguments must be complete and of the right types, or the row would meet an argument error
  // instead of the missing server. Empty texts, zeros and empty lists are enough for that.
  // search_open leaves out conv, and send_decorated leaves out replyTo, because both are optional.
  // The list is kept by hand, so a new command needs its own row.
  const std::pair<const char*, const char*> calls[] = {
      {"create_open_channel", R"({"name":"n","workspaceId":"w"})"},
      {"join_open", R"({"conv":"open:1"})"},
      {"list_open_channels", "{}"},
      {"transfer_channel_ownership", R"({"conv":"c","userId":"u","retainRole":"r"})"},
      {"get_public_view", R"({"conv":"c"})"},
      {"set_public_view", R"({"conv":"c","enabled":true})"},
      {"open_history", R"({"conv":"c","beforeSeq":0,"limit":0})"},
      {"open_history_after", R"({"conv":"c","afterSeq":0,"limit":0})"},
      {"open_attachments", R"({"conv":"c","beforeSeq":0,"limit":0})"},
      {"open_context", R"({"conv":"c","anchorId":"a","radius":0})"},
      {"locate_local", R"({"conv":"c","anchorId":"a"})"},
      {"search_open", R"({"query":"q"})"},
      {"set_channel_mode", R"({"conv":"c","modsOnly":true,"threadOnly":true,"meetingGated":true})"},
      {"set_channel_role", R"({"conv":"c","userId":"u","role":"r"})"},
      {"mute_member", R"({"conv":"c","userId":"u","durationSecs":1,"reason":""})"},
      {"unmute_member", R"({"conv":"c","userId":"u"})"},
      {"set_channel_slow_mode", R"({"conv":"c","slowModeSecs":1})"},
      {"reroute_messages", R"({"conv":"c","toConv":"d","messageIds":[],"note":"","toReplyTo":"","asThread":false})"},
      {"merge_channels", R"({"conv":"c","toConv":"d","name":"","note":""})"},
      {"consolidate_thread", R"({"conv":"c","messageIds":[],"rootId":"","note":""})"},
      {"set_focus_mode", R"({"conv":"c","focusMode":false})"},
      {"release_focus_thread", R"({"conv":"c","rootId":""})"},
      {"list_pinned", R"({"conv":"c"})"},
      {"pin_message", R"({"conv":"c","messageId":"m"})"},
      {"unpin_message", R"({"conv":"c","messageId":"m"})"},
      {"set_message_decorations", R"({"conv":"c","messageId":"m","decorationsJson":""})"},
      {"set_channel_decorations", R"({"conv":"c","enabledKinds":[]})"},
      {"set_channel_decoration_script", R"({"conv":"c","scriptJson":""})"},
      {"send_decorated", R"({"conv":"c","body":"","decorationsJson":""})"},
      {"set_expire_timer", R"({"conv":"c","expireAfterMs":0})"},
      {"expire_timer", R"({"conv":"c"})"},
      {"purge_expired", "{}"},
  };
  // A failed expectation does not end the loop, so every command is tried, and the name streamed
  // after it tells which one gave the wrong outcome.
  for (auto [command, args] : calls) {
    EXPECT_EQ(s.invoke(command, args), (platform::ReplyOutcome{false, kOcNoServer})) << command;
  }
  // Both faults are present here, no server and no conv. The expected text names the missing key,
  // which fixes the order: arguments are read first and the server is looked for afterwards.
  // Checking the server first would still pass the loop above but fail here.
  EXPECT_EQ(s.invoke("join_open", "{}"),
            (platform::ReplyOutcome{false, "command join_open missing required key conv"}))
      << "the argument error comes first";
}

}  // namespace
}  // namespace velnor::desktop
