// The MCP acting tools against a fake core: the commands each call sends with their fields, the answer,
// the guard on edits and deletions, and the one event each change hands the window.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/clock.h"
#include "desktop/mcp/mcp_core_access.h"
#include "desktop/tests/mcp_tool_test_support.h"

namespace velnor::desktop {
namespace {

using namespace testing;
namespace c = commands;
using Events = std::vector<std::string>;

// One text for three situations in the tests below: the id belongs to another conversation, it was
// not sent through this server, or its message has already been deleted.
constexpr std::string_view kNotSentHere =
    "only messages sent through this MCP server in the current app session can be edited or deleted";
// The answer for a whole number that is not later than the clock. A value that is no 64-bit
// integer gets the missing argument text instead.
constexpr std::string_view kInThePast = "send_at_ms is in the past — it must be a future Unix-epoch time in milliseconds";
constexpr std::string_view kNoServer = "no server configured — set your server URL first";

/// A core whose store holds every record `stored` names, answered to the echo's lookups by id.
void store_records(FakeCore& core, std::vector<WireMessage> stored) {
  // The handler owns the records by moving them into its capture, so it can answer lookups long
  // after store_records has returned. It matches by id alone and ignores the conversation, which
  // is why a test that cares about the conversation has to check the conv of the sent
  // ListedMessage itself.
  core.on<c::ListedMessage>([stored = std::move(stored)](const c::ListedMessage& p) {
    const auto it = std::find_if(stored.begin(), stored.end(), [&](const WireMessage& m) { return m.id == p.id; });
    // An unknown id is a successful lookup with an empty result, not an error. Both branches name
    // the same optional type so that the conditional has one type.
    return it == stored.end() ? std::optional<WireMessage>() : std::optional<WireMessage>(*it);
  });
}

// The server remembers pairs of conversation and message id for what it has sent. A successful
// send adds a pair, an edit leaves it in place, a successful deletion removes it, and a failed
// call changes nothing. The steps share one shell and build on each other, so their order matters.
TEST(McpActingTools, SendEditAndDeleteOnlyWhatWasSentHere) {
  McpToolShell s;
  // One record for each change that will succeed: msg:1 is the send, msg:e the edit, msg:d the
  // deletion and msg:2 the reply. An edit and a deletion are records of their own, with ids that
  // differ from the message they target.
  store_records(s.core(), {wire("msg:1", "hello", 1, "alice"), wire("msg:e", "", 2, "alice"),
                           wire("msg:d", "", 3, "alice"), wire("msg:2", "again", 4, "alice")});

  // Answers the send alone; the lookup that follows it is answered by the handler from
  // store_records.
  s.core().reply(std::string("msg:1"));
  EXPECT_EQ(s.call("send_message", R"({"conversation_id":"dm:1","body":"hello","reply_to":""})"),
            json_answer(R"({"message_id":"msg:1"})"));
  EXPECT_EQ(s.sent(), "SendMessage ListedMessage") << "an empty reply_to is a plain message";
  EXPECT_EQ(s.core().sent<c::SendMessage>().conv, "dm:1");
  EXPECT_EQ(s.core().sent<c::SendMessage>().body, "hello");
  EXPECT_EQ(s.core().sent<c::ListedMessage>().conv, "dm:1");
  EXPECT_EQ(s.core().sent<c::ListedMessage>().id, "msg:1") << "the sent message is looked up by its id";
  EXPECT_EQ(s.events(), (Events{"message:dm:1:msg:1"}));

  // Not the conversation it was sent to, and a message sent from the window: refused without a command.
  const std::size_t sent = s.core().count();
  EXPECT_EQ(s.call("edit_message", R"({"conversation_id":"dm:2","message_id":"msg:1","new_body":"x"})"),
            error_answer(std::string(kNotSentHere)));
  EXPECT_EQ(s.call("delete_message", R"({"conversation_id":"dm:1","message_id":"msg:window"})"),
            error_answer(std::string(kNotSentHere)));
  // An unchanged count shows that the guard refused both calls before anything went to the core.
  EXPECT_EQ(s.core().count(), sent);

  // The core answers the edit with the id of the edit's own record. The command still targets
  // msg:1, while the event further down carries msg:e.
  s.core().reply(std::string("msg:e"));
  EXPECT_EQ(s.call("edit_message", R"({"conversation_id":"dm:1","message_id":"msg:1","new_body":"hello!"})"),
            json_answer(R"({"edited":true})"));
  EXPECT_EQ(s.core().sent<c::EditMessage>().target, "msg:1");
  EXPECT_EQ(s.core().sent<c::EditMessage>().new_body, "hello!");

  // This deletion passes the guard and fails in the core. The pair must survive that, or the retry
  // below would be refused as not sent here.
  s.core().fail("transport error: not connected");
  EXPECT_EQ(s.call("delete_message", R"({"conversation_id":"dm:1","message_id":"msg:1"})"),
            error_answer("transport error: not connected"));
  s.core().reply(std::string("msg:d"));
  EXPECT_EQ(s.call("delete_message", R"({"conversation_id":"dm:1","message_id":"msg:1"})"),
            json_answer(R"({"deleted":true})"))
      << "a failed deletion kept the id";
  // Index 1, because the failed attempt was recorded as a sent command too and holds index 0.
  EXPECT_EQ(s.core().sent<c::DeleteMessage>(1).target, "msg:1");
  // Three events for three successful changes; the failed deletion and the two refusals added
  // none.
  EXPECT_EQ(s.events(), (Events{"message:dm:1:msg:1", "message:dm:1:msg:e", "message:dm:1:msg:d"}));

  // With the pair gone after the deletion, neither a second deletion nor an edit gets as far as
  // the core.
  const std::size_t after = s.core().count();
  EXPECT_EQ(s.call("delete_message", R"({"conversation_id":"dm:1","message_id":"msg:1"})"),
            error_answer(std::string(kNotSentHere)));
  EXPECT_EQ(s.call("edit_message", R"({"conversation_id":"dm:1","message_id":"msg:1","new_body":"x"})"),
            error_answer(std::string(kNotSentHere)));
  EXPECT_EQ(s.core().count(), after);

  // A reply, and a failed send that records nothing.
  s.core().reply(std::string("msg:2"));
  EXPECT_EQ(s.call("send_message", R"({"conversation_id":"dm:1","body":"again","reply_to":"msg:1"})"),
            json_answer(R"({"message_id":"msg:2"})"));
  // A non-empty reply_to turns the call into SendReply, where the empty one at the top went out as
  // SendMessage.
  EXPECT_EQ(s.core().sent<c::SendReply>().reply_to, "msg:1");
  s.core().fail("trust_gate:bob");
  EXPECT_EQ(s.call("send_message", R"({"conversation_id":"dm:1","body":"x"})"), error_answer("trust_gate:bob"));
  // Only the reply is left: msg:1 went with its deletion, the failed send added nothing, and msg:e
  // and msg:d were not recorded, since they are not messages sent by send_message.
  EXPECT_EQ(s.mcp().sent_ids().get(), (std::set<McpSentMessage>{{"dm:1", "msg:2"}}));
  EXPECT_EQ(s.events().size(), 4u);

  EXPECT_EQ(s.call("send_message", R"({"conversation_id":"dm:1"})"), error_answer("missing required argument: body"));
  EXPECT_EQ(s.call("edit_message", R"({"conversation_id":"dm:1","message_id":"msg:2"})"),
            error_answer("missing required argument: new_body"));
}

// The echo is the lookup after a change that turns the new record into an event for the window. By
// then the change has been made, so reporting a failed lookup as a failed tool could lead the
// caller to send the same thing twice. The two ways it can go wrong are an error and a record that
// is not there, and both end up in the diagnostics.
TEST(McpActingTools, TheEchoNeverFailsTheTool) {
  McpToolShell s;
  // No store is set up here, so the queued replies are used in order: the first answers the send,
  // the second its lookup.
  s.core().reply(std::string("msg:1"));
  s.core().fail("storage error: locked");
  EXPECT_EQ(s.call("send_message", R"({"conversation_id":"dm:1","body":"hi"})"),
            json_answer(R"({"message_id":"msg:1"})"));
  s.core().reply(std::string("rx:1"));
  s.core().reply(std::optional<WireMessage>());
  EXPECT_EQ(s.call("react", R"({"conversation_id":"dm:1","message_id":"m","emoji":"👍"})"),
            json_answer(R"({"reacted":true})"));
  EXPECT_TRUE(s.events().empty());
  EXPECT_EQ(s.diagnostics(), (std::vector<std::string>{
                                 "mcp echo: local timeline read failed for dm:1: storage error: locked",
                                 "mcp echo: sent message absent from the local store for dm:1"}));
}

// Only the JSON value true removes a reaction. The string "true" and the number 1 are not errors;
// they count as not given, and the reaction is added.
TEST(McpActingTools, ReactAddsUnlessRemoveIsTrue) {
  McpToolShell s;
  store_records(s.core(), {wire("rx", "👍")});
  // remove is a piece of JSON with its leading comma, put between the emoji and the closing brace.
  // An empty piece leaves the key out altogether.
  const struct {
    const char* remove;
    bool sent_remove;
    const char* answer;
  } cases[] = {
      {"", false, R"({"reacted":true})"},
      {R"(,"remove":"true")", false, R"({"reacted":true})"},
      {R"(,"remove":1)", false, R"({"reacted":true})"},
      {R"(,"remove":true)", true, R"({"reacted":false})"},
  };
  std::size_t i = 0;
  for (const auto& k : cases) {
    s.core().reply(std::string("rx"));
    EXPECT_EQ(s.call("react", std::string(R"({"conversation_id":"dm:1","message_id":"m","emoji":"👍")") + k.remove + "}"),
              json_answer(k.answer))
        << k.remove;
    // The shell lives through all the cases and its sent commands pile up, so case i is the React
    // at index i.
    EXPECT_EQ(s.core().sent<c::React>(i).remove, k.sent_remove) << k.remove;
    EXPECT_EQ(s.core().sent<c::React>(i).emoji, "👍");
    ++i;
  }
  EXPECT_EQ(s.events().size(), 4u) << "one echo each";
  EXPECT_EQ(s.call("react", R"({"conversation_id":"dm:1","message_id":"m"})"),
            error_answer("missing required argument: emoji"));
}

// A set_bookmark call that sets reads the list first, to find an earlier bookmark of the same
// message and carry over its time and note. One that clears has nothing to carry over and skips
// the read.
TEST(McpActingTools, Bookmarks) {
  McpToolShell s;
  // The stored bookmark of m1 lies in dm:other while the calls name dm:1, so finding 111 and
  // "first note" again shows that the match is by message id.
  s.core().on<c::ListBookmarks>([](const c::ListBookmarks&) {
    return std::vector<proto::Bookmark>{{"dm:other", "m1", 111, "first note"}};
  });
  s.core().on<c::SetBookmark>([](const c::SetBookmark&) -> CommandResult<c::SetBookmark> { return {}; });

  // Saved again: the first time and, without a new note, the note stay (the conversation is not compared).
  EXPECT_EQ(s.call("set_bookmark", R"({"conversation_id":"dm:1","message_id":"m1"})"),
            json_answer(R"({"bookmarked":true})"));
  EXPECT_EQ(s.sent(), "ListBookmarks SetBookmark");
  const auto& again = s.core().sent<c::SetBookmark>(0);
  // The command takes the conversation from the call, not from the stored bookmark.
  EXPECT_EQ(again.conversation, "dm:1");
  EXPECT_TRUE(again.on);
  EXPECT_EQ(again.saved_at_ms, 111);
  EXPECT_EQ(again.note, "first note");

  // "no" is a string and not the JSON value false, so the bookmark is still set. The new note
  // replaces the old one, but the time stays at 111.
  EXPECT_EQ(s.call("set_bookmark", R"({"conversation_id":"dm:1","message_id":"m1","on":"no","note":"new"})"),
            json_answer(R"({"bookmarked":true})"));
  EXPECT_EQ(s.core().sent<c::SetBookmark>(1).note, "new");
  EXPECT_EQ(s.core().sent<c::SetBookmark>(1).saved_at_ms, 111);

  // Taken before the call as a lower bound. m2 is not in the list, so it gets the current time and
  // an empty note.
  const std::int64_t before = unix_now_ms();
  EXPECT_EQ(s.call("set_bookmark", R"({"conversation_id":"dm:1","message_id":"m2"})"),
            json_answer(R"({"bookmarked":true})"));
  EXPECT_GE(s.core().sent<c::SetBookmark>(2).saved_at_ms, before);
  EXPECT_EQ(s.core().sent<c::SetBookmark>(2).note, "");

  // Cleared: no list is read.
  EXPECT_EQ(s.call("set_bookmark", R"({"conversation_id":"dm:1","message_id":"m1","on":false})"),
            json_answer(R"({"bookmarked":false})"));
  // Three calls set a bookmark and read the list; the fourth, which clears, did not. It also
  // carries a current time instead of the stored 111.
  EXPECT_EQ(s.core().count_of<c::ListBookmarks>(), 3u);
  EXPECT_FALSE(s.core().sent<c::SetBookmark>(3).on);
  EXPECT_GE(s.core().sent<c::SetBookmark>(3).saved_at_ms, before);
  EXPECT_EQ(s.events(), Events(4, "localState:bookmarks"));
}

TEST(McpActingTools, Drafts) {
  McpToolShell s;
  s.core().on<c::SaveDraft>([](const c::SaveDraft&) -> CommandResult<c::SaveDraft> { return {}; });
  EXPECT_EQ(s.call("save_draft", R"({"conversation_id":"dm:1","text":"half a thought","reply_to":"m1"})"),
            json_answer(R"({"draft_cleared":false,"draft_saved":true})"));
  EXPECT_EQ(s.core().sent<c::SaveDraft>().text, "half a thought");
  EXPECT_EQ(s.core().sent<c::SaveDraft>().reply_to, "m1");
  EXPECT_GT(s.core().sent<c::SaveDraft>().saved_at_ms, 0);
  // An empty text is a valid argument that clears the draft. The loop below shows the contrast: an
  // absent text, null or a number counts as missing.
  EXPECT_EQ(s.call("save_draft", R"({"conversation_id":"dm:1","text":""})"),
            json_answer(R"({"draft_cleared":true,"draft_saved":false})"));
  EXPECT_EQ(s.core().sent<c::SaveDraft>(1).reply_to, "");
  EXPECT_EQ(s.events(), Events(2, "localState:drafts"));

  for (const char* text : {"", R"(,"text":null)", R"(,"text":3)"}) {
    EXPECT_EQ(s.call("save_draft", std::string(R"({"conversation_id":"dm:1")") + text + "}"),
              error_answer("missing required argument: text"))
        << text;
  }
  // The queued failure is used ahead of the handler set at the top, which would have answered with
  // success.
  s.core().fail("not found");
  EXPECT_EQ(s.call("save_draft", R"({"conversation_id":"dm:1","text":"x"})"), error_answer("not found"));
  EXPECT_EQ(s.events().size(), 2u) << "no notice for a failed change";
}

TEST(McpActingTools, ScheduleAndCancel) {
  McpToolShell offline;  // no core: the checks come before the core sender is asked for
  // The clock can only have stood still or moved on by the time the call is checked, so this value
  // is at best equal to the present and has to be refused.
  const std::string now = std::to_string(unix_now_ms());
  // The rows go through the checks in order. 2.5, a quoted number and 9223372036854775808, which
  // is 2^63 and one too many for a signed 64-bit integer, all read as missing. The last row passes
  // both checks and so reaches the missing server.
  const struct {
    std::string send_at;
    std::string_view error;
  } refused[] = {
      {now, kInThePast},
      {"-5", kInThePast},
      {"0", kInThePast},
      {"2.5", "missing required argument: send_at_ms"},
      {"\"4102444800000\"", "missing required argument: send_at_ms"},
      {"9223372036854775808", "missing required argument: send_at_ms"},
      {"4102444800000", kNoServer},
  };
  for (const auto& r : refused) {
    EXPECT_EQ(offline.call("schedule_message", R"({"conversation_id":"dm:1","body":"b","send_at_ms":)" + r.send_at + "}"),
              error_answer(std::string(r.error)))
        << r.send_at;
  }

  McpToolShell s;
  s.core().reply(std::string("sched:1"));
  EXPECT_EQ(s.call("schedule_message", R"({"conversation_id":"dm:1","body":"later","send_at_ms":4102444800000})"),
            json_answer(R"({"scheduled_id":"sched:1","send_at_ms":4102444800000})"));
  const auto& p = s.core().sent<c::ScheduleMessage>();
  EXPECT_EQ(p.conversation, "dm:1");
  EXPECT_EQ(p.body, "later");
  EXPECT_EQ(p.send_at_ms, 4102444800000);
  // An omitted reply_to stays an empty optional here, while a draft sends it as an empty string.
  EXPECT_EQ(p.reply_to, std::nullopt);
  s.core().reply(std::string("sched:2"));
  s.call("schedule_message", R"({"conversation_id":"dm:1","body":"b","send_at_ms":4102444800000,"reply_to":"m1"})");
  EXPECT_EQ(s.core().sent<c::ScheduleMessage>(1).reply_to, std::optional<std::string>("m1"));

  s.core().reply();
  EXPECT_EQ(s.call("cancel_scheduled", R"({"scheduled_id":"sched:1"})"), json_answer(R"({"cancelled":true})"));
  EXPECT_EQ(s.core().sent<c::CancelScheduled>().id, "sched:1");
  s.core().fail("not found");
  EXPECT_EQ(s.call("cancel_scheduled", R"({"scheduled_id":"sched:9"})"), error_answer("not found"));
  // Two messages scheduled and one cancelled make three events; the failed cancellation adds none.
  EXPECT_EQ(s.events(), Events(3, "scheduled"));
}

TEST(McpActingTools, OpenConversations) {
  McpToolShell s;
  s.core().reply(std::string("dm:1"));
  // With a workspace given, OpenDm is the only command sent.
  EXPECT_EQ(s.call("open_dm", R"({"peer":"bob","workspace_id":"ws:2"})"), json_answer(R"({"conversation_id":"dm:1"})"));
  EXPECT_EQ(s.sent(), "OpenDm");
  EXPECT_EQ(s.core().sent<c::OpenDm>().peer, "bob");
  EXPECT_EQ(s.core().sent<c::OpenDm>().workspace_id, "ws:2");
  // Without a workspace_id the tool first asks for the workspaces and takes the active one from
  // that reply. Two replies are queued for that reason: this one for the list, the next for
  // OpenDm.
  s.core().reply(c::ListWorkspaces::Reply{{}, "ws:active"});
  s.core().reply(std::string("dm:1"));
  s.call("open_dm", R"({"peer":"bob"})");
  EXPECT_EQ(s.core().sent<c::OpenDm>(1).workspace_id, "ws:active");
  // This failure meets the workspace lookup, so no further OpenDm goes out and the count stays at
  // 2.
  s.core().fail("unauthorized");
  EXPECT_EQ(s.call("open_dm", R"({"peer":"bob"})"), error_answer("unauthorized")) << "no workspace, no DM";
  EXPECT_EQ(s.core().count_of<c::OpenDm>(), 2u);

  // The peers that are non-empty strings, in order, duplicates and blanks kept for the core to judge.
  const struct {
    const char* peers;
    const char* sent;  // the peers that reached the core; empty: refused first
  } groups[] = {
      {R"(["a","b",7,""])", "a,b"},
      {R"(["a","a"])", "a,a"},
      {R"(["a"," "])", "a, "},
      {R"(["a"])", ""},
      {R"("a,b")", ""},
      {"null", ""},
  };
  for (const auto& g : groups) {
    const std::size_t before = s.core().count_of<c::OpenGroupDm>();
    // A reply is queued only for a row that reaches the core. Queued for a refused row, it would
    // be left over and answer a later command.
    if (*g.sent != '\0') s.core().reply(std::string("gdm:1"));
    const ToolAnswer a = s.call("open_group_dm", std::string(R"({"workspace_id":"ws:2","peers":)") + g.peers + "}");
    if (*g.sent == '\0') {
      EXPECT_EQ(a, error_answer("peers needs at least 2 other user ids — for one person use open_dm")) << g.peers;
      EXPECT_EQ(s.core().count_of<c::OpenGroupDm>(), before) << g.peers;
      continue;
    }
    EXPECT_EQ(a, json_answer(R"({"conversation_id":"gdm:1"})")) << g.peers;
    std::string peers;
    // The count from before the call is also the index of the command the call has just sent. The
    // peers are joined with commas to compare with the row: ["a","b",7,""] loses 7 and the empty
    // string and becomes "a,b".
    for (const auto& p : s.core().sent<c::OpenGroupDm>(before).peers) peers += (peers.empty() ? "" : ",") + p;
    EXPECT_EQ(peers, g.sent);
  }
  EXPECT_EQ(s.call("open_group_dm", "{}"), error_answer("peers needs at least 2 other user ids — for one person use open_dm"));

  // The join of a listed channel, then the conversation list refreshed at once; a refresh that fails
  // leaves the join standing.
  s.core().reply(std::vector<ConvMeta>{conv_meta("open:0", "open"), conv_meta("open:1", "open")});
  s.core().reply();
  // Meets the refresh of the conversation list, the third command of the join. The tool still
  // answers that it joined, and the window still gets its event.
  s.core().fail("transport error: not connected");
  EXPECT_EQ(s.call("join_open", R"({"conversation_id":"open:1"})"), json_answer(R"({"joined":"open:1"})"));
  EXPECT_EQ(s.core().sent<c::JoinOpenChannel>().conv, "open:1");
  EXPECT_TRUE(s.sent().ends_with("ListOpenChannels JoinOpenChannel ListConversations")) << s.sent();
  // Two direct messages, three groups and one join make six; the refused calls added none.
  EXPECT_EQ(s.events(), Events(6, "localState:conversations"));
}

// The server answers no join, so a join of an id that names no open channel read as joined (and the id
// became a conversation of this device); only a channel the server lists is joined now.
TEST(McpActingTools, AJoinOfAChannelThatDoesNotExistIsRefused) {
  McpToolShell s;
  // The list offers open:1 alone. One id looks like an open channel but is not listed, the other
  // belongs to another kind of conversation, and both get the same refusal.
  for (const char* id : {"open:nope", "dm:1"}) {
    s.core().reply(std::vector<ConvMeta>{conv_meta("open:1", "open")});
    EXPECT_EQ(s.call("join_open", std::string(R"({"conversation_id":")") + id + "\"}"),
              error_answer(std::string(kUnknownOpenChannel)))
        << id;
  }
  // Here the list itself cannot be read. The call then fails with the core's text and does not
  // fall back to joining unchecked.
  s.core().fail("transport error: not connected");
  EXPECT_EQ(s.call("join_open", R"({"conversation_id":"open:1"})"), error_answer("transport error: not connected"));
  EXPECT_EQ(s.sent(), "ListOpenChannels ListOpenChannels ListOpenChannels") << "nothing was joined";
  EXPECT_TRUE(s.events().empty());
}

}  // namespace
}  // namespace velnor::desktop
