// A connection that drops mid-conversation and comes back: what was sent meanwhile arrives, and nothing
// that had arrived is applied a second time, across a reconnect and across a restart of the program.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "testing/e2e/tests/scenario_support.h"

namespace velnor::e2e::testing {
namespace {

using ConnectionScenario = Scenario;

std::map<std::string, int> count_by_id(const std::vector<WireMessage>& messages) {
  std::map<std::string, int> n;
  for (const auto& m : messages) ++n[m.id];
  return n;
}

TEST_F(ConnectionScenario, NothingLostAndNothingTwiceAcrossADropAndARestart) {
  E2eClient& desk = first_device("alice");
  E2eClient& laptop = approved_device(desk, "alice");
  const std::string conv = self_group_of(desk);
  ASSERT_FALSE(conv.empty());

  std::vector<std::string> ids;
  ids.push_back(send(desk, conv, "one"));
  ASSERT_TRUE(receive(laptop, conv, ids.back()));

  // The server goes away: both see the connection closed.
  server.drop();
  for (E2eClient* c : {&desk, &laptop}) {
    bool closed = false;
    for (int i = 0; i < 3000 && !closed; ++i) {
      closed = c->call<commands::ConnectionClosed>().value_or(false);
      if (!closed) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(closed);
  }
  // A send without a connection fails and leaves nothing behind.
  EXPECT_FALSE(desk.call<commands::SendMessage>(conv, "into the void"));

  // The desk comes back first and goes on; the laptop is still away.
  server.bring_back();
  ASSERT_TRUE(desk.reconnect());
  ids.push_back(send(desk, conv, "two"));
  ids.push_back(send(desk, conv, "three"));

  ASSERT_TRUE(laptop.reconnect());
  ASSERT_TRUE(receive(laptop, conv, ids[2]));
  laptop.drain();

  // The laptop restarts; the server must not hand it what it already took.
  laptop.restart();
  ASSERT_TRUE(laptop.call<commands::Resume>());
  ids.push_back(send(desk, conv, "four"));
  ASSERT_TRUE(receive(laptop, conv, ids[3]));
  laptop.drain();

  const auto seen = count_by_id(laptop.messages_in(conv));
  for (const auto& id : ids) EXPECT_EQ(seen.count(id) ? seen.at(id) : 0, 1) << "message " << id;
  EXPECT_EQ(seen.size(), ids.size());
  // The stored history holds each once, in order.
  auto stored = laptop.call<commands::ListMessages>(conv);
  ASSERT_TRUE(stored) << stored.error();
  std::vector<std::string> stored_ids;
  for (const auto& m : *stored) stored_ids.push_back(m.id);
  EXPECT_EQ(stored_ids, ids);
}

}  // namespace
}  // namespace velnor::e2e::testing
