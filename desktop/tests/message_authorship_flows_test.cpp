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

}  // namespace
}  // namespace velnor::desktop
