// Messages bound to a time, with the scenario's clock moved on rather than waited for (by margins of a
// minute and more, for the real time that passes between the steps on a busy machine): a scheduled message
// of alice's goes out to bob once its time has come, and not before; a disappearing message is gone on
// both sides once its time is over, while what was sent before the timer stays.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "testing/e2e/tests/scenario_support.h"

namespace velnor::e2e::testing {
namespace {

using Strings = std::vector<std::string>;

class TimedMessages : public Scenario {
 protected:
  /// Alice and bob, each the first device of their user, and the DM alice opened with bob.
  void SetUp() override {
    alice = &first_device("alice");
    bob = &first_device("bob");
    auto opened = alice->call<commands::OpenDm>("bob", "ws:team");
    ASSERT_TRUE(opened) << opened.error();
    dm = *opened;
    ASSERT_TRUE(ready_to_send(*alice, dm));
  }

  E2eClient* alice = nullptr;
  E2eClient* bob = nullptr;
  std::string dm;
};

TEST_F(TimedMessages, AScheduledMessageGoesOutAtItsTimeAndNotBefore) {
  const std::int64_t at = clock->now_ms() + 10 * 60'000;
  auto scheduled = alice->call<commands::ScheduleMessage>(dm, std::string("at noon"), at, std::nullopt);
  ASSERT_TRUE(scheduled) << scheduled.error();
  auto listed = alice->call<commands::ListScheduled>();
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].id, *scheduled);
  EXPECT_EQ((*listed)[0].send_at_ms, at);
  EXPECT_FALSE((*listed)[0].server_held);

  // Before its time the interface's flush sends nothing.
  clock->advance(std::chrono::minutes(9));
  auto early = alice->call<commands::FlushDueScheduled>();
  ASSERT_TRUE(early) << early.error();
  EXPECT_TRUE(early->empty());

  clock->advance(std::chrono::minutes(2));
  auto due = alice->call<commands::FlushDueScheduled>();
  ASSERT_TRUE(due) << due.error();
  EXPECT_EQ(*due, Strings{*scheduled});
  auto got = bob->wait_for<CoreEvent::Message>([&](const CoreEvent::Message& m) { return m.conversation == dm; });
  ASSERT_TRUE(got);
  EXPECT_EQ(got->message.body, "at noon");
  EXPECT_EQ(got->message.sender_user, "alice");
  EXPECT_GE(got->message.sent_at, at);
  EXPECT_TRUE(alice->call<commands::ListScheduled>().value().empty());
  // A later flush sends it no second time.
  EXPECT_TRUE(alice->call<commands::FlushDueScheduled>().value().empty());
  bob->drain();
  EXPECT_EQ(stored_ids(*bob, dm), Strings{got->message.id});
  EXPECT_EQ(stored_ids(*alice, dm), Strings{got->message.id});
}

TEST_F(TimedMessages, ADisappearingMessageIsGoneOnBothSidesAfterItsTime) {
  const std::string before = send(*alice, dm, "here to stay");
  auto timer = alice->call<commands::SetExpireTimer>(dm, std::int64_t{60'000});
  ASSERT_TRUE(timer) << timer.error();
  ASSERT_TRUE(receive(*bob, dm, *timer));
  EXPECT_EQ(bob->call<commands::GetExpireTimer>(dm).value(), 60'000);

  // Under the timer both sides' messages carry their end.
  const std::string fleeting = send(*alice, dm, "gone in a minute");
  auto got = receive(*bob, dm, fleeting);
  ASSERT_TRUE(got);
  ASSERT_TRUE(got->expire_at);
  EXPECT_EQ(*got->expire_at, got->sent_at + 60'000);
  ASSERT_TRUE(ready_to_send(*bob, dm));
  const std::string answer = send(*bob, dm, "me too");
  ASSERT_TRUE(receive(*alice, dm, answer));
  const Strings all = {before, *timer, fleeting, answer};
  EXPECT_EQ(stored_ids(*alice, dm), all);
  EXPECT_EQ(stored_ids(*bob, dm), all);

  clock->advance(std::chrono::seconds(20));
  EXPECT_EQ(stored_ids(*alice, dm), all);
  EXPECT_EQ(stored_ids(*bob, dm), all);

  // Past their end: the interface's purge names what went, and a listing sweeps them too.
  clock->advance(std::chrono::seconds(45));
  auto purged = alice->call<commands::PurgeExpired>();
  ASSERT_TRUE(purged) << purged.error();
  Strings gone;
  for (const auto& r : *purged) gone.push_back(r.conversation + " " + r.message_id);
  std::sort(gone.begin(), gone.end());
  Strings expected_gone = {dm + " " + fleeting, dm + " " + answer};
  std::sort(expected_gone.begin(), expected_gone.end());
  EXPECT_EQ(gone, expected_gone);
  const Strings kept = {before, *timer};
  EXPECT_EQ(stored_ids(*alice, dm), kept);
  EXPECT_EQ(stored_ids(*bob, dm), kept);
}

}  // namespace
}  // namespace velnor::e2e::testing
