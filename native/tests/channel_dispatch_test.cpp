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

TEST(ChannelArms, CreateAddAndTopic) {
  CoreFixture f;
  auto id = serve<commands::CreateChannel>(*f.state, string("general"), string("ws:a"));
  ASSERT_TRUE(id);
  EXPECT_TRUE(id->starts_with("ch:"));
  f.transport->on_send({frame_of(proto::KeyPackageList{})});
  EXPECT_TRUE(serve<commands::AddToChannel>(*f.state, *id, string("u2")));
  EXPECT_TRUE(serve<commands::UpdateTopic>(*f.state, *id, string("news")));

  const auto& sent = f.transport->sent_frames();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(*sent[0].request->get_if<proto::CreateConversationRequest>(),
            (proto::CreateConversationRequest{*id, "channel", "general", "", "", "ws:a", {}}));
  EXPECT_EQ(*sent[1].request->get_if<proto::FetchKeyPackagesRequest>(), (proto::FetchKeyPackagesRequest{"u2"}));
  EXPECT_EQ(*sent[2].request->get_if<proto::UpdateTopicRequest>(), (proto::UpdateTopicRequest{*id, "news"}));

  f.state->posture.set(string("compliance"));
  EXPECT_EQ(serve<commands::CreateChannel>(*f.state, string("x"), string("ws:a")).error(),
            "encrypted channels are disabled in compliance mode (S32) \u2014 create an Open channel instead");
}

}  // namespace
}  // namespace velnor
