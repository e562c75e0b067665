// Direct messages and group DMs with real engines on real profile databases, through the protocol test
// server: alice opens a DM with bob and writes; bob receives the conversation and reads her message, and
// finds the same DM when he opens it himself. A group DM of three where each reads the others' messages.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/api/direct_messages.h"
#include "core/api/message_history.h"
#include "core/api/messaging.h"
#include "core/api/registration.h"
#include "core/api/trust.h"
#include "testing/server/tests/real_device.h"

namespace velnor::test_server {
namespace {

namespace conversations = api::conversations;
namespace messaging = api::messaging;
using Strings = std::vector<std::string>;

const std::string kWorkspace = "ws:team";

/// A registered first device of `user`.
struct User {
  Device device;
  std::string device_id;

  User(Router& router, const std::string& user) : device(router) {
    auto id = device.run(api::device::register_device(device.state(), user, "desk"));
    EXPECT_TRUE(id) << err(id.error());
    if (id) device_id = *id;
  }

  /// Sends `text` to `conv`; gives the message id (empty when it failed). As the user does before writing
  /// to people new to them: the members' attestations are asked for and applied, then their keys
  /// acknowledged.
  std::string say(const std::string& conv, const std::string& text) {
    auto gate = device.run(api::trust_api::send_gate(device.state(), conv));
    EXPECT_TRUE(gate) << err(gate.error());
    device.poll();
    auto acknowledged = device.run(api::trust_api::acknowledge_send(device.state(), conv));
    EXPECT_TRUE(acknowledged) << err(acknowledged.error());
    auto sent = device.run(messaging::send_message(device.state(), conv, text));
    EXPECT_TRUE(sent) << err(sent.error());
    return sent ? *sent : std::string();
  }

  /// The stored messages of `conv` as "user: body", oldest first.
  Strings read(const std::string& conv) {
    auto listed = device.run(messaging::messages(device.state(), conv));
    EXPECT_TRUE(listed) << err(listed.error());
    Strings out;
    if (listed) {
      for (const WireMessage& m : *listed) out.push_back(m.sender_user + ": " + m.body);
    }
    return out;
  }

  bool knows(const std::string& conv) {
    auto order = device.run(device.state().store->list_conversations());
    return order && std::find(order->begin(), order->end(), conv) != order->end();
  }
};

Strings sorted(Strings v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST(DirectMessages, AliceWritesToBobInANewDm) {
  Router router;
  User alice(router, "alice");
  User bob(router, "bob");

  auto dm = alice.device.run(conversations::open_dm(alice.device.state(), "bob", kWorkspace));
  ASSERT_TRUE(dm) << err(dm.error());
  EXPECT_TRUE(dm->starts_with("dm:"));
  EXPECT_EQ(sorted(alice.device.members(*dm)), sorted({alice.device_id, bob.device_id}));
  ASSERT_FALSE(alice.say(*dm, "hello bob").empty());

  bob.device.poll();
  EXPECT_TRUE(bob.knows(*dm));
  EXPECT_EQ(bob.read(*dm), Strings{"alice: hello bob"});

  // Each finds the same DM again rather than making a second one.
  auto again = alice.device.run(conversations::open_dm(alice.device.state(), "bob", kWorkspace));
  ASSERT_TRUE(again) << err(again.error());
  EXPECT_EQ(*again, *dm);
  auto from_bob = bob.device.run(conversations::open_dm(bob.device.state(), "alice", kWorkspace));
  ASSERT_TRUE(from_bob) << err(from_bob.error());
  EXPECT_EQ(*from_bob, *dm);

  ASSERT_FALSE(bob.say(*dm, "hi alice").empty());
  alice.device.poll();
  EXPECT_EQ(alice.read(*dm), (Strings{"alice: hello bob", "bob: hi alice"}));
}

TEST(DirectMessages, AGroupDmOfThreeWhereEachReadsTheOthers) {
  Router router;
  User alice(router, "alice");
  User bob(router, "bob");
  User carol(router, "carol");

  auto gdm = alice.device.run(conversations::open_group_dm(alice.device.state(), {"carol", "bob"}, kWorkspace));
  ASSERT_TRUE(gdm) << err(gdm.error());
  EXPECT_TRUE(gdm->starts_with("gdm:"));
  EXPECT_EQ(sorted(alice.device.members(*gdm)), sorted({alice.device_id, bob.device_id, carol.device_id}));

  std::vector<User*> everyone = {&alice, &bob, &carol};
  for (User* u : everyone) {
    u->device.poll();
    ASSERT_TRUE(u->knows(*gdm));
  }
  ASSERT_FALSE(alice.say(*gdm, "from alice").empty());
  for (User* u : everyone) u->device.poll();
  ASSERT_FALSE(bob.say(*gdm, "from bob").empty());
  for (User* u : everyone) u->device.poll();
  ASSERT_FALSE(carol.say(*gdm, "from carol").empty());
  for (User* u : everyone) u->device.poll();

  const Strings all = {"alice: from alice", "bob: from bob", "carol: from carol"};
  for (User* u : everyone) EXPECT_EQ(u->read(*gdm), all) << u->device_id;

  // The server knows the group DM now: asking again with the same members in any order finds it.
  auto again = bob.device.run(conversations::open_group_dm(bob.device.state(), {"alice", "carol"}, kWorkspace));
  ASSERT_TRUE(again) << err(again.error());
  EXPECT_EQ(*again, *gdm);
}

}  // namespace
}  // namespace velnor::test_server
