// A device an organisation admin revokes, between whole clients: the server tells the device's
// conversations through their attestations, and from then on what the device sends reads as unverified
// wherever it shows, its rewrite of its own earlier message too.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/message_authorship.h"
#include "testing/e2e/tests/scenario_support.h"

namespace velnor::e2e::testing {
namespace {

test_server::RouterOptions administered_by(std::string admin) {
  test_server::RouterOptions options;
  options.org_admins = {std::move(admin)};
  return options;
}

class RevokedDeviceScenario : public Scenario {
 protected:
  RevokedDeviceScenario() : Scenario(administered_by("admin")) {}
};

/// The row of `messages` whose id is `id`.
std::optional<WireMessage> row_of(const std::vector<WireMessage>& messages, const std::string& id) {
  const auto it = std::find_if(messages.begin(), messages.end(), [&](const WireMessage& m) { return m.id == id; });
  if (it == messages.end()) return std::nullopt;
  return *it;
}

TEST_F(RevokedDeviceScenario, WhatARevokedDeviceSendsAndRewritesReadsAsUnverified) {
  E2eClient& admin = first_device("admin");
  E2eClient& alice = first_device("alice");
  E2eClient& bob = first_device("bob");
  auto dm = alice.call<commands::OpenDm>("bob", "ws:team");
  ASSERT_TRUE(dm) << dm.error();
  ASSERT_TRUE(ready_to_send(alice, *dm));
  ASSERT_TRUE(receive(bob, *dm, send(alice, *dm, "hello bob")));
  ASSERT_TRUE(ready_to_send(bob, *dm));
  const std::string code = send(bob, *dm, "the code is 1234");
  auto before = receive(alice, *dm, code);
  ASSERT_TRUE(before);
  EXPECT_FALSE(before->unverified) << "bob's attested device is vouched for";

  auto revoked = admin.call<commands::OrgDeviceAction>(bob.device_id(), std::string("revoke"));
  ASSERT_TRUE(revoked) << revoked.error();
  // The revocation reaches alice's stream before anything bob's device sends from now on.
  auto rewrite = bob.call<commands::EditMessage>(*dm, code, std::string("the code is 4711"));
  ASSERT_TRUE(rewrite) << rewrite.error();
  const std::string after = send(bob, *dm, "after the revocation");
  for (const std::string& id : {*rewrite, after}) {
    auto got = receive(alice, *dm, id);
    ASSERT_TRUE(got) << id;
    EXPECT_TRUE(got->unverified) << got->body;
    EXPECT_EQ(got->sender_user, "bob") << "shown with the user it was attested for";
  }

  // The rewritten row shows the edit's text and the edit's mark: in the window's pages, the search, and
  // the fold of the whole history that the MCP tools read.
  auto page = alice.call<commands::MessagePage>(*dm, std::uint64_t{0}, std::uint32_t{50});
  ASSERT_TRUE(page) << page.error();
  auto found = alice.call<commands::SearchStored>(std::vector<std::string>{*dm}, std::string("4711"), 10u);
  ASSERT_TRUE(found) << found.error();
  ASSERT_EQ(found->size(), 1u);
  auto listed = alice.call<commands::ListMessages>(*dm);
  ASSERT_TRUE(listed) << listed.error();
  const std::vector<WireMessage> folded = fold_timeline(*dm, std::move(*listed));
  for (const auto& [reader, row] : {std::pair{"page", row_of(page->messages, code)},
                                    std::pair{"search", std::optional(found->front().message)},
                                    std::pair{"whole history", row_of(folded, code)}}) {
    ASSERT_TRUE(row) << reader;
    EXPECT_EQ(row->body, "the code is 4711") << reader;
    EXPECT_TRUE(row->unverified) << reader << ": the row reads as vouched for";
  }
  const auto hello = std::find_if(page->messages.begin(), page->messages.end(),
                                  [](const WireMessage& m) { return m.body == "hello bob"; });
  ASSERT_NE(hello, page->messages.end());
  EXPECT_FALSE(hello->unverified) << "alice's own message keeps its mark";
}

}  // namespace
}  // namespace velnor::e2e::testing
