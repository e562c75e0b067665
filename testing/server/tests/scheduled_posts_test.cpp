// The core's scheduled messages against the test server: posts held by the server are listed with the
// local rows, one is sent at once (cancelled there, then posted), one is cancelled, and the server
// publishes the last one, verbatim, when its clock reaches the send time.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/api/local_state.h"
#include "core/api/scheduled.h"
#include "core/state/core_state.h"
#include "testing/core/memory_store.h"
#include "testing/core/recording_mls_engine.h"
#include "testing/core/run_op.h"
#include "testing/server/tests/door_fixture.h"

namespace velnor::test_server::testing {
namespace {

namespace sched = api::scheduled;

TEST(ScheduledPosts, HeldPostsAreListedSentNowCancelledAndPublishedByTheServer) {
  auto door = make_door(DoorKind::in_process);
  auto alice = door->connect();
  auto bob = door->connect();
  register_as(*alice, "alice");
  register_as(*bob, "bob");
  alice->send(proto::CreateConversationRequest{.id = "open:town", .kind = "open", .members = {"bob"}});

  // Alice's core takes over her link; its clock is the server's.
  auto store = std::make_shared<velnor::testing::MemoryStore>();
  auto state = new_core_state(store, std::move(alice->transport), std::make_unique<velnor::testing::RecordingMlsEngine>());
  state->device_id.set(alice->device_id);
  state->self_user_id.set(std::string("alice"));
  state->self_group_id.set(std::string("ch:own"));  // a Secure conversation without a gate
  ManualClock& clock = door->clock();
  state->clock = [&clock] { return static_cast<std::uint64_t>(clock.now_ms()); };
  velnor::testing::run_op(core_set_scheduled_var(*state, "who", "everyone"));
  const std::int64_t t0 = clock.now_ms();

  std::vector<sched::ScheduledItem> listed, after;
  CoreResult<std::string> soon, late, local, sent;
  CoreResult<void> unknown;
  alice->drive([&]() -> boost::asio::awaitable<void> {
    soon = co_await sched::schedule_message(*state, "open:town", "hi {{who}}", t0 + 60'000, std::nullopt);
    late = co_await sched::schedule_message(*state, "open:town", "later", t0 + 120'000, std::string("msg:q"));
    local = co_await sched::schedule_message(*state, "ch:own", "note to self", t0 + 90'000, std::nullopt);
    auto list = co_await sched::list_scheduled(*state);
    if (list) listed = *list;
    sent = co_await sched::send_scheduled_now(*state, late.value_or(""));
    auto cancelled = co_await sched::cancel_scheduled(*state, "msg:nope");
    unknown = cancelled;
    auto again = co_await sched::list_scheduled(*state);
    if (again) after = *again;
  });
  ASSERT_TRUE(soon && late && local && sent);
  EXPECT_TRUE(soon->starts_with("msg:") && local->starts_with("sched:"));
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0], (sched::ScheduledItem{*soon, "open:town", "hi {{who}}", "", t0 + 60'000, t0, true, std::nullopt}));
  EXPECT_EQ(listed[1].id, *local);
  EXPECT_FALSE(listed[1].server_held);
  EXPECT_EQ(listed[2], (sched::ScheduledItem{*late, "open:town", "later", "msg:q", t0 + 120'000, t0, true, std::nullopt}));
  EXPECT_EQ(core_error_text(unknown.error()), "not_found");
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].id, *soon);
  EXPECT_EQ(after[1].id, *local);

  // Sent now: Bob gets it as an ordinary post of Alice's, with its reply.
  const auto now_post = expect_push<proto::OpenPost>(*bob);
  EXPECT_EQ(now_post.id, *sent);
  EXPECT_EQ(now_post.text, "later");
  EXPECT_EQ(now_post.reply_to, "msg:q");
  EXPECT_EQ(now_post.sender_user, "alice");

  // The server publishes the held post at its time, the placeholder as written.
  clock.advance(60'000);
  door->router().tick();
  const auto fired = expect_push<proto::OpenPost>(*bob);
  EXPECT_EQ(fired.id, *soon);
  EXPECT_EQ(fired.text, "hi {{who}}");
  EXPECT_EQ(fired.sent_at, t0 + 60'000);
  clock.advance(3'600'000);
  door->router().tick();
  expect_quiet(*bob);
  EXPECT_EQ(store->scheduled.size(), 1u);  // the local row waits for a flush of Alice's own
}

}  // namespace
}  // namespace velnor::test_server::testing
