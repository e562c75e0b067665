// The direct-message arms: each carries its payload into its request and its operation's result (or
// error text) into its reply.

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

// Builds the conversation the scripted server answers with. The open commands below return its id,
// so a test can tell which reply reached them.
proto::ConversationMeta existing(string id, string kind, std::vector<string> members) {
  proto::ConversationMeta m;
  m.id = std::move(id);
  m.kind = std::move(kind);
  m.member_users = std::move(members);
  m.workspace_id = "ws";
  return m;
}

// Each reply is scripted before the command whose send releases it, so the on_send and serve lines
// must stay paired and in this order.
TEST(DirectMessageArms, RequestsAndReplies) {
  CoreFixture f;
  f.state->self_user_id.set(string("me"));
  f.transport->on_send({frame_of(existing("dm:1", "dm", {"me", "bob"}))});
  EXPECT_EQ(serve<commands::OpenDm>(*f.state, string("bob"), string("ws")).value(), "dm:1");
  f.transport->on_send({frame_of(existing("gdm:1", "gdm", {"me", "a", "b"}))});
  EXPECT_EQ(serve<commands::OpenGroupDm>(*f.state, std::vector<string>{"b", "a"}, string("ws")).value(), "gdm:1");
  f.transport->on_send({frame_of(proto::UserReachability{"bob", true, false, true, ""})});
  EXPECT_EQ(serve<commands::UserReachability>(*f.state, string("bob"), string("ws")).value(),
            (commands::Reachability{"bob", true, false, true}));
  // The peer's reachability is the only reply scripted here, and with these values the open ends
  // in an error text instead of a conversation id.
  f.transport->on_send({frame_of(proto::UserReachability{"bob", true, false, true, ""})});
  EXPECT_EQ(serve<commands::OpenUnsecuredDm>(*f.state, string("bob"), string("ws")).error(), "unsecured_not_accepted");
  f.transport->on_send({frame_of(proto::UnsecuredDmConsent{"udm:1", "accepted", "bob", ""})});
  EXPECT_EQ(serve<commands::AcceptUnsecuredDm>(*f.state, string("udm:1"), true).value(), "accepted");
  // Set last, since this posture makes OpenDm fail and would break the first case. No reply is
  // scripted because the refusal comes before any send.
  f.state->posture.set(string("compliance"));
  EXPECT_EQ(serve<commands::OpenDm>(*f.state, string("bob"), string("ws")).error(),
            "encrypted DMs are disabled in compliance mode (S32)");

  const auto& sent = f.transport->sent_frames();
  // Six commands ran but the refused OpenDm sent nothing, which leaves five frames. ASSERT stops
  // the test here, before a short list could be indexed past its end.
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(*sent[0].request->get_if<proto::FindDmRequest>(), (proto::FindDmRequest{"bob", "ws"}));
  // The command was given {"b", "a"}, yet the request carries {"a", "b"}: the order of the members
  // passed in does not reach the wire.
  EXPECT_EQ(*sent[1].request->get_if<proto::FindGroupDmRequest>(), (proto::FindGroupDmRequest{{"a", "b"}, "ws"}));
  EXPECT_EQ(*sent[2].request->get_if<proto::UserReachabilityRequest>(), (proto::UserReachabilityRequest{"bob", "ws"}));
  // Index 4, because the OpenUnsecuredDm attempt took index 3.
  EXPECT_EQ(*sent[4].request->get_if<proto::AcceptUnsecuredDmRequest>(), (proto::AcceptUnsecuredDmRequest{"udm:1", true}));
}

}  // namespace
}  // namespace velnor
