/*
 * Checks the state record without running a protocol: its starting values, the replacement of
 * client info, flags that are cleared when taken, and the queue of trust changes. Reads of a fresh
 * record must stay free of calls to the store, engine and transport.
 */
#include "core/state/core_state.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "core/api/local_state.h"
#include "core/trust_change.h"
#include "testing/core/core_fixture.h"

namespace velnor {
namespace {

TEST(CoreStateRecord, FreshRecordAnswersTheStartingValuesWithoutTouchingItsHandles) {
  testing::CoreFixture fx;
  const CoreState& s = *fx.state;
  EXPECT_EQ(core_device_id(s), std::nullopt);
  EXPECT_TRUE(core_is_approved(s));
  EXPECT_FALSE(core_is_first_device(s));
  EXPECT_EQ(core_posture(s), "default");
  EXPECT_EQ(core_self_role(s), "member");
  EXPECT_EQ(core_metrics(s), (CoreMetrics{0, 0, 0, 0}));
  EXPECT_EQ(core_self_user_id(s), "");
  EXPECT_EQ(core_local_snapshot_49(s), std::nullopt);
  EXPECT_EQ(s.user_settings.get(), default_user_settings());
  EXPECT_EQ(s.trust_doc.get(), TrustDoc{});
  EXPECT_TRUE(s.client_info.get() == ClientInfo{});

  // Checked after all the reads above, so a getter that went to a handle for its answer would
  // leave a call here.
  EXPECT_TRUE(fx.store->calls.empty());
  EXPECT_TRUE(fx.engine->calls.empty());
  EXPECT_TRUE(fx.transport->calls().empty());
}

TEST(CoreStateRecord, SecondClientInfoReplacesTheFirst) {
  testing::CoreFixture fx;
  set_client_info(*fx.state, "first", "web");
  set_client_info(*fx.state, "velnor-desktop", "desktop");
  EXPECT_TRUE(fx.state->client_info.get() == (ClientInfo{"velnor-desktop", "desktop"}));
}

// take_flag clears what it reads. Two stores before the first take collapse into one report, so
// the second take answers false.
TEST(CoreStateRecord, FlagsAreReportedOnceHoweverOftenSet) {
  testing::CoreFixture fx;
  fx.state->trustdoc_event_pending.store(true);
  fx.state->trustdoc_event_pending.store(true);
  EXPECT_TRUE(take_flag(fx.state->trustdoc_event_pending));
  EXPECT_FALSE(take_flag(fx.state->trustdoc_event_pending));
}

TEST(TrustChangeRecords, QueuedInOrderWithTheRecordingTime) {
  testing::CoreFixture fx;
  // This time and the one after the two calls bracket the recording, as the exact moment cannot be
  // known.
  const auto before = static_cast<std::int64_t>(now_ms());
  record_trust_change(*fx.state, "", "", "", "trust_changed");
  record_trust_change(*fx.state, "gdm:1", "u-2", "dev-9", "device_added");
  const auto after = static_cast<std::int64_t>(now_ms());

  auto first = fx.state->trust_change_queue.pop();
  auto second = fx.state->trust_change_queue.pop();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->action, "trust_changed");
  // The joined text is empty only if all three fields are, so empty arguments are queued as they
  // are.
  EXPECT_EQ(first->conversation + first->user + first->device, "");
  EXPECT_GE(first->at_ms, before);
  EXPECT_LE(first->at_ms, after);
  // The record's own time is used on the expected side, so this compares the four texts alone.
  EXPECT_EQ(*second, (TrustChange{"gdm:1", "u-2", "dev-9", "device_added", second->at_ms}));
  EXPECT_FALSE(fx.state->trust_change_queue.pop());
}

}  // namespace
}  // namespace velnor
