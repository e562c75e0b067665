// The conversation, presence and event commands end to end: programs of several users over real cores,
// invoked by name as the page invokes them, against the protocol test server.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "desktop/tests/real_core_shell.h"

namespace velnor::desktop {
namespace {

using platform::ReplyOutcome;
using testing::json_of;
using testing::json_text;
using testing::kind_of;
using testing::RealCoreShells;
using testing::RealDevice;
using Strings = std::vector<std::string>;

// The one workspace used by every call here that takes a workspaceId.
constexpr const char* kWorkspace = "ws:team";

using testing::args;
using testing::member;
using testing::has_conversation;
using testing::text_of;

/// The message ids `messages` answers for `conv`, oldest first; each view must hold its 27 keys.
Strings listed_ids(RealDevice& d, const std::string& conv, std::vector<json::Value>* views = nullptr) {
  json::Value list = json_of(d.invoke("messages", args({{"conv", conv}})));
  Strings ids;
  // An answer of another kind, such as null, yields no ids, so the caller's comparison with the
  // ids it sent fails plainly and as_array is never called on it.
  if (!list.is_array()) return ids;
  for (const json::Value& v : list.as_array()) {
    EXPECT_EQ(v.as_object().size(), 27u) << json::to_text(v);
    ids.push_back(text_of(v, "id"));
    // Filled in step with `ids`, so views[i] is the message whose id is ids[i]. Callers that need
    // only the ids leave the pointer null.
    if (views) views->push_back(v);
  }
  return ids;
}

// A reply, a reaction, an edit and a deletion are each a message with an id of its own that points
// at an earlier one. The history therefore grows to five entries, and the edited and the deleted
// message keep their places in it.
TEST(ConversationCommandsEndToEnd, ADmsMessagesTheirChangesAndTheEventsOfThePeer) {
  RealCoreShells net;
  RealDevice& alice = net.first_device("alice");
  RealDevice& bob = net.first_device("bob");

  const std::string open = args({{"peer", "bob"}, {"workspaceId", kWorkspace}});
  const std::string dm = json_text(alice.invoke("open_dm", open));
  ASSERT_TRUE(dm.starts_with("dm:")) << dm;
  EXPECT_EQ(json_text(alice.invoke("open_dm", open)), dm) << "the server knows the DM the first call made";
  ASSERT_TRUE(alice.open_send_gate(dm));

  // The order of these calls is fixed by their ids: the reply, the reaction and the deletion need
  // the id of `hello`, and the edit needs the id of `reply`.
  const std::string hello = json_text(alice.invoke("send_message", args({{"conv", dm}, {"body", "hello bob"}})));
  const std::string reply =
      json_text(alice.invoke("send_reply", args({{"conv", dm}, {"body", "again"}, {"replyTo", hello}})));
  const std::string reaction = json_text(
      alice.invoke("react", args({{"conv", dm}, {"target", hello}, {"emoji", "👍"}, {"remove", false}})));
  const std::string edit =
      json_text(alice.invoke("edit", args({{"conv", dm}, {"target", reply}, {"newBody", "again!"}})));
  const std::string erase = json_text(alice.invoke("delete_message", args({{"conv", dm}, {"target", hello}})));
  const Strings sent = {hello, reply, reaction, edit, erase};
  for (const std::string& id : sent) {
    // 36 characters are the 4 of "msg:" and 32 more.
    EXPECT_TRUE(id.starts_with("msg:") && id.size() == 36) << id;
  }

  // Bob's poll answers each as a message event of the DM, and his counters count them.
  Strings polled;
  // One event is awaited for each message sent. The filter passes over events of other kinds and
  // other conversations, and the assertion stops the test before an absent event is dereferenced.
  for (std::size_t i = 0; i < sent.size(); ++i) {
    auto event = bob.poll_until([&](const json::Value& e) { return kind_of(e) == "message" && text_of(e, "conversation") == dm; });
    ASSERT_TRUE(event) << "bob's poll never answered message " << i;
    EXPECT_EQ(text_of(*event, "senderUser"), "alice");
    polled.push_back(text_of(*event, "id"));
  }
  // Comparing whole lists checks the order as well: a lost, doubled or swapped message would make
  // them differ.
  EXPECT_EQ(polled, sent);
  json::Value metrics = json_of(bob.invoke("metrics"));
  ASSERT_TRUE(member(metrics, "messagesProcessed").is_number()) << json::to_text(metrics);
  // A lower bound, because the counter belongs to bob's whole core and is not limited to this DM.
  // The number check above must come first, as as_number relies on it.
  EXPECT_GE(*member(metrics, "messagesProcessed").as_number().to_u64(), sent.size());
  EXPECT_EQ(json::to_text(member(metrics, "undecryptable")), "0");

  // Both list the same history, each change naming its target.
  std::vector<json::Value> views;
  EXPECT_EQ(listed_ids(alice, dm), sent);
  EXPECT_EQ(listed_ids(bob, dm, &views), sent);
  // Must stop the test on a mismatch, since the entries are read by index below: 0 is the
  // greeting, 1 the reply, 2 the reaction, 3 the edit, 4 the deletion.
  ASSERT_EQ(views.size(), sent.size());
  EXPECT_EQ(json::to_text(member(views[0], "replyTo")), "null");
  EXPECT_EQ(text_of(views[1], "replyTo"), hello);
  EXPECT_EQ(text_of(views[2], "reactTarget"), hello);
  EXPECT_EQ(text_of(views[2], "body"), "👍");
  EXPECT_EQ(json::to_text(member(views[2], "reactRemove")), "false");
  EXPECT_EQ(text_of(views[3], "editTarget"), reply);
  EXPECT_EQ(text_of(views[3], "body"), "again!");
  EXPECT_EQ(text_of(views[4], "deleteTarget"), hello);
  EXPECT_EQ(text_of(views[4], "senderUser"), "alice");
}

TEST(ConversationCommandsEndToEnd, GroupsChannelsAndTheirMembers) {
  RealCoreShells net;
  RealDevice& alice = net.first_device("alice");
  RealDevice& bob = net.first_device("bob");
  // Carol only has to exist as a user who can be named as a peer; nothing is invoked on her
  // device.
  net.first_device("carol");

  // Repeated peers count once: carol, bob, carol are two other users, which is just enough. In the
  // next call alice names herself, which leaves bob as the only other user, so it is refused.
  const std::string gdm =
      json_text(alice.invoke("open_group_dm", args({{"peers", json::Value::Array{"carol", "bob", "carol"}},
                                                    {"workspaceId", kWorkspace}})));
  EXPECT_TRUE(gdm.starts_with("gdm:")) << gdm;
  EXPECT_EQ(alice.invoke("open_group_dm", args({{"peers", json::Value::Array{"bob", "alice"}}, {"workspaceId", kWorkspace}})),
            (ReplyOutcome{false, "a Group DM needs at least 2 other users — use a DM for one peer"}));

  const std::string ch = json_text(alice.invoke("create_channel", args({{"name", "general"}, {"workspaceId", kWorkspace}})));
  // 35 characters are the 3 of "ch:" and 32 more.
  ASSERT_TRUE(ch.starts_with("ch:") && ch.size() == 35) << ch;
  // A channel's name does not identify it: the same name gives a second channel, unlike open_dm,
  // which answers the existing DM again.
  EXPECT_NE(json_text(alice.invoke("create_channel", args({{"name", "general"}, {"workspaceId", kWorkspace}}))), ch);
  EXPECT_EQ(alice.invoke("add_to_channel", args({{"conv", ch}, {"peer", "bob"}})), (ReplyOutcome{true, "null"}));
  // The answer to add_to_channel does not mean that bob's core has caught up, so the test waits
  // until the channel shows up on his side.
  EXPECT_TRUE(bob.settle([&] { return has_conversation(bob, ch); })) << "bob was never brought into the channel";
  EXPECT_EQ(alice.invoke("update_topic", args({{"conv", ch}, {"topic", "plans"}})), (ReplyOutcome{true, "null"}));

  auto members = alice.call<commands::MembersOf>(ch);
  ASSERT_TRUE(members) << members.error();
  // Members are compared by device and not by user, because offboard removes a device, while
  // add_to_channel takes a user's name.
  auto holds_bob = [&](const auto& list) {
    return std::any_of(list.begin(), list.end(), [&](const auto& m) { return m.device_id == bob.device_id(); });
  };
  EXPECT_TRUE(holds_bob(*members));
  EXPECT_EQ(alice.invoke("offboard", args({{"conv", ch}, {"deviceId", bob.device_id()}})), (ReplyOutcome{true, "null"}));
  // The first list is a snapshot from before the removal, so the members have to be asked for
  // again.
  members = alice.call<commands::MembersOf>(ch);
  ASSERT_TRUE(members) << members.error();
  EXPECT_FALSE(holds_bob(*members));
  EXPECT_EQ(alice.invoke("offboard", args({{"conv", ch}, {"deviceId", bob.device_id()}})),
            (ReplyOutcome{false, "not found"}));
}

TEST(ConversationCommandsEndToEnd, PresenceReachabilityAndTypingOfAnUnsecuredDm) {
  RealCoreShells net;
  RealDevice& alice = net.first_device("alice");
  RealDevice& bob = net.first_device("bob");

  EXPECT_EQ(alice.invoke("get_presence_settings"), (ReplyOutcome{true, R"({"mode":"auto","awayAfterMinutes":10})"}));
  // Each setter answers the full settings with only its own field changed: the mode becomes dnd
  // while 10 minutes stay, then the minutes become 25 while dnd stays.
  EXPECT_EQ(alice.invoke("set_presence_mode", R"({"mode":"dnd"})"),
            (ReplyOutcome{true, R"({"mode":"dnd","awayAfterMinutes":10})"}));
  EXPECT_EQ(alice.invoke("set_away_timeout", R"({"minutes":25})"),
            (ReplyOutcome{true, R"({"mode":"dnd","awayAfterMinutes":25})"}));
  EXPECT_EQ(alice.invoke("get_presence_settings"), (ReplyOutcome{true, R"({"mode":"dnd","awayAfterMinutes":25})"}));
  EXPECT_EQ(alice.invoke("set_presence_mode", R"({"mode":"sleeping"})"), (ReplyOutcome{false, "unknown presence mode"}))
      << "the server's reason unchanged";
  EXPECT_EQ(bob.invoke("self_presence", R"({"focused":true,"snoozed":true})"), (ReplyOutcome{true, "false"}));
  // The answer is keyed by user, so bob, asked for twice, appears once, and the unknown user is
  // left out without an error. Alice's dnd and bob's snoozed state come from the calls above,
  // which must therefore run first.
  EXPECT_EQ(bob.invoke("list_user_presence", R"({"users":["bob","alice","nobody","bob"]})"),
            (ReplyOutcome{true, R"({"alice":{"state":"dnd","snoozed":false},"bob":{"state":"active","snoozed":true}})"}));
  EXPECT_EQ(alice.invoke("user_reachability", args({{"userId", "bob"}, {"workspaceId", kWorkspace}})),
            (ReplyOutcome{true, R"({"userId":"bob","hasSecureDevice":true,"acceptsUnsecured":true,"isKnown":true})"}));
  // An unknown user is a normal answer with every flag false, not a failure.
  EXPECT_EQ(alice.invoke("user_reachability", args({{"userId", "nobody"}, {"workspaceId", kWorkspace}})),
            (ReplyOutcome{true, R"({"userId":"nobody","hasSecureDevice":false,"acceptsUnsecured":false,"isKnown":false})"}));

  const std::string udm =
      json_text(alice.invoke("open_unsecured_dm", args({{"peer", "bob"}, {"workspaceId", kWorkspace}})));
  ASSERT_TRUE(udm.starts_with("udm:")) << udm;
  EXPECT_EQ(alice.invoke("list_presence", args({{"conversation", udm}})), (ReplyOutcome{true, R"(["alice","bob"])"}));
  EXPECT_EQ(bob.invoke("accept_unsecured_dm", args({{"conv", udm}, {"accept", true}})),
            (ReplyOutcome{true, R"("granted")"}));
  EXPECT_EQ(alice.invoke("send_typing", args({{"conv", udm}})), (ReplyOutcome{true, "null"}));
  // Waits for any typing event; its conversation and user are checked afterwards, so a wrong one
  // shows up as a clear mismatch and not as a timeout.
  auto typing = bob.poll_until([&](const json::Value& e) { return kind_of(e) == "typing"; });
  ASSERT_TRUE(typing) << "bob never saw alice typing";
  EXPECT_EQ(text_of(*typing, "conversation"), udm);
  EXPECT_EQ(text_of(*typing, "user"), "alice");
}

TEST(ConversationCommandsEndToEnd, NoEncryptedChannelUnderTheCompliancePosture) {
  test_server::RouterOptions options;
  // The posture has to be set before the shells are built, since the options are handed over in
  // their constructor.
  options.posture = "compliance";
  RealCoreShells net(options);
  RealDevice& alice = net.first_device("alice");
  // The order is compared with itself before and after the refused call, so the test does not
  // depend on which conversations a new device starts with.
  auto before = alice.call<commands::ListConversationOrder>();
  ASSERT_TRUE(before) << before.error();
  EXPECT_EQ(alice.invoke("create_channel", args({{"name", "general"}, {"workspaceId", kWorkspace}})),
            (ReplyOutcome{false, "encrypted channels are disabled in compliance mode (S32) — create an Open channel instead"}));
  auto after = alice.call<commands::ListConversationOrder>();
  ASSERT_TRUE(after) << after.error();
  EXPECT_EQ(*after, *before) << "no conversation was made";
}

}  // namespace
}  // namespace velnor::desktop
