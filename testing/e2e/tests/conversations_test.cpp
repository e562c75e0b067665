// Conversations between whole clients: a DM in which bob answers alice's message with a reaction, a
// message of his own, its edit and its deletion, each seen by alice as he sent it; a group DM of three
// that goes on without the member who left, who reads nothing of it from then on.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "testing/e2e/tests/scenario_support.h"

namespace velnor::e2e::testing {
namespace {

using ConversationsScenario = Scenario;
using Strings = std::vector<std::string>;

const std::string kWorkspace = "ws:team";

TEST_F(ConversationsScenario, BobReactsEditsAndDeletesInADmAndAliceSeesEach) {
  E2eClient& alice = first_device("alice");
  E2eClient& bob = first_device("bob");
  auto dm = alice.call<commands::OpenDm>("bob", kWorkspace);
  ASSERT_TRUE(dm) << dm.error();
  ASSERT_TRUE(ready_to_send(alice, *dm));
  const std::string hello = send(alice, *dm, "hello bob");
  auto got = receive(bob, *dm, hello);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->body, "hello bob");
  EXPECT_EQ(got->sender, alice.device_id());
  EXPECT_EQ(got->sender_user, "alice");
  EXPECT_TRUE(knows(bob, *dm));
  // Bob opening a DM with alice finds this one.
  auto again = bob.call<commands::OpenDm>("alice", kWorkspace);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, *dm);

  ASSERT_TRUE(ready_to_send(bob, *dm));
  const auto react = bob.call<commands::React>(*dm, hello, "👍", false);
  ASSERT_TRUE(react) << react.error();
  const std::string reply = send(bob, *dm, "hi alice");
  const auto edit = bob.call<commands::EditMessage>(*dm, reply, "hi alice!");
  ASSERT_TRUE(edit) << edit.error();
  const auto erase = bob.call<commands::DeleteMessage>(*dm, reply);
  ASSERT_TRUE(erase) << erase.error();

  struct Seen {
    std::string id;
    std::string body;
    std::optional<std::string> react_target, edit_target, delete_target;
  };
  const std::vector<Seen> expected = {
      {*react, "👍", hello, std::nullopt, std::nullopt},
      {reply, "hi alice", std::nullopt, std::nullopt, std::nullopt},
      {*edit, "hi alice!", std::nullopt, reply, std::nullopt},
      {*erase, "", std::nullopt, std::nullopt, reply},
  };
  for (const Seen& e : expected) {
    auto m = receive(alice, *dm, e.id);
    ASSERT_TRUE(m) << "alice never saw " << e.body;
    EXPECT_EQ(m->body, e.body);
    EXPECT_EQ(m->react_target, e.react_target) << e.body;
    EXPECT_FALSE(m->react_remove) << e.body;
    EXPECT_EQ(m->edit_target, e.edit_target) << e.body;
    EXPECT_EQ(m->delete_target, e.delete_target) << e.body;
    EXPECT_EQ(m->sender, bob.device_id()) << e.body;
    EXPECT_EQ(m->sender_user, "bob") << e.body;
  }
  // Both keep the same history, once each, in the same order.
  const Strings history = {hello, *react, reply, *edit, *erase};
  alice.drain();
  EXPECT_EQ(stored_ids(alice, *dm), history);
  EXPECT_EQ(stored_ids(bob, *dm), history);
}

TEST_F(ConversationsScenario, AGroupDmGoesOnWithoutTheMemberWhoLeftWhoReadsNothingMore) {
  E2eClient& alice = first_device("alice");
  E2eClient& bob = first_device("bob");
  E2eClient& carol = first_device("carol");
  const std::vector<E2eClient*> everyone = {&alice, &bob, &carol};
  auto gdm = alice.call<commands::OpenGroupDm>(Strings{"bob", "carol"}, kWorkspace);
  ASSERT_TRUE(gdm) << gdm.error();
  EXPECT_TRUE(gdm->starts_with("gdm:"));

  // Each writes once and the two others read it.
  for (E2eClient* from : everyone) {
    ASSERT_TRUE(ready_to_send(*from, *gdm)) << from->device_id();
    const std::string id = send(*from, *gdm, "from " + from->device_id());
    for (E2eClient* to : everyone) {
      if (to == from) continue;
      ASSERT_TRUE(receive(*to, *gdm, id)) << to->device_id() << " missed " << from->device_id();
    }
  }

  auto left = carol.call<commands::LeaveChannel>(*gdm);
  ASSERT_TRUE(left) << left.error();
  EXPECT_FALSE(knows(carol, *gdm));
  EXPECT_TRUE(stored_ids(carol, *gdm).empty());
  // A remaining member commits carol's removal of her device; both then hold the group without it.
  Strings rest = {alice.device_id(), bob.device_id()};
  std::sort(rest.begin(), rest.end());
  for (E2eClient* c : {&alice, &bob}) {
    EXPECT_TRUE(c->settle([&] { return member_devices(*c, *gdm) == rest; })) << c->device_id();
  }
  const std::size_t carol_saw = carol.messages_in(*gdm).size();

  // The rest go on.
  ASSERT_TRUE(ready_to_send(alice, *gdm));
  const std::string without = send(alice, *gdm, "without carol");
  ASSERT_TRUE(receive(bob, *gdm, without));
  ASSERT_TRUE(ready_to_send(bob, *gdm));
  const std::string answer = send(bob, *gdm, "just us");
  ASSERT_TRUE(receive(alice, *gdm, answer));
  for (E2eClient* c : {&alice, &bob}) EXPECT_EQ(stored_ids(*c, *gdm).size(), 5u) << c->device_id();

  // Carol gets nothing of it, not even what she could not decrypt.
  carol.drain();
  EXPECT_EQ(carol.messages_in(*gdm).size(), carol_saw);
  EXPECT_TRUE(stored_ids(carol, *gdm).empty());
  EXPECT_FALSE(knows(carol, *gdm));
}

}  // namespace
}  // namespace velnor::e2e::testing
