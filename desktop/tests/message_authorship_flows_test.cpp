// Who may change a message, end to end: programs of three users over real cores against the protocol test
// server. A member's program refuses to edit or delete another member's message; and when a program that
// never held the messages sends such changes anyway, as a client that skips the refusal does, they reach
// the third member as they were sent and change nothing that program shows: no event tells of the edits or
// the deletion, and the core's folded pages and their marks, its search and an agent's MCP tools still show
// the author's own words and the reactions given.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "desktop/mcp/mcp_tools.h"
#include "desktop/tests/real_core_shell.h"
#include "json/writer.h"
#include "testing/core/run_op.h"

namespace velnor::desktop {
namespace {

using testing::args;
using testing::has_conversation;
using testing::json_of;
using testing::json_text;
using testing::kind_of;
using testing::member;
using testing::RealCoreShells;
using testing::RealDevice;
using testing::text_of;
using Strings = std::vector<std::string>;

constexpr const char* kWorkspace = "ws:team";

/// The id of the message event with `body` in `conv` that `d` polls next.
std::string received(RealDevice& d, const std::string& conv, const std::string& body) {
  auto event = d.poll_until([&](const json::Value& e) {
    return kind_of(e) == "message" && text_of(e, "conversation") == conv && text_of(e, "body") == body;
  });
  EXPECT_TRUE(event) << d.user() << " never received \"" << body << "\"";
  return event ? text_of(*event, "id") : std::string();
}

/// "id=body" of each message, in order.
Strings shown(const std::vector<WireMessage>& messages) {
  Strings out;
  for (const auto& m : messages) out.push_back(m.id + "=" + m.body);
  return out;
}

/// The JSON an MCP tool of `d`'s program answers, as an agent gets it.
json::Value mcp_tool(RealDevice& d, const std::string& name, const std::string& arguments) {
  auto parsed = json::parse(arguments);
  EXPECT_TRUE(parsed);
  const ToolOutcome outcome = velnor::testing::run_op(call_mcp_tool(d.shell().app(), name, std::move(*parsed)));
  const auto* j = std::get_if<ToolOutcome::Json>(&outcome.value);
  if (j == nullptr) {
    const auto* e = std::get_if<ToolOutcome::Error>(&outcome.value);
    ADD_FAILURE() << name << " failed: " << (e != nullptr ? e->text : std::string("no JSON"));
    return nullptr;
  }
  return j->value;
}

/// "id=body" of each message row of an MCP answer's array `key`.
Strings mcp_rows(const json::Value& answer, std::string_view key) {
  Strings out;
  const json::Value& rows = member(answer, key);
  if (!rows.is_array()) return out;
  for (const json::Value& row : rows.as_array()) out.push_back(text_of(row, "id") + "=" + text_of(row, "body"));
  return out;
}

TEST(MessageAuthorshipEndToEnd, AMembersForgedEditAndDeletionOfAnothersMessagesChangeNothingShown) {
  RealCoreShells net;
  RealDevice& alice = net.first_device("alice");
  RealDevice& bob = net.first_device("bob");
  RealDevice& mallory = net.first_device("mallory");

  const std::string gdm = json_text(alice.invoke(
      "open_group_dm", args({{"peers", json::Value::Array{"bob", "mallory"}}, {"workspaceId", kWorkspace}})));
  ASSERT_TRUE(bob.settle([&] { return has_conversation(bob, gdm); }));
  ASSERT_TRUE(mallory.settle([&] { return has_conversation(mallory, gdm); }));
  ASSERT_TRUE(alice.open_send_gate(gdm));
  ASSERT_TRUE(bob.open_send_gate(gdm));
  ASSERT_TRUE(mallory.open_send_gate(gdm));

  // Mallory's program never reads Bob's messages: the server spoils them on their way to her, so it holds
  // none of them and cannot tell whose they are.
  net.server().router().rewrite_frames_to(mallory.device_id(), [bob = bob.device_id(), gdm](proto::StreamFrame& f) {
    auto* m = f.payload ? f.payload->get_if<proto::MlsMessage>() : nullptr;
    if (m != nullptr && m->group_id == gdm && m->sender_device == bob && m->content_type == 4) m->payload = {0};
  });

  // Bob's two messages, and his own edit of the first.
  const std::string lunch = json_text(bob.invoke("send_message", args({{"conv", gdm}, {"body", "lunch at noon"}})));
  const std::string standup = json_text(bob.invoke("send_message", args({{"conv", gdm}, {"body", "standup at ten"}})));
  json_text(bob.invoke("edit", args({{"conv", gdm}, {"target", lunch}, {"newBody", "lunch at one"}})));
  EXPECT_EQ(received(alice, gdm, "standup at ten"), standup);
  EXPECT_FALSE(received(alice, gdm, "lunch at one").empty()) << "Bob's own edit is told";
  json_text(alice.invoke("react", args({{"conv", gdm}, {"target", lunch}, {"emoji", "👍"}, {"remove", false}})));
  // A message Mallory's program holds is refused to her at once, before anything is sealed or sent.
  const std::string hello = json_text(alice.invoke("send_message", args({{"conv", gdm}, {"body", "hello"}})));
  EXPECT_EQ(received(mallory, gdm, "hello"), hello);
  const auto refused_edit = mallory.invoke("edit", args({{"conv", gdm}, {"target", hello}, {"newBody", "bye"}}));
  EXPECT_EQ(refused_edit, (platform::ReplyOutcome{false, "you can edit only your own messages"}));
  const auto refused_deletion = mallory.invoke("delete_message", args({{"conv", gdm}, {"target", hello}}));
  EXPECT_EQ(refused_deletion, (platform::ReplyOutcome{false, "you can delete only your own messages"}));
  const Strings bobs = {lunch + "=lunch at one", standup + "=standup at ten"};
  // Alice's search reads the index as it is now: what comes later is folded into it.
  auto found = alice.call<commands::SearchStored>(Strings{gdm}, std::string("standup"), 10u);
  ASSERT_TRUE(found) << found.error();
  ASSERT_EQ(found->size(), 1u);

  // Mallory rewrites both of Bob's messages, takes back Alice's reaction and deletes Bob's second message,
  // then writes a message of her own.
  json_text(mallory.invoke("edit", args({{"conv", gdm}, {"target", lunch}, {"newBody", "lunch is cancelled"}})));
  json_text(mallory.invoke("edit", args({{"conv", gdm}, {"target", standup}, {"newBody", "standup is off"}})));
  json_text(mallory.invoke("react", args({{"conv", gdm}, {"target", lunch}, {"emoji", "👍"}, {"remove", true}})));
  json_text(mallory.invoke("delete_message", args({{"conv", gdm}, {"target", standup}})));
  const std::string marker = json_text(mallory.invoke("send_message", args({{"conv", gdm}, {"body", "hi all"}})));
  EXPECT_EQ(received(alice, gdm, "hi all"), marker);
  const Strings expected = {bobs[0], bobs[1], hello + "=hello", marker + "=hi all"};

  // No event told Alice's window or assistant of Mallory's edit or deletion.
  for (const json::Value& e : alice.polled()) {
    if (kind_of(e) != "message" || text_of(e, "senderUser") != "mallory") continue;
    EXPECT_EQ(json::to_text(member(e, "editTarget")), "null") << json::to_text(e);
    EXPECT_EQ(json::to_text(member(e, "deleteTarget")), "null") << json::to_text(e);
  }

  // The core's folded page and window, and its search.
  auto page = alice.call<commands::MessagePage>(gdm, std::uint64_t{0}, 50u);
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(shown(page->messages), expected);
  const std::vector<MessageMarks> marks = {{true, {{"👍", 1, true}}}, {false, {}}, {false, {}}, {false, {}}};
  EXPECT_EQ(page->marks, marks) << "only Bob's own edit marks his message edited, and Alice's reaction stands";
  auto window = alice.call<commands::MessageWindow>(gdm, standup, 5u);
  ASSERT_TRUE(window && *window) << "the message Mallory deleted is still Bob's to show";
  EXPECT_EQ(shown((*window)->messages), expected);
  const std::vector<std::pair<std::string, Strings>> searches = {
      {"cancelled", {}}, {"standup", {bobs[1]}}, {"lunch at one", {bobs[0]}}, {"noon", {}}, {"is off", {}}};
  for (const auto& [query, hits] : searches) {
    found = alice.call<commands::SearchStored>(Strings{gdm}, query, 10u);
    ASSERT_TRUE(found) << found.error();
    Strings got;
    for (const SearchHit& h : *found) got.push_back(h.message.id + "=" + h.message.body);
    EXPECT_EQ(got, hits) << query;
  }

  // An agent reads the same through the MCP tools (the list first, whose conversations the search reads).
  EXPECT_NE(json::to_text(mcp_tool(alice, "list_conversations", "{}")).find(gdm), std::string::npos);
  const std::string read = args({{"conversation_id", gdm}});
  EXPECT_EQ(mcp_rows(mcp_tool(alice, "read_messages", read), "messages"), expected);
  EXPECT_EQ(mcp_rows(mcp_tool(alice, "read_messages", args({{"conversation_id", gdm}, {"around_message_id", standup}})),
                     "messages"),
            expected);
  EXPECT_EQ(mcp_rows(mcp_tool(alice, "search_messages", args({{"query", "cancelled"}})), "results"), Strings{});
  EXPECT_EQ(mcp_rows(mcp_tool(alice, "search_messages", args({{"query", "standup"}})), "results"), Strings{bobs[1]});
}

/// "id=body" of each message the pages of `conv` show from the newest back to the first, `limit` posts a
/// page, oldest first, with the marks of each in `marks`.
Strings open_pages(RealDevice& d, const std::string& conv, std::uint32_t limit, std::vector<MessageMarks>& marks,
                   std::size_t& pages) {
  std::vector<std::pair<std::string, MessageMarks>> rows;
  std::uint64_t before = 0;
  for (pages = 0; pages < 50; ++pages) {
    const json::Value page =
        json_of(d.invoke("open_history", args({{"conv", conv}, {"beforeSeq", before}, {"limit", limit}})));
    const json::Value& messages = member(page, "messages");
    const json::Value& page_marks = member(page, "marks");
    std::vector<std::pair<std::string, MessageMarks>> these;
    for (std::size_t i = 0; i < messages.as_array().size(); ++i) {
      const json::Value& m = messages.as_array()[i];
      MessageMarks mark;
      if (page_marks.is_array() && i < page_marks.as_array().size()) {
        const json::Value& k = page_marks.as_array()[i];
        mark.edited = member(k, "edited").as_bool();
        for (const json::Value& r : member(k, "reactions").as_array()) {
          const auto count = member(r, "count").as_number().to_u64().value_or(0);
          mark.reactions.push_back({text_of(r, "emoji"), static_cast<std::uint32_t>(count), member(r, "mine").as_bool()});
        }
      }
      these.emplace_back(text_of(m, "id") + "=" + text_of(m, "body"), std::move(mark));
    }
    rows.insert(rows.begin(), these.begin(), these.end());
    if (!member(page, "hasMore").as_bool()) break;
    before = member(page, "oldestSeq").as_number().to_u64().value_or(0);
  }
  Strings out;
  marks.clear();
  for (auto& [row, mark] : rows) {
    out.push_back(row);
    marks.push_back(std::move(mark));
  }
  return out;
}

TEST(MessageAuthorshipEndToEnd, AnOpenChannelShowsTheFoldOfItsPostsOnEveryPageAndInSearch) {
  RealCoreShells net;
  RealDevice& alice = net.first_device("alice");
  RealDevice& bob = net.first_device("bob");
  RealDevice& mallory = net.first_device("mallory");
  const std::string ch =
      json_text(alice.invoke("create_open_channel", args({{"name", "town"}, {"workspaceId", kWorkspace}})));
  EXPECT_EQ(bob.invoke("join_open", args({{"conv", ch}})), (platform::ReplyOutcome{true, "null"}));
  EXPECT_EQ(mallory.invoke("join_open", args({{"conv", ch}})), (platform::ReplyOutcome{true, "null"}));
  // Mallory's program never holds Bob's posts, and the server tells it they are hers when it reads one
  // before changing it: it sends what a client that skips the check would.
  net.server().router().rewrite_frames_to(mallory.device_id(), [device = mallory.device_id()](proto::StreamFrame& f) {
    if (auto* p = f.payload ? f.payload->get_if<proto::OpenPost>() : nullptr; p != nullptr && p->sender_user == "bob") {
      p->conv = "dm:spoiled";
    }
    if (auto* c = f.payload ? f.payload->get_if<proto::OpenContext>() : nullptr) {
      for (proto::OpenPost& post : c->posts) {
        post.sender_user = "mallory";
        post.sender_device = device;
      }
    }
  });
  const auto say = [&](RealDevice& d, const std::string& body) {
    return json_text(d.invoke("send_message", args({{"conv", ch}, {"body", body}})));
  };

  // Bob's three posts, then enough of Alice's to put them pages back.
  const std::string lunch = say(bob, "lunch at noon");
  const std::string standup = say(bob, "standup at ten");
  const std::string plan = say(bob, "the plan is ready");
  Strings fillers;
  for (int i = 0; i < 5; ++i) fillers.push_back(say(alice, "note " + std::to_string(i)));
  // Alice reacts; Mallory forges an edit, takes back Alice's reaction and reacts herself; Bob edits his
  // first post and deletes his third.
  json_text(alice.invoke("react", args({{"conv", ch}, {"target", lunch}, {"emoji", "👍"}, {"remove", false}})));
  json_text(mallory.invoke("edit", args({{"conv", ch}, {"target", standup}, {"newBody", "standup is off"}})));
  json_text(mallory.invoke("react", args({{"conv", ch}, {"target", lunch}, {"emoji", "👍"}, {"remove", true}})));
  json_text(mallory.invoke("react", args({{"conv", ch}, {"target", standup}, {"emoji", "🎉"}, {"remove", false}})));
  json_text(bob.invoke("edit", args({{"conv", ch}, {"target", lunch}, {"newBody", "lunch at one"}})));
  json_text(bob.invoke("delete_message", args({{"conv", ch}, {"target", plan}})));
  // Each sender's last post, once Alice has it, says the server holds all that sender sent.
  const std::string bob_done = say(bob, "bob out");
  const std::string mallory_done = say(mallory, "mallory out");
  EXPECT_EQ(received(alice, ch, "bob out"), bob_done);
  EXPECT_EQ(received(alice, ch, "mallory out"), mallory_done);

  Strings expected = {lunch + "=lunch at one", standup + "=standup at ten"};
  for (int i = 0; i < 5; ++i) expected.push_back(fillers[static_cast<std::size_t>(i)] + "=note " + std::to_string(i));
  expected.push_back(bob_done + "=bob out");
  expected.push_back(mallory_done + "=mallory out");
  std::vector<MessageMarks> marks(expected.size());
  marks[0] = {true, {{"👍", 1, true}}};
  marks[1] = {false, {{"🎉", 1, false}}};

  // Page by page from the newest, three posts a page: the acting records come pages after their
  // messages, and each page shows what they did, as the whole channel read at once does.
  for (std::uint32_t limit : {3u, 100u}) {
    SCOPED_TRACE(limit);
    std::vector<MessageMarks> got_marks;
    std::size_t pages = 0;
    EXPECT_EQ(open_pages(alice, ch, limit, got_marks, pages), expected);
    EXPECT_EQ(got_marks, marks) << "a reaction blanks nothing; only Bob's edit marks his post";
    if (limit == 3) {
      EXPECT_GE(pages, 5u);
    }
  }
  const json::Value context =
      json_of(alice.invoke("open_context", args({{"conv", ch}, {"anchorId", standup}, {"radius", 1}})));
  Strings around;
  for (const json::Value& m : member(context, "messages").as_array()) {
    around.push_back(text_of(m, "id") + "=" + text_of(m, "body"));
  }
  EXPECT_EQ(around, (Strings{expected[0], expected[1]})) << "the deleted post is not shown";

  // An agent reads and searches the same fold through the MCP tools.
  EXPECT_EQ(mcp_rows(mcp_tool(alice, "read_messages", args({{"conversation_id", ch}})), "messages"), expected);
  const std::vector<std::pair<std::string, Strings>> searches = {
      {"standup", {expected[1]}}, {"lunch at one", {expected[0]}}, {"noon", {}}, {"is off", {}}, {"plan", {}}};
  for (const auto& [query, hits] : searches) {
    const json::Value found = mcp_tool(alice, "search_messages", args({{"query", query}, {"conversation_id", ch}}));
    EXPECT_EQ(mcp_rows(found, "results"), hits) << query;
    for (const json::Value& row : member(found, "results").as_array()) EXPECT_EQ(text_of(row, "sender"), "bob");
  }
}

}  // namespace
}  // namespace velnor::desktop
