// Accounts and their devices between whole clients: registration of two users, and a later device of a
// user asking for approval and being approved by the first.

#include <gtest/gtest.h>

#include <algorithm>

#include "testing/e2e/tests/scenario_support.h"

namespace velnor::e2e::testing {
namespace {

using AccountsScenario = Scenario;

TEST_F(AccountsScenario, TwoUsersRegisterEachAsAnApprovedFirstDevice) {
  E2eClient& alice = first_device("alice");
  E2eClient& bob = first_device("bob");
  for (E2eClient* c : {&alice, &bob}) {
    EXPECT_EQ(c->call<commands::IsApproved>().value(), true);
    EXPECT_EQ(c->call<commands::IsFirstDevice>().value(), true);
    EXPECT_EQ(c->call<commands::DeviceId>().value(), std::optional<std::string>(c->device_id()));
    EXPECT_FALSE(self_group_of(*c).empty()) << "a first device founds the group of its own devices";
  }
  EXPECT_NE(alice.device_id(), bob.device_id());
  EXPECT_NE(alice.call<commands::Fingerprint>().value(), bob.call<commands::Fingerprint>().value());
  EXPECT_EQ(server.router().devices_of("alice"), std::vector<std::string>{alice.device_id()});
  EXPECT_EQ(server.router().devices_of("bob"), std::vector<std::string>{bob.device_id()});

  // A restart resumes the same device, still approved.
  alice.restart();
  EXPECT_EQ(alice.call<commands::Resume>().value(), std::optional<std::string>(alice.device_id()));
  EXPECT_EQ(alice.call<commands::IsApproved>().value(), true);
  EXPECT_EQ(server.router().devices_of("alice"), std::vector<std::string>{alice.device_id()});
}

TEST_F(AccountsScenario, ALaterDeviceAsksIsApprovedAndReadsTheOwnDevicesGroup) {
  E2eClient& desk = first_device("alice");
  const std::string self_group = self_group_of(desk);
  ASSERT_FALSE(self_group.empty());

  E2eClient& laptop = client();
  const std::string laptop_id = laptop.register_as("alice", "laptop");
  EXPECT_EQ(laptop.call<commands::IsApproved>().value(), false);
  EXPECT_EQ(laptop.call<commands::IsFirstDevice>().value(), false);
  const std::string laptop_fp = laptop.call<commands::Fingerprint>().value();

  // The request names the new device and the fingerprint it shows.
  auto asked = desk.wait_for<CoreEvent::Approval>();
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->device_id, laptop_id);
  EXPECT_EQ(asked->device_name, "laptop");
  EXPECT_EQ(asked->fingerprint, laptop_fp);
  ASSERT_TRUE(desk.call<commands::ApproveDevice>(asked->request_id));

  ASSERT_TRUE(laptop.wait_for<CoreEvent::Approved>());
  EXPECT_EQ(laptop.call<commands::IsApproved>().value(), true);
  // It adopts the group once its members' attestations prove them its own, and takes over the account's
  // identity handed over with its Welcome.
  EXPECT_TRUE(laptop.settle([&] { return self_group_of(laptop) == self_group; }));
  const std::string account_fp = desk.call<commands::Fingerprint>().value();
  EXPECT_TRUE(laptop.settle([&] { return laptop.call<commands::Fingerprint>().value() == account_fp; }));
  // It says whose word it took the identity on, for the user to compare the two devices' fingerprints.
  const auto& polled = laptop.events();
  EXPECT_TRUE(std::any_of(polled.begin(), polled.end(), [&](const CoreEvent& e) {
    const auto* t = e.get_if<CoreEvent::Trust>();
    return t != nullptr && t->action == "identity_adopted" && t->conversation == self_group &&
           t->user == "alice" && t->device == desk.device_id();
  }));

  // A message of one own device reaches the other, sent by the first device as MLS says.
  const std::string id = send(desk, self_group, "from the desk");
  auto got = receive(laptop, self_group, id);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->body, "from the desk");
  EXPECT_EQ(got->sender, desk.device_id());
  EXPECT_EQ(got->sender_user, "alice");
}

TEST_F(AccountsScenario, AnUnapprovedDeviceIsNotLetIntoTheOwnDevicesGroup) {
  E2eClient& desk = first_device("alice");
  const std::string self_group = self_group_of(desk);
  E2eClient& laptop = client();
  laptop.register_as("alice", "laptop");
  ASSERT_TRUE(desk.wait_for<CoreEvent::Approval>());
  // Nobody approves: the message of the desk does not reach the laptop.
  const std::string id = send(desk, self_group, "not for you");
  laptop.drain();
  EXPECT_TRUE(laptop.messages_in(self_group).empty());
  EXPECT_EQ(laptop.call<commands::IsApproved>().value(), false);
  EXPECT_TRUE(self_group_of(laptop).empty());
}

}  // namespace
}  // namespace velnor::e2e::testing
