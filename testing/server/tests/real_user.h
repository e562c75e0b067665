#pragma once
// A user of the tests over real engines: a registered first device (real_device.h) and what the user does
// with it: write to a conversation as the interface does, read a conversation's stored messages, ask
// whether the device knows a conversation, and start the program again.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/api/message_history.h"
#include "core/api/messaging.h"
#include "core/api/registration.h"
#include "core/api/resume.h"
#include "core/api/trust.h"
#include "testing/server/tests/real_device.h"

namespace velnor::test_server {

/// The workspace the tests over real users share.
inline const std::string kWorkspace = "ws:team";

using Strings = std::vector<std::string>;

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
    auto sent = device.run(api::messaging::send_message(device.state(), conv, text));
    EXPECT_TRUE(sent) << err(sent.error());
    return sent ? *sent : std::string();
  }

  /// The stored messages of `conv` as "user: body", oldest first.
  Strings read(const std::string& conv) {
    auto listed = device.run(api::messaging::messages(device.state(), conv));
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

/// The program ends and starts again on the same profile.
inline void restart(User& user) {
  user.device.close();
  user.device.open(true);
  auto resumed = user.device.run(api::device::resume(user.device.state()));
  ASSERT_TRUE(resumed) << err(resumed.error());
}

inline Strings sorted(Strings v) {
  std::sort(v.begin(), v.end());
  return v;
}

}  // namespace velnor::test_server
