// The conversation arms: each carries its payload into its request and its operation's result (or error
// text) into its reply.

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

// Drives presence, signal, ring and delete commands through `serve` and checks both ends: the
// reply handed to the caller and the request recorded by the transport. Commands that wait for the
// server get their reply queued with `on_send` just before the call, while the typing, plugin
// signal and ring commands succeed with no reply scripted. Recorded requests are checked by
// position, so the order of the calls in a test decides which index belongs to which command.
TEST(ConversationArms, PresenceRequestsAndTheirReplies) {
  CoreFixture f;
  // The ids come back in the server's order, "u2" before "u1"; the arm does not sort them.
  f.transport->on_send({frame_of(proto::PresenceList{{"u2", "u1"}})});
  EXPECT_EQ(serve<commands::ListPresence>(*f.state, string("ch:1")).value(), (std::vector<string>{"u2", "u1"}));
  f.transport->on_send({frame_of(proto::UserPresenceList{{{"u1", "away", true}}})});
  EXPECT_EQ(serve<commands::ListUserPresence>(*f.state, std::vector<string>{"u1"}).value(),
            (std::vector<proto::UserPresence>{{"u1", "away", true}}));
  f.transport->on_send({frame_of(proto::PresenceSettings{"auto", 10})});
  EXPECT_EQ(serve<commands::GetPresenceSettings>(*f.state).value(), (proto::PresenceSettings{"auto", 10}));
  f.transport->on_send({frame_of(proto::PresenceSettings{"dnd", 10})});
  EXPECT_EQ(serve<commands::SetPresenceMode>(*f.state, string("dnd")).value().mode, "dnd");
  // A rejection that is given no text: the error then falls back to a fixed phrase naming the
  // operation, so the caller still learns what was refused.
  f.transport->on_send({frame_of(proto::RequestRejected{})});
  EXPECT_EQ(serve<commands::SetAwayTimeout>(*f.state, std::uint32_t{5}).error(), "request refused (set away timeout)");
  f.transport->on_send({frame_of(proto::SelfPresenceResult{true})});
  // The two flags differ on purpose: if the arm swapped them, the comparison with `{true, false}`
  // at index 5 would fail.
  EXPECT_TRUE(serve<commands::SelfPresence>(*f.state, true, false).value());

  const auto& sent = f.transport->sent_frames();
  // Six commands, six frames. The refused away timeout counts too, since it was the server's reply
  // that refused it, after the request had gone out.
  ASSERT_EQ(sent.size(), 6u);
  EXPECT_EQ(*sent[0].request->get_if<proto::ListPresenceRequest>(), (proto::ListPresenceRequest{"ch:1"}));
  EXPECT_EQ(*sent[3].request->get_if<proto::SetPresenceModeRequest>(), (proto::SetPresenceModeRequest{"dnd"}));
  EXPECT_EQ(*sent[4].request->get_if<proto::SetAwayTimeoutRequest>(), (proto::SetAwayTimeoutRequest{5}));
  EXPECT_EQ(*sent[5].request->get_if<proto::SelfPresenceRequest>(), (proto::SelfPresenceRequest{true, false}));
}

TEST(ConversationArms, SignalsAndRings) {
  CoreFixture f;
  EXPECT_TRUE(serve<commands::SendTyping>(*f.state, string("open:1")));
  EXPECT_TRUE(serve<commands::SendPluginSignal>(*f.state, string("udm:1"), string("p"), string("u"), string("x")));
  // The same signal passes for "udm:1" and is refused for "dm:1". The refusal is made before
  // sending, so it leaves no frame.
  EXPECT_EQ(serve<commands::SendPluginSignal>(*f.state, string("dm:1"), string("p"), string("u"), string("x")).error(),
            "unauthorized");
  EXPECT_TRUE(serve<commands::HuddleRing>(*f.state, string("dm:1")));
  EXPECT_EQ(serve<commands::HuddleRing>(*f.state, string("")).error(), "conversation required");

  const auto& sent = f.transport->sent_frames();
  // Five calls but three frames: the two refused ones stopped inside the core. That is why the
  // ring to "dm:1" sits at index 2.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(*sent[0].request->get_if<proto::SendTypingRequest>(), (proto::SendTypingRequest{"open:1"}));
  EXPECT_EQ(*sent[1].request->get_if<proto::SendPluginSignalRequest>(),
            (proto::SendPluginSignalRequest{"udm:1", "p", "u", "x"}));
  EXPECT_EQ(*sent[2].request->get_if<proto::HuddleRingRequest>(), (proto::HuddleRingRequest{"dm:1"}));
}

TEST(ConversationArms, DeleteForgetsOnceTheServerAgrees) {
  CoreFixture f;
  // The conversation is put straight into the store, so the test can see whether a delete removes
  // the local copy.
  f.store->conversations = {"ch:1"};
  f.transport->on_send({frame_of(proto::ConversationDeleted{"ch:1", "not_owner"})});
  // The server's reason is wrapped in the operation's own text, unlike a plain rejection, whose
  // text is passed on as it is.
  EXPECT_EQ(serve<commands::DeleteConversation>(*f.state, string("ch:1")).error(),
            "transport error: delete conversation failed: not_owner");
  // A refused delete must leave the local copy alone; otherwise the conversation would vanish here
  // while the server still has it.
  EXPECT_EQ(f.store->conversations, std::vector<string>{"ch:1"});
  f.transport->on_send({frame_of(proto::ConversationDeleted{"ch:1", ""})});
  EXPECT_TRUE(serve<commands::DeleteConversation>(*f.state, string("ch:1")));
  // The local copy goes after the server's agreement, within the same command.
  EXPECT_TRUE(f.store->conversations.empty());
  // Index 1 is the second attempt; the first request, at index 0, was the one refused.
  EXPECT_EQ(*f.transport->sent_frames().at(1).request->get_if<proto::DeleteConversationRequest>(),
            (proto::DeleteConversationRequest{"ch:1", true}));
}

}  // namespace
}  // namespace velnor
