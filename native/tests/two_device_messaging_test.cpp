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
#include "native/tests/two_devices.h"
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
  return testing::deliver_message(to, std::move(m));
}

std::vector<WireMessage> stored(Peer& p) { return run_op(p.state().store->list_messages(kGroup, 0)).value(); }

using testing::TwoDevices;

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
