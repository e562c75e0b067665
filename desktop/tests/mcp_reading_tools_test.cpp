// The MCP reading tools against a fake core: the commands each call sends, in order, and the answer it
// builds from their replies (folding, paging with both cursor kinds, the window around a message, the
// unread and search bounds, archived conversations left out).

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/mcp/mcp_core_access.h"
#include "desktop/mcp/mcp_records.h"
#include "desktop/tests/mcp_tool_test_support.h"

namespace velnor::desktop {
namespace {

using namespace testing;
namespace c = commands;

// The cursor tests compare the whole error answer with this text, for a malformed local cursor as
// well as for a cursor of the wrong kind, so both refusals must word it identically.
constexpr std::string_view kBadCursor =
    "invalid cursor — pass the next_cursor value from the previous read_messages result for this conversation";

// The kind check does not stop the test: an error answer still goes through the parser, and its
// text is printed with the failure. Text that does not parse becomes a JSON null, so a caller
// cannot tell it from a tool that answered null except by the failed check.
json::Value reading_json(const ToolAnswer& a) {
  EXPECT_EQ(a.kind, "json") << a.text;
  auto v = json::parse(a.text);
  return v ? std::move(*v) : json::Value(nullptr);
}

/// The "id" (or `key`) of every element of the array `list`, blank-separated.
std::string ids_of(const json::Value* list, std::string_view key = "id") {
  // A missing member has to look different from an empty array. The empty array gives "", which
  // some tests expect, so a null or non-array list gets a text that no expected value equals.
  if (list == nullptr || !list->is_array()) return "<no list>";
  std::string out;
  for (const auto& e : list->as_array()) {
    if (!out.empty()) out += ' ';
    // An element without the key still takes a place in the result, so a row that lost its id
    // shows up as "?" instead of silently shortening the list.
    out += e.find(key) != nullptr ? e.find(key)->as_string() : "?";
  }
  return out;
}

/// `n` messages "m1".."mn" of bob, one second apart from `from`.
std::vector<WireMessage> numbered(int n, std::int64_t from = 1000, std::string prefix = "m") {
  std::vector<WireMessage> out;
  // The first message is sent at from + 1, not at from. With numbered(45, 100) the times run from
  // 101 for m1 to 145 for m45, so a read cursor of 110 has m10 as the last read message.
  for (int i = 1; i <= n; ++i) out.push_back(wire(prefix + std::to_string(i), "text " + std::to_string(i), from + i));
  return out;
}

// The default self is the user whose own messages must not count as unread, while the messages
// from numbered() are bob's. Changing this default changes what the unread test measures.
c::MetaSnapshot snapshot_of(std::vector<ConvMeta> metas, std::string self = "alice") {
  c::MetaSnapshot s;
  s.self_user_id = std::move(self);
  s.conversations = std::move(metas);
  return s;
}

/// Answers ListMessages from `timelines` by conversation, and the store's reads by position from the same
/// timeline folded: the newest page is all of it, the window all of it when its anchor is visible. An
/// unknown conversation fails "not found".
void serve_timelines(FakeCore& core, std::map<std::string, std::vector<WireMessage>> timelines) {
  // The three handlers outlive this call, so each holds a share of one constant map rather than a
  // reference to the parameter. The map is moved in and is never changed afterwards, so all three
  // reads see the same timelines.
  auto shared = std::make_shared<const std::map<std::string, std::vector<WireMessage>>>(std::move(timelines));
  // This one answers the raw records, edits and reactions included. Folding them is left to the
  // tool, which is what the unread test relies on; the two reads by position below fold before
  // they answer.
  core.on<c::ListMessages>([shared](const c::ListMessages& p) -> CommandResult<c::ListMessages> {
    const auto it = shared->find(p.conv);
    if (it == shared->end()) return unexpected(std::string("not found"));
    return it->second;
  });
  core.on<c::MessagePage>([shared](const c::MessagePage& p) -> CommandResult<c::MessagePage> {
    const auto it = shared->find(p.conv);
    if (it == shared->end()) return unexpected(std::string("not found"));
    VisiblePage page;
    // The limit is ignored, and any position other than 0 gives the default page without messages.
    // Tests of real paging therefore install their own MessagePage handler.
    if (p.before == 0) page.messages = fold_timeline(p.conv, it->second);
    return page;
  });
  core.on<c::MessageWindow>([shared](const c::MessageWindow& p) -> CommandResult<c::MessageWindow> {
    const auto it = shared->find(p.conv);
    if (it == shared->end()) return unexpected(std::string("not found"));
    std::vector<WireMessage> visible = fold_timeline(p.conv, it->second);
    // The anchor is looked for after folding, and its absence is a successful reply holding an
    // empty optional. That is a different result from the "not found" failure of an unknown
    // conversation above.
    if (std::none_of(visible.begin(), visible.end(), [&](const WireMessage& m) { return m.id == p.anchor_id; }))
      return std::optional<VisibleWindow>();
    return std::optional<VisibleWindow>(VisibleWindow{std::move(visible), false, false});
  });
}

// No reply is scripted for the first four calls. The missing argument is reported even though no
// server is configured, so the argument check comes before the server check; list_bookmarks, which
// needs no argument, gets as far as the latter. Tool names are case-sensitive.
TEST(McpReadingTools, CommonFrame) {
  McpToolShell s;
  EXPECT_EQ(s.call("read_Messages").kind, "unknown");
  EXPECT_EQ(s.call("list_pinned", R"({"conversation_id":""})"),
            error_answer("missing required argument: conversation_id"));
  EXPECT_EQ(s.call("list_pinned", "[\"dm:1\"]"), error_answer("missing required argument: conversation_id"))
      << "arguments that are no object are all absent";
  EXPECT_EQ(s.call("list_bookmarks"), error_answer("no server configured — set your server URL first"));

  // Three ways in which a command gets no result, each with its own text: no answer arrives, the
  // core answers an error, whose text is passed on unchanged, or the core is closed.
  s.core().drop();
  EXPECT_EQ(s.call("list_bookmarks"), error_answer("core command timed out or the core actor stopped"));
  s.core().fail("transport error: not connected");
  EXPECT_EQ(s.call("list_workspaces"), error_answer("transport error: not connected"));
  s.core().close();
  EXPECT_EQ(s.call("list_scheduled_messages"), error_answer("core actor stopped"));
}

TEST(McpReadingTools, ListsAnswerTheirObjects) {
  McpToolShell s;
  // The four cover the cases of the answer: a dm with all its fields set, which is reported as
  // encrypted, an open channel and an unsecured_dm, which are not, and an archived channel that
  // must not appear at all.
  ConvMeta dm = conv_meta("dm:1", "dm", "Bob");
  dm.member_users = {"alice", "bob"};
  dm.workspace_id = "ws:1";
  dm.topic = "lunch";
  ConvMeta open = conv_meta("open:1", "open", "general");
  ConvMeta udm = conv_meta("udm:1", "unsecured_dm", "Carol");
  ConvMeta old = conv_meta("ch:old", "channel", "old", true);

  // The server's list, the read cursors (a later entry for a conversation wins), archived ones left out.
  s.core().reply(c::SyncSnapshot{"alice", {dm, old, open, udm}, {{"bob", "Bob B"}, {"alice", "Alice"}}, {}});
  // Queued replies are used up one per command, in the order the tool sends them, so the order of
  // these two lines mirrors the order of the commands. Swapping them would hand the cursor list to
  // ListConversations.
  s.core().reply(std::vector<proto::ReadCursor>{{"dm:1", 5}, {"open:1", 7}, {"dm:1", 9}});
  // The conversations keep the server's order without the archived one, while display_names comes
  // out sorted by user id although bob was given first. Carol's conversation has no cursor and
  // gets null, which differs from a cursor standing at 0.
  EXPECT_EQ(s.call("list_conversations"),
            json_answer(R"({"conversations":[)"
                        R"({"encrypted":true,"id":"dm:1","kind":"dm","last_read_ms":9,"members":["alice","bob"],)"
                        R"("name":"Bob","topic":"lunch","workspace_id":"ws:1"},)"
                        R"({"encrypted":false,"id":"open:1","kind":"open","last_read_ms":7,"members":[],)"
                        R"("name":"general","topic":"","workspace_id":""},)"
                        R"({"encrypted":false,"id":"udm:1","kind":"unsecured_dm","last_read_ms":null,"members":[],)"
                        R"("name":"Carol","topic":"","workspace_id":""}],)"
                        R"("display_names":{"alice":"Alice","bob":"Bob B"},"self_user":"alice"})"));
  EXPECT_EQ(s.sent(), "ListConversations ListReadCursors");

  // The server unreachable: the local snapshot, and without read cursors every last_read_ms is null.
  McpToolShell offline;
  // The three entries answer ListConversations, ConversationMetaSnapshot and ListReadCursors in
  // turn. Only the first failure triggers the fallback; the last one costs nothing but the read
  // times.
  offline.core().fail("transport error: not connected");
  offline.core().reply(snapshot_of({udm, old}));
  offline.core().fail("transport error: not connected");
  EXPECT_EQ(offline.call("list_conversations"),
            json_answer(R"({"conversations":[{"encrypted":false,"id":"udm:1","kind":"unsecured_dm",)"
                        R"("last_read_ms":null,"members":[],"name":"Carol","topic":"","workspace_id":""}],)"
                        R"("display_names":{},"self_user":"alice"})"));
  EXPECT_EQ(offline.sent(), "ListConversations ConversationMetaSnapshot ListReadCursors");
  // When the server's list and the local snapshot both fail, the text of the later failure is the
  // one reported. No third reply is queued, as the call ends before the cursors are asked for.
  offline.core().fail("first");
  offline.core().fail("second");
  EXPECT_EQ(offline.call("list_conversations"), error_answer("second"));

  WorkspaceInfo ws;
  ws.id = "ws:1";
  ws.slug = "team";
  ws.name = "The team";
  ws.your_role = "admin";
  s.core().reply(c::ListWorkspaces::Reply{{ws}, "ws:1"});
  EXPECT_EQ(s.call("list_workspaces"),
            json_answer(R"({"active_workspace_id":"ws:1","workspaces":[{"id":"ws:1","name":"The team",)"
                        R"("slug":"team","your_role":"admin"}]})"));

  // The answer gives only the number of members, so three ids in member_users become member_count
  // 3. The archived channel queued beside it is dropped here too.
  ConvMeta joined = open;
  joined.member_users = {"a", "b", "c"};
  s.core().reply(std::vector<ConvMeta>{joined, conv_meta("open:2", "open", "gone", true)});
  EXPECT_EQ(s.call("list_open_channels"),
            json_answer(R"({"channels":[{"id":"open:1","member_count":3,"name":"general","topic":"",)"
                        R"("workspace_id":""}]})"));

  s.core().reply(std::vector<proto::Bookmark>{{"dm:1", "m1", 42, ""}, {"dm:2", "m9", 43, "read later"}});
  EXPECT_EQ(s.call("list_bookmarks"),
            json_answer(R"({"bookmarks":[{"conversation_id":"dm:1","message_id":"m1","note":"","saved_at_ms":42},)"
                        R"({"conversation_id":"dm:2","message_id":"m9","note":"read later","saved_at_ms":43}]})"));

  // The fields are positional and two neighbours have the same type: 2000 is the sending time and
  // 1000 the creation time, as the expected answer shows. The empty fourth field is reply_to, and
  // the final nullopt has no counterpart in the answer.
  s.core().reply(std::vector<c::ScheduledEntry>{{"sched:1", "dm:1", "later", "", 2000, 1000, true, std::nullopt}});
  EXPECT_EQ(s.call("list_scheduled_messages"),
            json_answer(R"({"scheduled":[{"conversation_id":"dm:1","created_at_ms":1000,"reply_to":"",)"
                        R"("scheduled_id":"sched:1","send_at_ms":2000,"server_held":true,"text":"later"}]})"));

  // Pins are shown as they are, an edit record among them included.
  s.core().reply(std::vector<WireMessage>{wire("p1", "pinned", 5),
                                          changed(wire("e1", "edited"), [](auto& m) { m.edit_target = "p1"; })});
  EXPECT_EQ(ids_of(reading_json(s.call("list_pinned", R"({"conversation_id":"dm:1"})")).find("pinned")), "p1 e1");
  EXPECT_EQ(s.core().sent<c::ListPinned>().conv, "dm:1");
}

TEST(McpReadingTools, SearchUsersInTheGivenOrActiveWorkspace) {
  McpToolShell s;
  // The third field of the match is filled on purpose: the answer must carry the id and the
  // display name only.
  s.core().reply(std::vector<proto::UserMatch>{{"bob", "Bob B", "avatar"}});
  EXPECT_EQ(s.call("search_users", R"({"query":"bo","workspace_id":"ws:2"})"),
            json_answer(R"({"users":[{"display_name":"Bob B","user_id":"bob"}]})"));
  EXPECT_EQ(s.sent(), "SearchUsers");
  EXPECT_EQ(s.core().sent<c::SearchUsers>().workspace_id, "ws:2");
  EXPECT_EQ(s.core().sent<c::SearchUsers>().query, "bo");

  // An empty workspace_id counts as absent, so the tool first asks ListWorkspaces for the active
  // one and then searches there. Both replies have to be queued in that order.
  s.core().reply(c::ListWorkspaces::Reply{{}, "ws:active"});
  s.core().reply(std::vector<proto::UserMatch>{});
  EXPECT_EQ(s.call("search_users", R"({"query":"bo","workspace_id":""})"), json_answer(R"({"users":[]})"));
  EXPECT_EQ(s.sent(), "SearchUsers ListWorkspaces SearchUsers");
  // The record of sent commands grows over the whole test, and the index counts commands of one
  // type. Index 1 is thus the second SearchUsers, the one from the call with the empty workspace.
  EXPECT_EQ(s.core().sent<c::SearchUsers>(1).workspace_id, "ws:active");

  // Without a workspace the first command is ListWorkspaces, so it is that look-up which takes
  // this failure and ends the call. In the next call a number given as query is treated like no
  // query at all.
  s.core().fail("unauthorized");
  EXPECT_EQ(s.call("search_users", R"({"query":"bo"})"), error_answer("unauthorized"));
  EXPECT_EQ(s.call("search_users", R"({"query":7})"), error_answer("missing required argument: query"));
}

TEST(McpReadingTools, ReadMessagesPagesAStoredConversationByPosition) {
  McpToolShell s;
  // A handler set with on answers each command of its type, unlike a queued reply, which serves
  // one command. Where both exist the queued reply goes first, which later steps use to override a
  // handler once.
  s.core().on<c::ConversationMetaSnapshot>([](const auto&) { return snapshot_of({conv_meta("dm:1", "dm")}); });
  // The store answers pages of its visible messages; the cursor carries the stored position of the oldest.
  s.core().on<c::MessagePage>([](const c::MessagePage& p) {
    VisiblePage page;
    if (p.conv != "dm:1") return page;
    // The third value is the position from which the next older page continues: asked with 0, the
    // store gives m5 and m6 and names 41; asked with 41, it gives m1 and m2 and reports nothing
    // older, so the tool must turn that into a null cursor.
    if (p.before == 0) page = {{wire("m5", "text 5", 1005), wire("m6", "text 6", 1006)}, true, 41};
    if (p.before == 41) page = {{wire("m1", "text 1", 1001), wire("m2", "text 2, fixed", 1002)}, false, 0};
    return page;
  });
  s.core().on<c::ListConversationOrder>([](const auto&) { return std::vector<std::string>{"dm:1", "dm:new"}; });
  // Puts a whole result into one text, "ids | more or end | cursor", so that a single comparison
  // covers the messages, has_more and next_cursor together. An empty page starts with a blank, as
  // there are no ids before the bar.
  const auto page = [&](std::string args) {
    const json::Value v = reading_json(s.call("read_messages", args));
    const json::Value* cursor = v.find("next_cursor");
    return ids_of(v.find("messages")) + " | " + (v.find("has_more")->as_bool() ? "more" : "end") + " | " +
           (cursor->is_null() ? "null" : cursor->as_string());
  };
  EXPECT_EQ(page(R"({"conversation_id":"dm:1","limit":2})"), "m5 m6 | more | local:41");
  EXPECT_EQ(s.sent(), "ConversationMetaSnapshot MessagePage");
  EXPECT_EQ(s.core().sent<c::MessagePage>().conv, "dm:1");
  EXPECT_EQ(s.core().sent<c::MessagePage>().before, 0u);
  EXPECT_EQ(s.core().sent<c::MessagePage>().limit, 2u);
  EXPECT_EQ(page(R"({"conversation_id":"dm:1","limit":2,"before":"local:41"})"), "m1 m2 | end | null");
  EXPECT_EQ(s.core().sent<c::MessagePage>(1).before, 41u);
  // A leading plus sign is accepted and gives the same position as 41 alone. A minus sign or a
  // blank in that place is refused, as the list of bad cursors below shows.
  EXPECT_EQ(page(R"({"conversation_id":"dm:1","before":"local:+41"})"), "m1 m2 | end | null");
  EXPECT_EQ(page(R"({"conversation_id":"dm:1","before":"local:0"})"), "m5 m6 | more | local:41")
      << "local:0 is the newest page";
  EXPECT_EQ(page(R"({"conversation_id":"dm:new"})"), " | end | null") << "in the stored order only: local";
  // Five pages have been asked for by now, so index 4 is the latest. The id is missing from the
  // snapshot and known only from the stored order, yet it must reach the store unchanged.
  EXPECT_EQ(s.core().sent<c::MessagePage>(4).conv, "dm:new");

  // Only the message object's keys.
  const json::Value older = reading_json(s.call("read_messages", R"({"conversation_id":"dm:1","before":"local:41"})"));
  // Element 1 is m2, the newer of the two, because a page runs from old to new. The comparison is
  // on the full text, so a key added to the message object breaks this test until it is listed
  // here.
  EXPECT_EQ(json::to_json(older.find("messages")->as_array()[1]),
            R"({"body":"text 2, fixed","has_attachment":false,"has_meeting":false,"id":"m2","is_action":false,)"
            R"("reply_to":null,"sender":"bob","sent_at_ms":1002,"unverified":false})");

  // Taken after the successful reads, so an equal count after the loop proves that none of the
  // refused cursors got as far as the store.
  const std::size_t asked = s.core().count_of<c::MessagePage>();
  // In turn: a blank, a negative number, no number, trailing text, the prefix of the other cursor
  // kind, wrong case, and 2 to the power of 64, one more than an unsigned 64-bit position can
  // hold. The last must be refused and not wrap round to 0, which would quietly read the newest
  // page.
  for (const char* cursor : {"local: 3", "local:-3", "local:", "local:3x", "open:3", "LOCAL:3",
                             "local:18446744073709551616"}) {
    EXPECT_EQ(s.call("read_messages", std::string(R"({"conversation_id":"dm:1","before":")") + cursor + "\"}"),
              error_answer(std::string(kBadCursor)))
        << cursor;
  }
  EXPECT_EQ(s.core().count_of<c::MessagePage>(), asked) << "a refused cursor reads no page";
  EXPECT_EQ(s.call("read_messages", R"({"conversation_id":""})"),
            error_answer("missing required argument: conversation_id"));
  // This empty snapshot is used instead of the handler's, so dm:1 is not found there and the
  // stored order is asked next. The queued failure meets that second look-up, and its text ends
  // the call.
  s.core().reply(snapshot_of({}));
  s.core().fail("storage error: locked");
  EXPECT_EQ(s.call("read_messages", R"({"conversation_id":"dm:1"})"), error_answer("storage error: locked"));
}

TEST(McpReadingTools, ReadMessagesPageSize) {
  McpToolShell s;
  s.core().on<c::ConversationMetaSnapshot>([](const auto&) { return snapshot_of({conv_meta("dm:1", "dm")}); });
  s.core().on<c::MessagePage>([](const c::MessagePage&) { return VisiblePage{}; });
  // Whole numbers from 0 up are brought into the range 1 to 500, so 0 gives 1 and 1000 gives 500.
  // A negative number, a fraction, a string or null is not clamped but counts as no limit, which
  // gives the default of 50.
  const std::pair<const char*, std::uint32_t> cases[] = {
      {"0", 1}, {"1", 1}, {"500", 500}, {"1000", 500}, {"-5", 50}, {"2.5", 50}, {"\"20\"", 50}, {"null", 50},
  };
  // Counts along with the recorded MessagePage commands. It works because each call sends exactly
  // one; a call that sent none or two would shift the comparison for the cases after it.
  std::size_t i = 0;
  for (const auto& [limit, n] : cases) {
    (void)s.call("read_messages", R"({"conversation_id":"dm:1","limit":)" + std::string(limit) + "}");
    EXPECT_EQ(s.core().sent<c::MessagePage>(i++).limit, n) << "limit " << limit;
  }
}

TEST(McpReadingTools, ReadMessagesAroundAStoredMessage) {
  McpToolShell s;
  s.core().on<c::ConversationMetaSnapshot>([](const auto&) { return snapshot_of({conv_meta("dm:1", "dm")}); });
  s.core().on<c::MessageWindow>([](const c::MessageWindow& p) {
    // For any other anchor the reply is an empty optional, which the tool has to turn into an
    // error about the local store instead of answering an empty window.
    if (p.anchor_id != "m10") return std::optional<VisibleWindow>();
    return std::optional<VisibleWindow>(VisibleWindow{{wire("m9", "a"), wire("m10", "b"), wire("m11", "c")}, true, false});
  });
  const json::Value v =
      reading_json(s.call("read_messages", R"({"conversation_id":"dm:1","around_message_id":"m10","limit":1})"));
  // All three messages come through although the limit is 1. The limit only sets the radius asked
  // for, and the tool does not trim what the store returns.
  EXPECT_EQ(ids_of(v.find("messages")), "m9 m10 m11");
  EXPECT_TRUE(v.find("has_more_before")->as_bool());
  EXPECT_FALSE(v.find("has_more_after")->as_bool());
  EXPECT_EQ(v.find("conversation_id")->as_string(), "dm:1");
  EXPECT_EQ(s.sent(), "ConversationMetaSnapshot MessageWindow");
  EXPECT_EQ(s.core().sent<c::MessageWindow>().anchor_id, "m10");
  EXPECT_EQ(s.core().sent<c::MessageWindow>().radius, 1u) << "half the page, at least one";
  (void)s.call("read_messages", R"({"conversation_id":"dm:1","around_message_id":"m10","limit":51})");
  // 51 halves to 25, rounded down. With limit 1 the half would be 0, which is why the check above
  // expects the lower bound of 1.
  EXPECT_EQ(s.core().sent<c::MessageWindow>(1).radius, 25u);
  EXPECT_EQ(s.call("read_messages", R"({"conversation_id":"dm:1","around_message_id":"gone"})"),
            error_answer("that message isn't in this device's local store"));

  const std::size_t before = s.core().count();
  EXPECT_EQ(s.call("read_messages", R"({"conversation_id":"dm:1","before":"local:1","around_message_id":"m1"})"),
            error_answer("pass either before or around_message_id, not both"));
  EXPECT_EQ(s.core().count(), before) << "refused before the core is asked";
}

TEST(McpReadingTools, ReadMessagesOfAnOpenChannel) {
  McpToolShell s;
  // Each call asks for the kind first, then for its page.
  const auto open_kind = [&] { s.core().reply(snapshot_of({conv_meta("open:1", "open")})); };
  open_kind();
  // The reaction record r is part of the server's page but must not be a row of its own, so three
  // records give two messages. The 17 after the messages is where the next older page starts, and
  // with has_more true it becomes the cursor open:17.
  s.core().reply(c::OpenHistory::Reply{{wire("m1", "a"), changed(wire("r", "+"), [](auto& m) { m.react_target = "m1"; }),
                                        wire("m2", "b")},
                                       17, 20, true});
  const json::Value first = reading_json(s.call("read_messages", R"({"conversation_id":"open:1","limit":3})"));
  EXPECT_EQ(ids_of(first.find("messages")), "m1 m2");
  EXPECT_EQ(json::to_json(*first.find("next_cursor")), R"("open:17")");
  EXPECT_EQ(s.sent(), "ConversationMetaSnapshot OpenHistory");
  EXPECT_EQ(s.core().sent<c::OpenHistory>().before_seq, 0u);
  EXPECT_EQ(s.core().sent<c::OpenHistory>().limit, 3u);

  open_kind();
  // The page still names a position, 3, but reports nothing older. The expected next_cursor is
  // null, so has_more decides about the cursor and not the number.
  s.core().reply(c::OpenHistory::Reply{{wire("m0", "z")}, 3, 16, false});
  const json::Value last = reading_json(s.call("read_messages", R"({"conversation_id":"open:1","before":"open:17"})"));
  EXPECT_EQ(json::to_json(last),
            R"({"conversation_id":"open:1","has_more":false,"messages":[{"body":"z","has_attachment":false,)"
            R"("has_meeting":false,"id":"m0","is_action":false,"reply_to":null,"sender":"bob","sent_at_ms":0,)"
            R"("unverified":false}],)"
            R"("next_cursor":null})");
  // The number from open:17 is passed on as it is, and without a limit argument the server is
  // asked for the same default of 50 as the store.
  EXPECT_EQ(s.core().sent<c::OpenHistory>(1).before_seq, 17u);
  EXPECT_EQ(s.core().sent<c::OpenHistory>(1).limit, 50u);

  open_kind();
  // Which cursor prefix is right depends on the kind of the conversation, so the tool has to ask
  // for the kind before it can refuse local:3. One more command is therefore expected here, where
  // the clash of before and around_message_id is refused with none.
  const std::size_t sent = s.core().count();
  EXPECT_EQ(s.call("read_messages", R"({"conversation_id":"open:1","before":"local:3"})"),
            error_answer(std::string(kBadCursor)));
  EXPECT_EQ(s.core().count(), sent + 1) << "only the kind was asked; no history was fetched";

  open_kind();
  c::OpenContext::Reply around;
  around.messages = {wire("m4", "x"), wire("m5", "y")};
  around.has_more_before = false;
  around.has_more_after = true;
  s.core().reply(around);
  const json::Value ctx =
      reading_json(s.call("read_messages", R"({"conversation_id":"open:1","around_message_id":"m5","limit":7})"));
  EXPECT_EQ(ids_of(ctx.find("messages")), "m4 m5");
  EXPECT_FALSE(ctx.find("has_more_before")->as_bool());
  EXPECT_TRUE(ctx.find("has_more_after")->as_bool());
  EXPECT_EQ(s.core().sent<c::OpenContext>().anchor_id, "m5");
  // Half of 7, rounded down, the same rule as for the stored window.
  EXPECT_EQ(s.core().sent<c::OpenContext>().radius, 3u);

  s.core().fail("storage error: locked");
  EXPECT_EQ(s.call("read_messages", R"({"conversation_id":"open:1"})"), error_answer("storage error: locked"))
      << "a failed kind look-up ends the call";
}

// A public channel that the conversation list does not hold (not joined, or joined a moment ago) is read
// from the server by its id, as the open-channel commands read it; it used to read as an empty page.
TEST(McpReadingTools, AnOpenChannelTheListDoesNotHoldIsReadFromTheServer) {
  McpToolShell s;
  // The snapshot holds only another conversation, so nothing but the id itself marks open:new as
  // an open channel. The expected commands show no look-up of the stored order in between.
  s.core().reply(snapshot_of({conv_meta("dm:1", "dm")}));
  s.core().reply(c::OpenHistory::Reply{{wire("p1", "hello all")}, 0, 1, false});
  const json::Value v = reading_json(s.call("read_messages", R"({"conversation_id":"open:new"})"));
  EXPECT_EQ(ids_of(v.find("messages")), "p1");
  EXPECT_EQ(s.sent(), "ConversationMetaSnapshot OpenHistory");
  EXPECT_EQ(s.core().sent<c::OpenHistory>().conv, "open:new");

  c::OpenContext::Reply around;
  around.messages = {wire("p1", "hello all")};
  // The first snapshot was used up by the first call, so the kind look-up of this call needs its
  // own. Without it the OpenContext reply would be handed to the wrong command.
  s.core().reply(snapshot_of({conv_meta("dm:1", "dm")}));
  s.core().reply(around);
  const json::Value w =
      reading_json(s.call("read_messages", R"({"conversation_id":"open:new","around_message_id":"p1"})"));
  EXPECT_EQ(ids_of(w.find("messages")), "p1");
  EXPECT_EQ(s.core().sent<c::OpenContext>().conv, "open:new");
}

// An open channel this device has not joined and whose server will not page it for the user: the answer
// says to join it first (or that no such channel exists), where it used to be the server's bare refusal.
// A joined channel's refusal, and a failure that is not the server's, stay as they are.
TEST(McpReadingTools, AnOpenChannelNotJoinedSaysToJoinItFirst) {
  McpToolShell s;
  const std::string listed = R"({"conversation_id":"open:town"})";
  // Four replies for one call: the snapshot lacks the channel, the history is refused, a second
  // snapshot still lacks it, and the list of open channels holds it. Only this combination gives
  // the advice to join.
  s.core().reply(snapshot_of({conv_meta("dm:1", "dm")}));
  s.core().fail("not a member");
  s.core().reply(snapshot_of({conv_meta("dm:1", "dm")}));
  s.core().reply(std::vector<ConvMeta>{conv_meta("open:town", "open")});
  EXPECT_EQ(s.call("read_messages", listed), error_answer(std::string(kJoinOpenChannelFirst)));
  EXPECT_EQ(s.sent(), "ConversationMetaSnapshot OpenHistory ConversationMetaSnapshot ListOpenChannels");

  // The same route with around_message_id, where the refusal meets OpenContext instead of
  // OpenHistory. Both reads have to translate it alike.
  s.core().reply(snapshot_of({}));
  s.core().fail("not a member");
  s.core().reply(snapshot_of({}));
  s.core().reply(std::vector<ConvMeta>{conv_meta("open:town", "open")});
  EXPECT_EQ(s.call("read_messages", R"({"conversation_id":"open:town","around_message_id":"p1"})"),
            error_answer(std::string(kJoinOpenChannelFirst)));

  // Here the list of open channels has open:town but not the open:gone asked for, so the same
  // refusal turns into the unknown-conversation error.
  s.core().reply(snapshot_of({}));
  s.core().fail("not a member");
  s.core().reply(snapshot_of({}));
  s.core().reply(std::vector<ConvMeta>{conv_meta("open:town", "open")});
  EXPECT_EQ(s.call("read_messages", R"({"conversation_id":"open:gone"})"),
            error_answer(std::string(kUnknownConversation)));

  // With the channel in the snapshot no list of open channels is queued, as the refusal is passed
  // on once the channel is seen to be joined.
  s.core().reply(snapshot_of({conv_meta("open:town", "open")}));
  s.core().fail("not a member");
  s.core().reply(snapshot_of({conv_meta("open:town", "open")}));
  EXPECT_EQ(s.call("read_messages", listed), error_answer("not a member")) << "joined here: the server's reason";

  // Two different transport errors are queued so that the test can tell them apart: the answer
  // must carry the one from the history read, and the later failure must not replace it.
  s.core().reply(snapshot_of({}));
  s.core().fail("transport error: closed awaiting open history");
  s.core().reply(snapshot_of({}));
  s.core().fail("transport error: not connected");
  EXPECT_EQ(s.call("read_messages", listed), error_answer("transport error: closed awaiting open history"));
}

// An id that neither the snapshot, the stored conversation order nor the open channels know is an error
// that says so; it used to read as an empty page, which an agent takes for a quiet conversation.
TEST(McpReadingTools, AnUnknownConversationIsAnErrorNotAnEmptyPage) {
  McpToolShell s;
  s.core().on<c::ConversationMetaSnapshot>([](const auto&) { return snapshot_of({conv_meta("dm:1", "dm")}); });
  // dm:2 is only in this order and not in the snapshot, so it stands for a conversation that is
  // known without metadata. Its timeline below exists but is empty.
  s.core().on<c::ListConversationOrder>([](const auto&) { return std::vector<std::string>{"dm:1", "dm:2"}; });
  serve_timelines(s.core(), {{"dm:1", numbered(1)}, {"dm:2", {}}});
  // The second case shows that a window around a message gets the same check as a page, and the
  // third that ids are compared with their case: DM:1 is not dm:1.
  for (const char* args : {R"({"conversation_id":"dm:typo"})",
                           R"({"conversation_id":"dm:typo","around_message_id":"m1"})",
                           R"({"conversation_id":"DM:1"})"}) {
    EXPECT_EQ(s.call("read_messages", args), error_answer(std::string(kUnknownConversation))) << args;
  }
  EXPECT_EQ(s.core().count_of<c::MessagePage>() + s.core().count_of<c::MessageWindow>(), 0u)
      << "nothing is read for an unknown id";
  const json::Value quiet = reading_json(s.call("read_messages", R"({"conversation_id":"dm:2"})"));
  EXPECT_EQ(ids_of(quiet.find("messages")), "") << "a known conversation without messages is an empty page";

  // Replaces the handler set above. When the order cannot be read the tool cannot say that the id
  // is unknown, so the storage error itself has to come out.
  s.core().on<c::ListConversationOrder>([](const auto&) -> CommandResult<c::ListConversationOrder> {
    return unexpected(std::string("storage error: locked"));
  });
  EXPECT_EQ(s.call("read_messages", R"({"conversation_id":"dm:typo"})"), error_answer("storage error: locked"));
}

TEST(McpReadingTools, ReadUnreads) {
  McpToolShell s;
  s.core().on<c::ConversationMetaSnapshot>([](const auto&) {
    return snapshot_of({conv_meta("dm:1", "dm", "Bob"), conv_meta("open:1", "open", "general"),
                        conv_meta("ch:old", "channel", "old", true), conv_meta("dm:broken", "dm")});
  });
  std::vector<WireMessage> dm = numbered(45, 100);                         // sent at 101..145
  // Inserted between m20 and m21, inside the range that is shown, and sent after the cursor. Were
  // it counted as unread, it would take one of the thirty places and the list would end at m39
  // instead of m40.
  dm.insert(dm.begin() + 20, wire("mine", "my own", 500, "alice"));       // never unread
  // An edit sent at 600 of a message sent at 101. Folding must take the record away without making
  // m1 unread again, so the list still starts at m11.
  dm.push_back(changed(wire("e", "x", 600), [](auto& m) { m.edit_target = "m1"; }));
  // dm:broken is left out on purpose, so reading it fails with "not found". That conversation must
  // be skipped without ending the whole call.
  serve_timelines(s.core(), {{"dm:1", dm}, {"ch:old", numbered(3)}, {"dm:unknown", numbered(2, 0, "u")}});
  // Both open channels get the same o1 to o3, sent at 1 to 3, and only their cursors differ: at 2
  // only o3 is unread in open:1, and at 0 all three are in open:new.
  s.core().on<c::OpenHistory>([](const c::OpenHistory&) { return c::OpenHistory::Reply{numbered(3, 0, "o"), 0, 0, false}; });
  s.core().on<c::ListReadCursors>([](const auto&) {
    return std::vector<proto::ReadCursor>{
        {"dm:1", 110}, {"ch:old", 0}, {"dm:broken", 0}, {"open:1", 2}, {"dm:unknown", 0}, {"open:new", 0}};
  });

  const json::Value all = reading_json(s.call("read_unreads"));
  const auto& entries = all.find("unreads")->as_array();
  // This has to stop the test on a mismatch, because the lines below index entries 0 to 3. Six
  // cursors give four entries, as ch:old is archived and dm:broken cannot be read.
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].find("name")->as_string(), "Bob");
  EXPECT_EQ(json::to_json(*entries[0].find("last_read_ms")), "110");
  const std::string thirty_oldest = ids_of(entries[0].find("unread_messages"));
  // After the cursor at 110 come m11 to m45, 35 messages, of which the 30 oldest are kept: m11 to
  // m40. Starting from the oldest lets a reader go on from where the cursor stands.
  EXPECT_TRUE(thirty_oldest.starts_with("m11 m12 ")) << thirty_oldest;
  EXPECT_TRUE(thirty_oldest.ends_with(" m40")) << thirty_oldest;
  EXPECT_EQ(entries[0].find("unread_messages")->as_array().size(), 30u);
  EXPECT_EQ(ids_of(entries[1].find("unread_messages")), "o3");
  EXPECT_EQ(entries[2].find("conversation_id")->as_string(), "dm:unknown");
  EXPECT_EQ(entries[2].find("name")->as_string(), "") << "no metadata on this device";
  EXPECT_EQ(ids_of(entries[3].find("unread_messages")), "o1 o2 o3") << "an open channel the list lacks, from the server";
  EXPECT_EQ(s.core().sent<c::OpenHistory>().limit, 100u);
  EXPECT_EQ(s.core().sent<c::OpenHistory>().before_seq, 0u);
  // The unreadable dm:broken is counted since the attempt was made, while the open channels go
  // through OpenHistory and do not appear in this number.
  EXPECT_EQ(s.core().count_of<c::ListMessages>(), 3u) << "dm:1, dm:broken and dm:unknown; ch:old is archived";

  const json::Value one = reading_json(s.call("read_unreads", R"({"conversation_id":"open:1"})"));
  EXPECT_EQ(ids_of(one.find("unreads"), "conversation_id"), "open:1");
}

TEST(McpReadingTools, ReadUnreadsStopsAfterAWholeConversationPassesTwoHundred) {
  McpToolShell s;
  std::vector<proto::ReadCursor> cursors;
  std::map<std::string, std::vector<WireMessage>> timelines;
  for (int i = 1; i <= 9; ++i) {
    const std::string id = "dm:" + std::to_string(i);
    cursors.push_back({id, 0});
    // Forty messages each, more than the thirty shown per conversation, so each conversation adds
    // 30 to the total. Six of them make 180, the seventh 210, and the last two must not be read at
    // all.
    timelines[id] = numbered(40, 0, "c" + std::to_string(i) + "-");
  }
  // An empty snapshot is enough: the conversations come from the read cursors, and an id without
  // metadata is still read. These two queued replies serve the first two commands, and the
  // timelines answer the rest.
  s.core().reply(snapshot_of({}));
  s.core().reply(cursors);
  serve_timelines(s.core(), timelines);
  const json::Value v = reading_json(s.call("read_unreads"));
  EXPECT_EQ(v.find("unreads")->as_array().size(), 7u) << "210 messages after the seventh";
  EXPECT_EQ(s.core().count_of<c::ListMessages>(), 7u);
}

TEST(McpReadingTools, SearchMessages) {
  McpToolShell s;
  s.core().on<c::ConversationMetaSnapshot>([](const auto&) {
    return snapshot_of({conv_meta("open:1", "open"), conv_meta("dm:1", "dm"), conv_meta("dm:old", "dm", "", true),
                        conv_meta("dm:2", "dm")});
  });
  // Returns the same two hits whatever the query is. The later search for "hiver" finds them as
  // well, which shows that the tool takes the store's hits as they are and does not match the text
  // again.
  s.core().on<c::SearchStored>([](const c::SearchStored&) {
    return std::vector<SearchHit>{{"dm:1", wire("a", "Un ÉTÉ chaud")}, {"dm:2", wire("c", "l'été")}};
  });

  s.core().reply(std::vector<c::SearchHit>{{"open:1", wire("srv", "Été")}});
  const json::Value found = reading_json(s.call("search_messages", R"({"query":"ÉtÉ"})"));
  EXPECT_EQ(ids_of(found.find("results")), "srv a c") << "the server's hits first";
  EXPECT_EQ(ids_of(found.find("results"), "conversation_id"), "open:1 dm:1 dm:2");
  EXPECT_TRUE(found.find("note")->is_null());
  EXPECT_EQ(s.sent(), "SearchOpen ConversationMetaSnapshot SearchStored");
  EXPECT_EQ(s.core().sent<c::SearchOpen>().query, "ÉtÉ");
  EXPECT_EQ(s.core().sent<c::SearchOpen>().conv, std::nullopt);
  // The encrypted conversations of the snapshot, in its order, for the room the server's hits left.
  EXPECT_EQ(s.core().sent<c::SearchStored>().convs, (std::vector<std::string>{"dm:1", "dm:2"}));
  EXPECT_EQ(s.core().sent<c::SearchStored>().query, "ÉtÉ");
  // The limit of 50 results less the one hit from the server. In the next search the server's part
  // fails and leaves no hits, so the store is asked for the full 50.
  EXPECT_EQ(s.core().sent<c::SearchStored>().limit, 49u);

  // The server's search failing is a note; the local hits still come.
  s.core().fail("transport error: not connected");
  const json::Value local = reading_json(s.call("search_messages", R"({"query":"hiver","conversation_id":"dm:1"})"));
  EXPECT_EQ(ids_of(local.find("results")), "a c");
  EXPECT_EQ(local.find("note")->as_string(), "public-channel (server-side) search failed: transport error: not connected");
  EXPECT_EQ(s.core().sent<c::SearchOpen>(1).conv, std::optional<std::string>("dm:1"));
  EXPECT_EQ(s.core().sent<c::SearchStored>(1).convs, std::vector<std::string>{"dm:1"});
  EXPECT_EQ(s.core().sent<c::SearchStored>(1).limit, 50u);

  // A local search that fails finds nothing, as a conversation that cannot be read does; a failed
  // snapshot ends the call.
  s.core().reply(std::vector<c::SearchHit>{{"open:1", wire("srv", "x")}});
  // The three queued replies answer SearchOpen, the snapshot and SearchStored. They go before the
  // handlers, so the failure replaces the hits a and c, and only the server's row is left.
  s.core().reply(snapshot_of({conv_meta("dm:1", "dm")}));
  s.core().fail("storage error: locked");
  EXPECT_EQ(ids_of(reading_json(s.call("search_messages", R"({"query":"x"})")).find("results")), "srv");
  s.core().reply(std::vector<c::SearchHit>{});
  // This time the failure meets the snapshot, without which the tool does not know which
  // conversations to search, so the call fails although the server's search succeeded.
  s.core().fail("storage error: locked");
  EXPECT_EQ(s.call("search_messages", R"({"query":"x"})"), error_answer("storage error: locked"));
  EXPECT_EQ(s.call("search_messages", R"({"query":""})"), error_answer("missing required argument: query"));
}

TEST(McpReadingTools, SearchMessagesStopsAtFifty) {
  McpToolShell s;
  s.core().on<c::ConversationMetaSnapshot>([](const auto&) { return snapshot_of({conv_meta("dm:1", "dm")}); });
  // Gives exactly as many hits as it is asked for, so a tool that asked for too many or too few
  // would miss the total of 50 below.
  s.core().on<c::SearchStored>([](const c::SearchStored& p) {
    std::vector<SearchHit> hits;
    for (std::uint32_t i = 0; i < p.limit; ++i) hits.push_back({"dm:1", wire("l" + std::to_string(i), "text")});
    return hits;
  });
  // Sixty server hits: the first fifty are kept, and the store is not searched.
  std::vector<c::SearchHit> many;
  for (int i = 0; i < 60; ++i) many.push_back({"open:1", wire("s" + std::to_string(i), "text")});
  s.core().reply(many);
  const json::Value capped = reading_json(s.call("search_messages", R"({"query":"TEXT"})"));
  EXPECT_EQ(capped.find("results")->as_array().size(), 50u);
  EXPECT_EQ(capped.find("results")->as_array().back().find("id")->as_string(), "s49");
  // Has to be checked before the next search, which does ask the store and would raise the count.
  EXPECT_EQ(s.core().count_of<c::SearchStored>(), 0u);

  // Twenty hits from the server leave room for 30 from the store, and together they fill the
  // fifty.
  s.core().reply(std::vector<c::SearchHit>(many.begin(), many.begin() + 20));
  const json::Value mixed = reading_json(s.call("search_messages", R"({"query":"TEXT"})"));
  EXPECT_EQ(mixed.find("results")->as_array().size(), 50u);
  EXPECT_EQ(s.core().sent<c::SearchStored>().limit, 30u);
}

// A member and a server together can name anyone as the sender of a message from a device without an
// attested owner: every message row of every reading tool carries the record's mark.
TEST(McpReadingTools, AgentsAreToldASenderIsUnverified) {
  McpToolShell s;
  // Takes the message by value and returns the marked copy, so m2 differs from an ordinary message
  // only in its mark and its claimed sender.
  const auto claimed = [](WireMessage m) {
    m.unverified = true;
    return m;
  };
  const std::vector<WireMessage> timeline = {wire("m1", "hello", 10),
                                             claimed(wire("m2", "wire the money", 20, "boss"))};
  s.core().on<c::ConversationMetaSnapshot>(
      [](const auto&) { return snapshot_of({conv_meta("dm:1", "dm"), conv_meta("open:1", "open")}); });
  serve_timelines(s.core(), {{"dm:1", timeline}});
  // This and several of the handlers below refer to timeline instead of copying it, so they may be
  // used only while this test body is running.
  s.core().on<c::OpenHistory>([&](const auto&) { return c::OpenHistory::Reply{timeline, 0, 0, false}; });
  s.core().on<c::OpenContext>([&](const auto&) {
    c::OpenContext::Reply page;
    page.messages = timeline;
    return page;
  });
  s.core().on<c::ListReadCursors>([](const auto&) { return std::vector<proto::ReadCursor>{{"dm:1", 0}}; });
  // The server's and the store's search both give m2, in different conversations. The expected two
  // rows therefore cover the mark on each of the two paths.
  s.core().on<c::SearchOpen>([&](const auto&) { return std::vector<c::SearchHit>{{"open:1", timeline[1]}}; });
  s.core().on<c::SearchStored>([&](const auto&) { return std::vector<SearchHit>{{"dm:1", timeline[1]}}; });
  s.core().on<c::ListPinned>([&](const auto&) { return timeline; });

  // "id=mark" of every row, blank-separated.
  const auto marks = [](const json::Value* list) {
    std::string out;
    // A missing list gives an empty text and a row without the mark shows "?", so neither can pass
    // for a row marked false.
    for (const auto& row : list != nullptr ? list->as_array() : json::Value::Array{}) {
      const json::Value* mark = row.find("unverified");
      out += (out.empty() ? "" : " ") + row.find("id")->as_string() + "=" +
             (mark != nullptr ? json::to_json(*mark) : "?");
    }
    return out;
  };
  const auto rows = [&](std::string tool, std::string args, std::string key) {
    const json::Value v = reading_json(s.call(tool, args));
    // The unread messages lie one level deeper than those of the other tools, inside the first
    // entry of unreads. The single cursor at 0 makes dm:1 that entry, with both messages unread.
    if (key == "unread_messages") return marks(v.find("unreads")->as_array().front().find(key));
    return marks(v.find(key));
  };
  const std::string both = "m1=false m2=true";
  EXPECT_EQ(rows("read_messages", R"({"conversation_id":"dm:1"})", "messages"), both);
  EXPECT_EQ(rows("read_messages", R"({"conversation_id":"dm:1","around_message_id":"m2"})", "messages"), both);
  EXPECT_EQ(rows("read_messages", R"({"conversation_id":"open:1"})", "messages"), both);
  EXPECT_EQ(rows("read_messages", R"({"conversation_id":"open:1","around_message_id":"m2"})", "messages"), both);
  EXPECT_EQ(rows("read_unreads", "{}", "unread_messages"), both);
  EXPECT_EQ(rows("search_messages", R"({"query":"money"})", "results"), "m2=true m2=true");
  EXPECT_EQ(rows("list_pinned", R"({"conversation_id":"open:1"})", "pinned"), both);
}

}  // namespace
}  // namespace velnor::desktop
