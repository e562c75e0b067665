// Open-channel administration, leaving and deleting, profiles and reports end to end: programs of two
// users over real cores, invoked by name as the page invokes them, against the protocol test server.

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "desktop/tests/real_core_shell.h"

// A namespace of its own: the test files of a batch share one anonymous namespace, and the flows of the
// other areas have helpers of these names.
namespace velnor::desktop::admin_flows {
namespace {

using platform::ReplyOutcome;
using testing::json_of;
using testing::json_text;
using testing::kind_of;
using testing::RealCoreShells;
using testing::RealDevice;

// The answer of a command that succeeds and has no value to return.
const ReplyOutcome kNull{true, "null"};

using testing::args;
using testing::member;
using testing::has_conversation;
using testing::text_of;

/// The conversation of the snapshot that `match` takes, or null.
const json::Value* conversation_in(const json::Value& snapshot, const std::function<bool(const json::Value&)>& match) {
  const json::Value& list = member(snapshot, "conversations");
  // A snapshot without a conversation list counts as no match, so the caller's null check reports
  // it.
  if (!list.is_array()) return nullptr;
  for (const json::Value& c : list.as_array()) {
    // Points into the snapshot, so the caller must keep that snapshot alive and unassigned while
    // it uses the result. The first match wins.
    if (match(c)) return &c;
  }
  return nullptr;
}

// One long sequence on a single channel, in which later steps rely on the state earlier ones left.
// Setup goes through the typed call, and the commands under test go through invoke with JSON,
// whose exact reply is compared.
TEST(ChannelAdminCommandsEndToEnd, MembersSettingsTransferAndLeaving) {
  RealCoreShells net;
  // The devices are references obtained from net, which has to outlive their use. Each test builds
  // its own net, so both can use the same user, workspace and channel names.
  RealDevice& alice = net.first_device("alice");
  RealDevice& bob = net.first_device("bob");
  auto workspace = alice.call<commands::CreateWorkspace>(std::string("two"), std::string("Team two"), std::string());
  ASSERT_TRUE(workspace) << workspace.error();
  // Created under ws:team and not in the new workspace, so that the transfer further down really
  // moves it.
  auto created = alice.call<commands::CreateOpenChannel>(std::string("news"), std::string("ws:team"));
  ASSERT_TRUE(created) << created.error();
  const std::string conv = *created;
  const std::string with_bob = args({{"conv", conv}, {"userId", "bob"}});
  const std::string just_conv = args({{"conv", conv}});

  // Membership and blocking.
  EXPECT_EQ(alice.invoke("add_open_member", with_bob), kNull);
  // The block is checked from both sides: the list names bob and adding him is refused. After the
  // unblock the list is empty and the same add succeeds.
  EXPECT_EQ(alice.invoke("block_open_member", with_bob), kNull);
  EXPECT_EQ(alice.invoke("list_blocked_open_members", just_conv), (ReplyOutcome{true, R"(["bob"])"}));
  EXPECT_EQ(alice.invoke("add_open_member", with_bob), (ReplyOutcome{false, "blocked"})) << "the server's word unchanged";
  EXPECT_EQ(alice.invoke("unblock_open_member", with_bob), kNull);
  EXPECT_EQ(alice.invoke("list_blocked_open_members", just_conv), (ReplyOutcome{true, "[]"}));
  EXPECT_EQ(alice.invoke("add_open_member", with_bob), kNull);
  // Bob is taken out again so that his own join below starts from outside the channel.
  EXPECT_EQ(alice.invoke("remove_open_member", with_bob), kNull);

  // Bob joins again and leaves; the channel stays on his device, and deleting what he no longer belongs to
  // is refused and keeps it.
  ASSERT_TRUE(bob.call<commands::JoinOpenChannel>(conv));
  EXPECT_EQ(bob.invoke("leave_open", just_conv), kNull);
  // The second leave is refused, which proves that the first one ended his membership. The
  // server's word comes back bare here, while the delete below wraps the same word in a transport
  // error.
  EXPECT_EQ(bob.invoke("leave_open", just_conv), (ReplyOutcome{false, "not_a_member"}));
  EXPECT_TRUE(has_conversation(bob, conv));
  EXPECT_EQ(bob.invoke("delete_conversation", just_conv),
            (ReplyOutcome{false, "transport error: delete conversation failed: not_a_member"}));
  EXPECT_TRUE(has_conversation(bob, conv)) << "a refused delete keeps the conversation";

  // Settings.
  EXPECT_EQ(alice.invoke("rename_channel", args({{"conv", conv}, {"name", "plans"}})), (ReplyOutcome{true, R"("plans")"}));
  EXPECT_EQ(alice.invoke("set_open_channel_admission", args({{"conv", conv}, {"admission", "request"}})), kNull);
  // The refused value must not replace the one just set: the snapshot below still expects
  // "request".
  EXPECT_EQ(alice.invoke("set_open_channel_admission", args({{"conv", conv}, {"admission", "lottery"}})),
            (ReplyOutcome{false, "unknown_admission"}));
  EXPECT_EQ(alice.invoke("set_open_channel_auto_join", args({{"conv", conv}, {"autoJoin", true}})), kNull);
  EXPECT_EQ(alice.invoke("set_open_channel_archived", args({{"conv", conv}, {"archived", true}})), kNull);
  // Archiving is undone at once, so the steps that follow work on a channel that is not archived.
  EXPECT_EQ(alice.invoke("set_open_channel_archived", args({{"conv", conv}, {"archived", false}})), kNull);
  // Bob left earlier. Without adding him back the transfer would have no member outside the
  // workspace to drop, and its first list could not name him.
  EXPECT_EQ(alice.invoke("add_open_member", with_bob), kNull);
  EXPECT_EQ(alice.invoke("transfer_open_channel",
                         args({{"conv", conv}, {"workspaceId", *workspace}, {"memberPolicy", "drop"}})),
            (ReplyOutcome{true, R"([["bob"],[]])"}))
      << "bob is not in the workspace";

  // The next listing shows the name and the workspace; alice's personal channel of the workspace cannot be
  // left while it is not archived.
  json::Value snapshot = json_of(alice.invoke("sync_conversations"));
  // The snapshot is alice's own view, fetched after the changes, so the fields below are what the
  // listing brought back and not the replies already checked.
  EXPECT_EQ(text_of(snapshot, "selfUser"), "alice");
  const json::Value* channel = conversation_in(snapshot, [&](const json::Value& c) { return text_of(c, "id") == conv; });
  // ASSERT and not EXPECT, because the lines below dereference the pointer. The whole snapshot is
  // printed to show what was there instead.
  ASSERT_NE(channel, nullptr) << json::to_text(snapshot);
  EXPECT_EQ(text_of(*channel, "name"), "plans");
  EXPECT_EQ(text_of(*channel, "workspaceId"), *workspace);
  EXPECT_EQ(text_of(*channel, "admission"), "request");
  // Alice made no such channel herself in this test; it is found by its kind because its id is not
  // known beforehand.
  const json::Value* personal =
      conversation_in(snapshot, [](const json::Value& c) { return text_of(c, "kind") == "personal"; });
  ASSERT_NE(personal, nullptr) << json::to_text(snapshot);
  EXPECT_EQ(alice.invoke("leave_channel", args({{"conv", text_of(*personal, "id")}})),
            (ReplyOutcome{false, "a personal channel belongs to the workspace — there is nothing to leave"}));
}

// Two users share a channel: bob changes how he is shown and alice reads it from her snapshot,
// then alice reports a message bob posted. The report is judged by what reached the server's
// router, not just by the command's reply.
TEST(ChannelAdminCommandsEndToEnd, ProfilesShowInTheNextSyncAndReportsCarryTheStoredText) {
  RealCoreShells net;
  RealDevice& alice = net.first_device("alice");
  RealDevice& bob = net.first_device("bob");
  auto workspace = alice.call<commands::CreateWorkspace>(std::string("two"), std::string("Team two"), std::string());
  ASSERT_TRUE(workspace) << workspace.error();
  auto created = alice.call<commands::CreateOpenChannel>(std::string("news"), *workspace);
  ASSERT_TRUE(created) << created.error();
  const std::string conv = *created;
  // The post and the reports below happen in this channel, so the test stops here if bob cannot be
  // added.
  ASSERT_EQ(alice.invoke("add_open_member", args({{"conv", conv}, {"userId", "bob"}})), kNull);

  // Bob's names and profiles, as alice's next sync shows them.
  EXPECT_EQ(bob.invoke("set_display_name", args({{"displayName", "Bob B"}})), kNull);
  EXPECT_EQ(bob.invoke("set_profile", args({{"statusEmoji", "🌴"}, {"statusText", "away"}, {"timezone", "UTC"},
                                            {"phone", "+1 555"}, {"contactVisible", true}, {"avatar", ""},
                                            {"notFindable", false}, {"hideReadReceipts", true},
                                            {"notInDirectory", false}, {"title", "Chef"}, {"noUnsecuredDms", false}})),
            kNull);
  // Both calls send the same filled-in fields and differ in clear alone, so the later removal is
  // the work of that flag and not of empty values.
  const auto workspace_profile = [&](bool clear) {
    return args({{"workspaceId", *workspace}, {"clear", clear}, {"displayName", "Bobby"}, {"statusEmoji", ""},
                 {"statusText", "at work"}, {"timezone", "CET"}, {"phone", ""}, {"contactVisible", false},
                 {"avatar", "a.png"}, {"title", "Cook"}});
  };
  EXPECT_EQ(bob.invoke("set_workspace_profile", workspace_profile(false)), kNull);
  json::Value snapshot = json_of(alice.invoke("sync_conversations"));
  EXPECT_EQ(text_of(member(snapshot, "displayNames"), "bob"), "Bob B") << json::to_text(snapshot);
  // Profiles are keyed by user id. This reference and in_workspace below look into snapshot and
  // are valid until it is assigned again.
  const json::Value& profile = member(member(snapshot, "profiles"), "bob");
  EXPECT_EQ(text_of(profile, "statusEmoji"), "🌴");
  EXPECT_EQ(text_of(profile, "phone"), "+1 555");
  // The value is a boolean, so it is compared through its JSON text.
  EXPECT_EQ(json::to_text(member(profile, "hideReadReceipts")), "true");
  // Workspace profiles are keyed by workspace id and then by user. The display name sits beside a
  // nested profile record, which holds the title.
  const json::Value& in_workspace = member(member(member(snapshot, "workspaceProfiles"), *workspace), "bob");
  EXPECT_EQ(text_of(in_workspace, "displayName"), "Bobby") << json::to_text(snapshot);
  EXPECT_EQ(text_of(member(in_workspace, "profile"), "title"), "Cook");
  EXPECT_EQ(bob.invoke("set_workspace_profile", workspace_profile(true)), kNull);
  // Replaces the snapshot, after which profile and in_workspace must not be used.
  snapshot = json_of(alice.invoke("sync_conversations"));
  // Once bob's profile is cleared, the entry of the whole workspace reads as null, not as a record
  // that merely lacks him.
  EXPECT_TRUE(member(member(snapshot, "workspaceProfiles"), *workspace).is_null()) << json::to_text(snapshot);

  // Alice reports what bob posted: the server gets the text alice's device stored, not the one she gave.
  const std::string posted = json_text(bob.invoke("send_message", args({{"conv", conv}, {"body", "the real words"}})));
  // Waits until alice's device has received the message. The report takes its text and time from
  // the stored copy, so reporting earlier would have nothing to take them from.
  auto seen = alice.poll_until([&](const json::Value& e) {
    return kind_of(e) == "message" && text_of(e, "id") == posted;
  });
  ASSERT_TRUE(seen) << "alice never received bob's post";
  // The body and the time are deliberately wrong, so the values that reach the server show which
  // source was used. The sender is right, because a wrong one is refused, as the next call shows.
  EXPECT_EQ(alice.invoke("report_message", args({{"conv", conv}, {"msgId", posted}, {"sender", "bob"},
                                                 {"body", "words bob never wrote"}, {"reason", "spam"}, {"sentAt", 5}})),
            kNull);
  EXPECT_EQ(alice.invoke("report_message", args({{"conv", conv}, {"msgId", posted}, {"sender", "carol"},
                                                 {"body", "x"}, {"reason", "spam"}, {"sentAt", 5}})),
            (ReplyOutcome{false, "the reported message was not sent by the given sender"}));
  test_server::Router& router = net.server().router();
  // The null reply to the command does not mean that the server has the report yet, so the test
  // waits for it before reading the front of the list.
  ASSERT_TRUE(alice.settle([&] { return !router.reports().empty(); })) << "the report never reached the server";
  const proto::ReportMessageRequest report = router.reports().front();
  EXPECT_EQ(report.conv, conv);
  EXPECT_EQ(report.msg_id, posted);
  EXPECT_EQ(report.sender, "bob");
  EXPECT_EQ(report.body, "the real words");
  EXPECT_EQ(report.reason, "spam");
  EXPECT_NE(report.sent_at, 5u) << "the stored time";
  // One report for two calls: the one naming carol was refused and did not reach the server.
  EXPECT_EQ(router.reports().size(), 1u);

  // Without a connection a report fails at once: a core started while the server is down holds none.
  net.server().drop();
  // The order matters: the server is dropped first, and the configuration then names the same
  // address, so the core that starts with it finds nobody to connect to.
  ASSERT_EQ(alice.invoke("set_server_config",
                         R"({"config":{"serverUrl":"","wsUrl":")" + net.server().url() + R"(","kcUrl":""}})"),
            kNull);
  // No message has the id "m", yet the reply speaks of the connection, so the missing connection
  // is what decides the answer here.
  const ReplyOutcome offline = alice.invoke(
      "report_message", args({{"conv", conv}, {"msgId", "m"}, {"sender", "bob"}, {"body", "b"}, {"reason", "r"}, {"sentAt", 1}}));
  EXPECT_EQ(offline, (ReplyOutcome{false, "transport error: not connected"})) << offline.body;
}

}  // namespace
}  // namespace velnor::desktop::admin_flows
