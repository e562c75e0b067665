// Direct messages and group DMs with real engines on real profile databases, through the protocol test
// server: alice opens a DM with bob and writes; bob receives the conversation and reads her message, and
// finds the same DM when he opens it himself. A group DM of three where each reads the others' messages.
// The sender hears of a message's delivery and of the reader's cursor.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/api/direct_messages.h"
#include "core/api/read_state.h"
#include "core/api/workspace_profiles.h"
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

// The events of kind `E` among `events`.
template <class E>
std::vector<E> of_kind(const std::vector<CoreEvent>& events) {
  std::vector<E> out;
  for (const CoreEvent& e : events) {
    if (const E* found = e.get_if<E>()) out.push_back(*found);
  }
  return out;
}

TEST(DirectMessages, TheSenderHearsOfTheDeliveryAndTheReadingButNotOfHiddenReceipts) {
  Router router;
  User alice(router, "alice");
  User bob(router, "bob");
  auto dm = alice.device.run(conversations::open_dm(alice.device.state(), "bob", kWorkspace));
  ASSERT_TRUE(dm) << err(dm.error());
  bob.device.poll();
  const std::string id = alice.say(*dm, "did this reach you?");
  ASSERT_FALSE(id.empty());
  auto sent = of_kind<CoreEvent::Sent>(alice.device.poll());
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].message_id, id);

  // Bob's device takes the message in and acknowledges its stream: alice hears that bob has it.
  bob.device.poll();
  auto delivered = of_kind<CoreEvent::Delivered>(alice.device.poll());
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].message_id, id);
  EXPECT_EQ(delivered[0].user, "bob");

  // Bob reads up to it: alice hears of his cursor; bob hears nothing of his own.
  ASSERT_TRUE(bob.device.run(api::notifications::set_read_cursor(bob.device.state(), *dm, 1234)));
  auto read = of_kind<CoreEvent::ReadReceipt>(alice.device.poll());
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].conversation, *dm);
  EXPECT_EQ(read[0].user, "bob");
  EXPECT_EQ(read[0].last_read_ms, 1234);
  EXPECT_TRUE(of_kind<CoreEvent::ReadReceipt>(bob.device.poll()).empty());

  // Once bob hides his receipts, his cursor still moves, and alice hears nothing of it.
  ASSERT_TRUE(bob.device.run(api::workspace::set_profile(bob.device.state(), proto::UserProfile{.hide_read_receipts = true})));
  bob.device.poll();
  ASSERT_TRUE(bob.device.run(api::notifications::set_read_cursor(bob.device.state(), *dm, 5678)));
  EXPECT_TRUE(of_kind<CoreEvent::ReadReceipt>(alice.device.poll()).empty());
  auto cursors = bob.device.run(api::notifications::list_read_cursors(bob.device.state()));
  ASSERT_TRUE(cursors) << err(cursors.error());
  ASSERT_EQ(cursors->size(), 1u);
  EXPECT_EQ((*cursors)[0].last_read_ms, 5678);
}

}  // namespace
}  // namespace velnor::test_server
