// Direct messages and group DMs with real engines on real profile databases, through the protocol test
// server: alice opens a DM with bob and writes; bob receives the conversation and reads her message, and
// finds the same DM when he opens it himself. A group DM of three where each reads the others' messages.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/api/direct_messages.h"
#include "testing/server/tests/real_user.h"

namespace velnor::test_server {
namespace {

namespace conversations = api::conversations;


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
