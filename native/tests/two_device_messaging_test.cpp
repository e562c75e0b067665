// Messages between two devices with real engines on two profile databases, the frames relayed by the
// test as the server would: a message, a reaction, an edit and a deletion each arrive decrypted, stored
// and raised as message events under the sender MLS authenticated; a replayed message, a forged
// envelope sender and a message from a device outside the group are refused.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/api/devices.h"
#include "core/api/inbound.h"
#include "core/api/local_state.h"
#include "core/api/message_actions.h"
#include "core/api/messaging.h"
#include "core/api/trust.h"
#include "core/events/device_pushes.h"
#include "native/tests/engine_peer.h"
#include "testing/core/run_op.h"

namespace velnor::native {
namespace {

using velnor::testing::frame_of;
using velnor::testing::run_op;
using Peer = testing::EnginePeer;
namespace messaging = api::messaging;
using testing::text_bytes;

const std::string kGroup = "dm:alice-bob";

CoreResult<std::optional<CoreEvent::Message>> deliver(Peer& to, proto::MlsMessage m) {
  return run_op(messaging::process_inbound_message(to.state(), std::move(m)));
}

std::vector<WireMessage> stored(Peer& p) { return run_op(p.state().store->list_messages(kGroup, 0)).value(); }

/// Alice's group with Bob in it, Bob having joined from the Welcome as an inbound message, each knowing
/// the other's device from its attestation, and each having acknowledged the other, so that sending is
/// open both ways.
struct TwoDevices {
  Peer alice{"a-dev", "alice"};
  Peer bob{"b-dev", "bob"};

  TwoDevices() {
    EXPECT_TRUE(alice.engine().create_group(text_bytes(kGroup)));
    const proto::PublishKeyPackagesRequest from_bob = bob.published();
    alice.link().on_send({frame_of(proto::CommitAccepted{kGroup, 1}, "a-dev", 1)});
    auto added = run_op(api::device::add_device_to_group(alice.state(), kGroup, "b-dev", from_bob.key_packages.at(0),
                                                         from_bob.attestation, api::device::peer_owner("bob")));
    EXPECT_TRUE(added) << core_error_text(added.error());
    auto welcome = deliver(bob, alice.relayed("alice", 10));
    EXPECT_TRUE(welcome);
    EXPECT_EQ(run_op(bob.state().store->list_conversations()).value(), std::vector<std::string>{kGroup});

    // The server answers Bob's request for the group's attestations with Alice's.
    auto att = alice.engine().sign_attestation(text_bytes("alice"), text_bytes("a-dev"));
    EXPECT_TRUE(att);
    const auto apply = [](CoreState& s, proto::ConversationAttestations push) -> boost::asio::awaitable<bool> {
      co_await apply_conversation_attestations(s, std::move(push));
      co_return true;
    };
    run_op(apply(bob.state(),
                 proto::ConversationAttestations{kGroup, {proto::MemberAttestation{"a-dev", "alice", *att, false}}}));
    // Each knows its own device as its own.
    for (Peer* p : {&alice, &bob}) {
      const std::string device = *p->state().device_id.get();
      auto own = p->engine().sign_attestation(text_bytes(p->state().self_user_id.get()), text_bytes(device));
      EXPECT_TRUE(own && run_op(api::trust_api::check_identity_change(p->state(), device, *own)));
    }
    EXPECT_TRUE(run_op(api::trust_api::acknowledge_send(alice.state(), kGroup)));
    EXPECT_TRUE(run_op(api::trust_api::acknowledge_send(bob.state(), kGroup)));
  }
};

TEST(TwoDeviceMessaging, MessageAndItsReactionEditAndDeletionArriveAsTheAuthenticatedSender) {
  TwoDevices d;
  auto sent = run_op(messaging::send_message(d.alice.state(), kGroup, "hello bob"));
  ASSERT_TRUE(sent) << core_error_text(sent.error());
  auto got = deliver(d.bob, d.alice.relayed("alice", 1000));
  ASSERT_TRUE(got && *got) << (got ? "no event" : core_error_text(got.error()));
  EXPECT_EQ((*got)->conversation, kGroup);
  EXPECT_EQ((*got)->message.id, *sent);
  EXPECT_EQ((*got)->message.body, "hello bob");
  EXPECT_EQ((*got)->message.sender, "a-dev");
  EXPECT_EQ((*got)->message.sender_user, "alice");
  EXPECT_EQ((*got)->message.sent_at, 1000);
  EXPECT_FALSE((*got)->undecryptable);
  ASSERT_EQ(stored(d.bob).size(), 1u);
  EXPECT_EQ(stored(d.bob)[0], (*got)->message);

  // Bob answers, edits and deletes his answer, and reacts to Alice's message; Alice receives each.
  auto answer = run_op(messaging::send_message(d.bob.state(), kGroup, "hi alice"));
  ASSERT_TRUE(answer);
  auto a1 = deliver(d.alice, d.bob.relayed("bob", 1001));
  ASSERT_TRUE(a1 && *a1);
  EXPECT_EQ((*a1)->message.sender_user, "bob");
  EXPECT_EQ((*a1)->message.body, "hi alice");

  ASSERT_TRUE(run_op(messaging::react(d.bob.state(), kGroup, *sent, "👍", false)));
  auto a2 = deliver(d.alice, d.bob.relayed("bob", 1002));
  ASSERT_TRUE(a2 && *a2);
  EXPECT_EQ((*a2)->message.react_target, *sent);
  EXPECT_EQ((*a2)->message.body, "👍");

  ASSERT_TRUE(run_op(messaging::edit_message(d.bob.state(), kGroup, *answer, "hi, alice")));
  auto a3 = deliver(d.alice, d.bob.relayed("bob", 1003));
  ASSERT_TRUE(a3 && *a3);
  EXPECT_EQ((*a3)->message.edit_target, *answer);
  EXPECT_EQ((*a3)->message.body, "hi, alice");

  ASSERT_TRUE(run_op(messaging::delete_message(d.bob.state(), kGroup, *answer)));
  auto a4 = deliver(d.alice, d.bob.relayed("bob", 1004));
  ASSERT_TRUE(a4 && *a4);
  EXPECT_EQ((*a4)->message.delete_target, *answer);
  EXPECT_EQ((*a4)->message.sender, "b-dev");

  // Alice holds her own message and the four of Bob's; Bob his four and Alice's one.
  EXPECT_EQ(stored(d.alice).size(), 5u);
  EXPECT_EQ(stored(d.bob).size(), 5u);
  EXPECT_EQ(core_metrics(d.alice.state()), (CoreMetrics{4, 0, 0, 0}));
}

TEST(TwoDeviceMessaging, ReplayForgedSenderAndOutsiderAreRefused) {
  TwoDevices d;
  ASSERT_TRUE(run_op(messaging::send_message(d.alice.state(), kGroup, "once")));
  const proto::MlsMessage first = d.alice.relayed("alice", 1000);
  ASSERT_TRUE(*deliver(d.bob, first));

  // The same message again: MLS has consumed its key; a placeholder is raised and nothing stored.
  auto replay = deliver(d.bob, first);
  ASSERT_TRUE(replay && *replay);
  EXPECT_TRUE((*replay)->undecryptable);
  EXPECT_EQ(stored(d.bob).size(), 1u);

  // An envelope naming another device than the one MLS authenticated: dropped.
  ASSERT_TRUE(run_op(messaging::send_message(d.alice.state(), kGroup, "forged")));
  proto::MlsMessage forged = d.alice.relayed("alice", 1001);
  forged.sender_device = "c-dev";
  auto refused = deliver(d.bob, forged);
  ASSERT_TRUE(refused);
  EXPECT_FALSE(*refused);
  // An envelope naming another user than the attested owner: dropped too.
  ASSERT_TRUE(run_op(messaging::send_message(d.alice.state(), kGroup, "as carol")));
  auto as_carol = deliver(d.bob, d.alice.relayed("carol", 1002));
  ASSERT_TRUE(as_carol);
  EXPECT_FALSE(*as_carol);

  // A device outside the group, with a group of the same id of its own.
  Peer mallory("m-dev", "mallory");
  ASSERT_TRUE(mallory.engine().create_group(text_bytes(kGroup)));
  mallory.state().self_group_id.set(kGroup);  // no gate on her side
  ASSERT_TRUE(run_op(messaging::send_message(mallory.state(), kGroup, "let me in")));
  auto outsider = deliver(d.bob, mallory.relayed("mallory", 1003));
  ASSERT_TRUE(outsider && *outsider);
  EXPECT_TRUE((*outsider)->undecryptable);

  EXPECT_EQ(stored(d.bob).size(), 1u);
  EXPECT_EQ(stored(d.bob)[0].body, "once");
  EXPECT_EQ(core_metrics(d.bob.state()), (CoreMetrics{3, 2, 0, 2}));
}

}  // namespace
}  // namespace velnor::native
