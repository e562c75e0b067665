// More devices of one user in a conversation: a second device of alice, approved by her first, joins her
// DM with bob and reads and writes in it from then on, and bob writes to it once it attests with the
// account's identity; a third recovers the account with the phrase, approves itself and restores the DM
// from the message backup.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/keys/recovery.h"
#include "testing/e2e/tests/scenario_support.h"

namespace velnor::e2e::testing {
namespace {

using DevicesScenario = Scenario;
using Strings = std::vector<std::string>;

/// The trust status of `user` in `c`'s trust listing of `conv`, empty when it has no row.
std::string status_of(E2eClient& c, const std::string& conv, const std::string& user) {
  auto rows = c.call<commands::ConversationTrust>(conv);
  if (rows) {
    for (const auto& row : *rows) {
      if (row.user_id == user) return row.status;
    }
  }
  return {};
}

Strings bodies(E2eClient& c, const std::string& conv) {
  auto stored = c.call<commands::ListMessages>(conv);
  EXPECT_TRUE(stored) << stored.error();
  Strings out;
  if (stored) {
    for (const auto& m : *stored) out.push_back(m.sender_user + ": " + m.body);
  }
  return out;
}

TEST_F(DevicesScenario, AnApprovedDeviceJoinsTheDmAndARecoveredOneRestoresItsBackup) {
  E2eClient& desk = first_device("alice");
  auto phrase = generate_recovery_phrase();
  ASSERT_TRUE(phrase);
  const std::string words(phrase->begin(), phrase->end());
  auto finished = desk.call<commands::Register>(words);
  ASSERT_TRUE(finished) << finished.error();
  E2eClient& bob = first_device("bob");
  auto dm = desk.call<commands::OpenDm>("bob", "ws:team");
  ASSERT_TRUE(dm) << dm.error();
  ASSERT_TRUE(ready_to_send(desk, *dm));
  ASSERT_TRUE(receive(bob, *dm, send(desk, *dm, "before the laptop")));

  // The laptop is approved by the desk, which brings it into the DM.
  E2eClient& laptop = approved_device(desk, "alice");
  Strings alices = {desk.device_id(), laptop.device_id()};
  std::sort(alices.begin(), alices.end());
  for (E2eClient* c : {&desk, &bob}) {
    EXPECT_TRUE(c->settle([&] {
      const Strings members = member_devices(*c, *dm);
      return members.size() == 3 && std::includes(members.begin(), members.end(), alices.begin(), alices.end());
    })) << c->device_id();
  }
  // Until the laptop has read the account identity that the desk handed it, it attests with a key of its
  // own: to bob, alice's devices disagree, and he may not write to them.
  EXPECT_TRUE(bob.settle([&] { return status_of(bob, *dm, "alice") == "conflict"; }));
  // Once it has taken the identity over, its new attestation ends the disagreement.
  const std::string account_fp = desk.call<commands::Fingerprint>().value();
  ASSERT_TRUE(laptop.settle(
      [&] { return knows(laptop, *dm) && laptop.call<commands::Fingerprint>().value() == account_fp; }));
  ASSERT_TRUE(ready_to_send(bob, *dm));
  const std::string from_bob = send(bob, *dm, "to alice");
  for (E2eClient* c : {&desk, &laptop}) {
    auto got = receive(*c, *dm, from_bob);
    ASSERT_TRUE(got) << c->device_id();
    EXPECT_EQ(got->sender_user, "bob");
  }

  // From now on each of alice's devices reads the other, and bob reads both.
  const std::string from_desk = send(desk, *dm, "to both");
  for (E2eClient* c : {&laptop, &bob}) {
    auto got = receive(*c, *dm, from_desk);
    ASSERT_TRUE(got) << c->device_id();
    EXPECT_EQ(got->sender, desk.device_id());
  }
  ASSERT_TRUE(ready_to_send(laptop, *dm));
  const std::string from_laptop = send(laptop, *dm, "from the laptop");
  for (E2eClient* c : {&bob, &desk}) {
    auto got = receive(*c, *dm, from_laptop);
    ASSERT_TRUE(got) << c->device_id();
    EXPECT_EQ(got->sender, laptop.device_id());
    EXPECT_EQ(got->sender_user, "alice");
  }
  const Strings history = {"alice: before the laptop", "bob: to alice", "alice: to both", "alice: from the laptop"};
  EXPECT_EQ(bodies(desk, *dm), history);
  EXPECT_EQ(bodies(bob, *dm), history);

  // The desk backs its messages up; a tablet with nobody to approve it recovers with the phrase.
  auto usage = desk.call<commands::BackupMessagesNow>();
  ASSERT_TRUE(usage) << usage.error();
  EXPECT_GE(usage->conversations, 1u);
  E2eClient& tablet = client();
  tablet.register_as("alice", "tablet");
  EXPECT_EQ(tablet.call<commands::IsApproved>().value(), false);
  EXPECT_FALSE(tablet.call<commands::RecoverApprove>(std::string("not the phrase")));
  EXPECT_EQ(tablet.call<commands::IsApproved>().value(), false);
  auto recovered = tablet.call<commands::RecoverApprove>(words);
  ASSERT_TRUE(recovered) << recovered.error();
  EXPECT_EQ(tablet.call<commands::IsApproved>().value(), true);
  EXPECT_EQ(tablet.call<commands::Fingerprint>().value(), desk.call<commands::Fingerprint>().value());
  EXPECT_EQ(bodies(tablet, *dm), history);

  // Restarted, it is still approved with the history it restored.
  tablet.restart();
  ASSERT_TRUE(tablet.call<commands::Resume>());
  EXPECT_EQ(tablet.call<commands::IsApproved>().value(), true);
  EXPECT_EQ(bodies(tablet, *dm), history);
}

}  // namespace
}  // namespace velnor::e2e::testing
