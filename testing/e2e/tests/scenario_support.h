#pragma once
// What the scenarios share: a server, clients made against it, and the few steps most scenarios start with.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "testing/e2e/e2e_client.h"
#include "testing/e2e/e2e_clock.h"
#include "testing/e2e/e2e_server.h"

namespace velnor::e2e::testing {

class Scenario : public ::testing::Test {
 protected:
  Scenario() = default;
  /// A scenario whose server takes these options (its organisation's administrators, its limits).
  explicit Scenario(test_server::RouterOptions options) : server(std::move(options), clock) {}

  /// A new client of the server; it lives until the test ends.
  E2eClient& client() {
    return *clients_.emplace_back(std::make_unique<E2eClient>(server.url(), InboundNotify(), clock));
  }

  /// A client registered as the first device of `user`.
  E2eClient& first_device(const std::string& user) {
    E2eClient& c = client();
    c.register_as(user, "desk");
    return c;
  }

  /// A later device of `user` registered and approved by `approver`, an approved device of that user.
  E2eClient& approved_device(E2eClient& approver, const std::string& user, const std::string& name = "laptop") {
    E2eClient& later = client();
    const std::string id = later.register_as(user, name);
    auto asked = approver.wait_for<CoreEvent::Approval>([&](const auto& a) { return a.device_id == id; });
    EXPECT_TRUE(asked) << "no approval request reached the approver";
    if (!asked) return later;
    auto approved = approver.call<commands::ApproveDevice>(asked->request_id);
    EXPECT_TRUE(approved) << approved.error();
    EXPECT_TRUE(later.wait_for<CoreEvent::Approved>()) << "the new device never learnt it was approved";
    return later;
  }

  /// The id of the group of `c`'s own devices, empty when it has none.
  static std::string self_group_of(E2eClient& c) {
    auto order = c.call<commands::ListConversationOrder>();
    EXPECT_TRUE(order) << order.error();
    if (order) {
      for (const auto& conv : *order) {
        if (conv.starts_with("self:")) return conv;
      }
    }
    return {};
  }

  static std::string send(E2eClient& from, const std::string& conv, const std::string& body) {
    auto id = from.call<commands::SendMessage>(conv, body);
    EXPECT_TRUE(id) << id.error();
    return id ? *id : std::string();
  }

  /// Opens the send gate of `conv` as the user does before writing to people new to them: once the
  /// members' attestations have come, their keys are acknowledged. Whether the gate came open.
  static bool ready_to_send(E2eClient& c, const std::string& conv) {
    std::string why;
    const bool open = c.open_send_gate(conv, &why);
    if (!open) ADD_FAILURE() << "the send gate of " << conv << " on " << c.device_id() << " stayed closed: " << why;
    return open;
  }

  /// Whether `conv` is among `c`'s conversations.
  static bool knows(E2eClient& c, const std::string& conv) {
    auto order = c.call<commands::ListConversationOrder>();
    return order && std::find(order->begin(), order->end(), conv) != order->end();
  }

  /// The ids of the stored messages of `conv`, oldest first.
  static std::vector<std::string> stored_ids(E2eClient& c, const std::string& conv) {
    auto stored = c.call<commands::ListMessages>(conv);
    EXPECT_TRUE(stored) << stored.error();
    std::vector<std::string> ids;
    if (stored) {
      for (const auto& m : *stored) ids.push_back(m.id);
    }
    return ids;
  }

  /// The member devices of the group of `conv` as `c` holds it, sorted.
  static std::vector<std::string> member_devices(E2eClient& c, const std::string& conv) {
    auto members = c.call<commands::MembersOf>(conv);
    std::vector<std::string> ids;
    if (members) {
      for (const auto& m : *members) ids.push_back(m.device_id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  /// Waits until `to` has seen a message of `conv` with id `id`.
  static std::optional<WireMessage> receive(E2eClient& to, const std::string& conv, const std::string& id) {
    auto got = to.wait_for<CoreEvent::Message>(
        [&](const CoreEvent::Message& m) { return m.conversation == conv && m.message.id == id; });
    if (!got) return std::nullopt;
    return got->message;
  }

  /// The time of the server and of every client; advance() moves it on for all of them.
  std::shared_ptr<ScenarioClock> clock = std::make_shared<ScenarioClock>();
  E2eServer server{clock};

 private:
  std::vector<std::unique_ptr<E2eClient>> clients_;
};

}  // namespace velnor::e2e::testing
