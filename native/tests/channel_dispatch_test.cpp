// The channel arms: each carries its payload into its request and its operation's result (or error text)
// into its reply.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "native/tests/dispatch_test_support.h"
#include "testing/core/core_fixture.h"

namespace velnor {
namespace {

using testing::CoreFixture;
using testing::frame_of;
using testing::serve;
using std::string;

// Runs channel commands through `serve` against one `CoreFixture` per test, whose transport
// records what is sent and plays back scripted replies. A reply has to be queued with `on_send`
// before the command that waits for it, and `sent_frames` then shows the requests in the order
// they left. State carries over between calls in a test: the channel id the first command returns
// feeds the next two, and the profiles one listing brings answer a later command.
TEST(ChannelArms, CreateAddAndTopic) {
  CoreFixture f;
  auto id = serve<commands::CreateChannel>(*f.state, string("general"), string("ws:a"));
  ASSERT_TRUE(id);
  EXPECT_TRUE(id->starts_with("ch:"));
  // Queued for the add that follows, which fetches the key packages of "u2". An empty list still
  // lets the add succeed.
  f.transport->on_send({frame_of(proto::KeyPackageList{})});
  EXPECT_TRUE(serve<commands::AddToChannel>(*f.state, *id, string("u2")));
  EXPECT_TRUE(serve<commands::UpdateTopic>(*f.state, *id, string("news")));

  const auto& sent = f.transport->sent_frames();
  // The size is asserted first because the lines below index into the vector; fewer than three
  // frames would read past its end.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(*sent[0].request->get_if<proto::CreateConversationRequest>(),
            (proto::CreateConversationRequest{*id, "channel", "general", "", "", "ws:a", {}}));
  EXPECT_EQ(*sent[1].request->get_if<proto::FetchKeyPackagesRequest>(), (proto::FetchKeyPackagesRequest{"u2"}));
  EXPECT_EQ(*sent[2].request->get_if<proto::UpdateTopicRequest>(), (proto::UpdateTopicRequest{*id, "news"}));

  // The posture changes after the frames were checked, so the refusal below cannot disturb the
  // count of three.
  f.state->posture.set(string("compliance"));
  EXPECT_EQ(serve<commands::CreateChannel>(*f.state, string("x"), string("ws:a")).error(),
            "encrypted channels are disabled in compliance mode (S32) \u2014 create an Open channel instead");
}

TEST(ChannelArms, TheListAnswersWithTheIdentityNamesAndProfilesItBroughtAndKeepsTheWorkspaceProfiles) {
  CoreFixture f;
  // Set beforehand because the final count allows nothing but the list requests.
  f.state->own_devices_reconciled = true;
  f.state->posture.set(string("compliance"));  // no personal channels
  // A stale identity: the snapshot must answer with the "u1" from the server's list, not with this
  // "old".
  f.state->self_user_id.set(string("old"));

  proto::UserProfile profile;
  profile.title = "Engineer";
  proto::ConversationMeta channel;
  channel.id = "ch:1";
  channel.kind = "channel";
  channel.workspace_id = "w1";
  channel.missing_member_devices = {"d9"};  // this device is in no group: nothing to repair
  proto::ConversationList list;
  list.self_user = "u1";
  list.conversations = {channel};
  list.display_names = {{"u1", "Una"}};
  list.profiles = {{"u1", profile}};
  // The list brings flat rows of workspace, user and profile; the core keeps them nested, so this
  // row is later read back as "w1", then "u1", then the profile.
  list.workspace_profiles = {{"w1", "u1", proto::WorkspaceProfile{"Una W", profile}}};
  f.transport->on_send({frame_of(list)});
  auto snapshot = serve<commands::ListConversations>(*f.state);
  ASSERT_TRUE(snapshot) << snapshot.error();
  EXPECT_EQ(snapshot->self_user, "u1");
  ASSERT_EQ(snapshot->conversations.size(), 1u);
  EXPECT_EQ(snapshot->conversations[0].id, "ch:1");
  EXPECT_EQ(snapshot->conversations[0].workspace_id, "w1");
  EXPECT_EQ(snapshot->display_names, (DisplayNames{{"u1", "Una"}}));
  EXPECT_EQ(snapshot->profiles, (TextMap<proto::UserProfile>{{"u1", profile}}));
  // Answered from the state the listing left behind; the closing count of two frames shows that no
  // request was sent for it.
  EXPECT_EQ(serve<commands::WorkspaceProfiles>(*f.state).value(),
            (TextMap<TextMap<proto::WorkspaceProfile>>{{"w1", {{"u1", proto::WorkspaceProfile{"Una W", profile}}}}}));

  // The server's own rejection text becomes the command's error unchanged, with no prefix.
  f.transport->on_send({frame_of(proto::RequestRejected{"busy"})});
  EXPECT_EQ(serve<commands::ListConversations>(*f.state).error(), "busy");
  EXPECT_EQ(f.transport->sent_frames().size(), 2u) << "one list request each, nothing else";
}

}  // namespace
}  // namespace velnor
