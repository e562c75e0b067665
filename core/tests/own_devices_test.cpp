// The account's own devices against the scripted transport: removing another device from every secure
// conversation (offboarding), verification marks, and the members' trust marks.

#include "core/api/own_devices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/api/offboard.h"
#include "core/tests/lifecycle_fixture.h"
#include "core/tests/op_test_support.h"
#include "testing/core/run_op.h"

namespace velnor {
namespace {

using testing::frame_of;
using testing::LifecycleFixture;
using testing::run_op;
namespace device = api::device;
namespace conversations = api::conversations;
using Bytes = std::vector<std::uint8_t>;

using testing::err;

// Starts out registered as device d1, the one the self-removal test is refused for. Answers are
// scripted ahead and used up in the order of the sends, so a test must call lists before it queues
// the commit verdicts of the same removal.
struct OwnDevicesFixture : LifecycleFixture {
  OwnDevicesFixture() { registered(); }
  /// The account's device list the next request 37 is answered with.
  void lists(std::vector<std::string> ids) {
    proto::MyDeviceList list;
    for (auto& id : ids) list.devices.push_back(testing::listed_device(std::move(id), true));
    transport->on_send({frame_of(std::move(list), "control")});
  }
  void group(const std::string& id, std::vector<std::string> members, std::uint64_t epoch = 0) {
    // The order given here is the leaf order, and the lookup behind offboard searches these
    // members. The epoch is the one the next commit carries, so a group left at 0 is answered with
    // epoch 1.
    engine->identities[id] = std::move(members);
    engine->epochs[id] = epoch;
  }
};

TEST(Offboard, CommitsTheRemovalAndReportsTheVerdict) {
  OwnDevicesFixture fx;
  fx.group("ch:1", {"d1", "d2"}, 3);
  // The verdict names the epoch after the commit: the group stands at 3, the commit goes out with
  // 3, and acceptance as 4 moves the engine to 4.
  fx.transport->on_send({frame_of(proto::CommitAccepted{"ch:1", 4}, "control")});
  ASSERT_TRUE(run_op(conversations::offboard(*fx.state, "ch:1", "d2")));
  const auto* commit = fx.sent<proto::MlsMessage>(0);
  ASSERT_NE(commit, nullptr);
  EXPECT_EQ(commit->group_id, "ch:1");
  EXPECT_EQ(commit->epoch, 3u);
  EXPECT_EQ(commit->content_type, 2);
  EXPECT_EQ(commit->removed_devices, std::vector<std::string>{"d2"});
  EXPECT_TRUE(commit->added_devices.empty());
  EXPECT_EQ(fx.engine->epochs["ch:1"], 4u);

  // No verdict is scripted, because the lookup of d9 fails before a commit is made.
  EXPECT_EQ(err(run_op(conversations::offboard(*fx.state, "ch:1", "d9")).error()), "not found");
  fx.transport->on_send({frame_of(proto::CommitRejected{"ch:1", 4, "stale_epoch"}, "control")});
  // The group still names d2 after the accepted commit, so the lookup succeeds and this call gets
  // as far as the rejected verdict. A stale epoch is an error here, whereas try_offboard turns it
  // into false.
  EXPECT_EQ(err(run_op(conversations::offboard(*fx.state, "ch:1", "d2")).error()),
            "transport error: offboard commit rejected (concurrent commit)");
  // The failure is keyed by the engine call. Its error must come through as it is and not be taken
  // for an absent member.
  fx.engine->failures.emplace("find_member", CoreError::crypto("broken"));
  EXPECT_EQ(err(run_op(conversations::offboard(*fx.state, "ch:1", "d2")).error()), "crypto error: broken");
}

TEST(TryOffboard, ALostCommitIsCountedAndIsNoError) {
  OwnDevicesFixture fx;
  fx.group("ch:1", {"d1", "d2"});
  fx.transport->on_send({frame_of(proto::CommitRejected{"ch:1", 1, "stale_epoch"}, "control")});
  auto lost = run_op(conversations::try_offboard(*fx.state, "ch:1", "d2"));
  // The result has two layers: whether the call succeeded and, inside it, whether the device was
  // removed. A lost race is a success holding false, which lets remove_device go on to the next
  // conversation.
  ASSERT_TRUE(lost);
  EXPECT_FALSE(*lost);
  EXPECT_EQ(fx.state->commit_conflicts.load(), 1u);
  fx.transport->on_send({frame_of(proto::CommitAccepted{"ch:1", 1}, "control")});
  auto removed = run_op(conversations::try_offboard(*fx.state, "ch:1", "d2"));
  ASSERT_TRUE(removed);
  EXPECT_TRUE(*removed);
  EXPECT_EQ(err(run_op(conversations::try_offboard(*fx.state, "ch:1", "d9")).error()), "not found");
  // Still 1, so neither an accepted commit nor an unknown device counts as a conflict.
  EXPECT_EQ(fx.state->commit_conflicts.load(), 1u);
}

TEST(RemoveDevice, LeavesEverySecureConversationThenTellsTheServer) {
  OwnDevicesFixture fx;
  fx.store->conversations = {"dm:a", "ch:b", "open:x", "udm:y", "gdm:c", "dm:none"};
  // open:x and udm:y hold d2 in the engine too, so skipping them must follow from the kind of
  // conversation and not from missing membership. dm:none is the opposite case, a secure
  // conversation without d2.
  for (const char* g : {"dm:a", "ch:b", "open:x", "udm:y", "gdm:c"}) fx.group(g, {"d1", "d2"});
  fx.group("dm:none", {"d1"});
  fx.lists({"d1", "d2"});
  fx.transport->on_send({frame_of(proto::CommitAccepted{"dm:a", 1}, "control")});
  fx.transport->on_send({frame_of(proto::CommitRejected{"ch:b", 1, "stale_epoch"}, "control")});
  fx.transport->on_send({frame_of(proto::CommitAccepted{"gdm:c", 1}, "control")});
  auto removed = run_op(device::remove_device(*fx.state, "d2"));
  ASSERT_TRUE(removed) << err(removed.error());
  // Only accepted commits count: dm:a and gdm:c make 2, while the lost one in ch:b goes to the
  // conflict counter and does not stop the removal.
  EXPECT_EQ(*removed, 2u);
  EXPECT_EQ(fx.state->commit_conflicts.load(), 1u);
  // The list (37) comes first because it decides whether d2 may be removed at all, and request 18
  // comes last, after the three commits (6).
  EXPECT_EQ(fx.sent_tags(), (std::vector<std::uint32_t>{37, 6, 6, 6, 18}));
  EXPECT_EQ(fx.transport->sent_bytes().back(), (Bytes{0x92, 0x01, 0x04, 0x0a, 0x02, 'd', '2'}));

  // In no secure conversation: only the server is told.
  OwnDevicesFixture alone;
  alone.store->conversations = {"dm:none"};
  alone.group("dm:none", {"d1"});
  alone.lists({"d1", "d2"});
  auto none = run_op(device::remove_device(*alone.state, "d2"));
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, 0u);
  EXPECT_EQ(alone.sent_tags(), (std::vector<std::uint32_t>{37, 18}));
}

TEST(RemoveDevice, RefusalsAndAFailedCommitSendNothingToTheServer) {
  OwnDevicesFixture fx;
  fx.store->conversations = {"dm:a", "dm:b"};
  fx.group("dm:a", {"d1", "d2"});
  fx.group("dm:b", {"d1", "d2"});
  // Nothing is scripted: the own device id is compared before the list is requested or the store
  // is read.
  auto self = run_op(device::remove_device(*fx.state, "d1"));
  ASSERT_FALSE(self);
  EXPECT_EQ(err(self.error()), "this is the device you're using \u2014 remove it from one of your other devices");
  EXPECT_TRUE(fx.transport->sent_frames().empty());
  EXPECT_TRUE(fx.store->calls.empty());

  // A device the account's list does not name (another user's, say) is refused before any commit.
  fx.lists({"d1", "d3"});
  auto stranger = run_op(device::remove_device(*fx.state, "d2"));
  ASSERT_FALSE(stranger);
  EXPECT_EQ(err(stranger.error()), "not found");
  EXPECT_EQ(fx.sent_tags(), std::vector<std::uint32_t>{37});
  EXPECT_TRUE(fx.store->calls.empty());

  fx.lists({"d1", "d2"});
  // Unlike stale_epoch, this reason ends the whole removal. Going on would have the server drop
  // the device while it still sits in dm:a.
  fx.transport->on_send({frame_of(proto::CommitRejected{"dm:a", 1, "not_authorized"}, "control")});
  auto failed = run_op(device::remove_device(*fx.state, "d2"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(err(failed.error()), "you don't have permission to remove another member's device from this conversation");
  // The tags add up over the whole test: the first 37 belongs to the refused stranger, the second
  // 37 and the 6 to this attempt.
  EXPECT_EQ(fx.sent_tags(), (std::vector<std::uint32_t>{37, 37, 6}));  // dm:b untouched, no request 18

  fx.state->device_id.set(std::nullopt);
  EXPECT_EQ(run_op(device::remove_device(*fx.state, "d2")).error().kind, CoreError::Kind::Unauthorized);
  OwnDevicesFixture broken;
  broken.lists({"d1", "d2"});
  broken.store->failures.emplace("list_conversations", CoreError::storage("locked"));
  EXPECT_EQ(err(run_op(device::remove_device(*broken.state, "d2")).error()), "storage error: locked");
}

TEST(MarkVerified, TheLaterMarkReplacesTheEarlier) {
  OwnDevicesFixture fx;
  ASSERT_TRUE(run_op(device::mark_verified(*fx.state, "d2", "aaaa")));
  ASSERT_TRUE(run_op(device::mark_verified(*fx.state, "d2", "bbbb")));
  // Marks are keyed by the device alone, so one entry remains after two calls.
  EXPECT_EQ(fx.store->verified, (std::map<std::string, std::string>{{"d2", "bbbb"}}));
}

TEST(MembersOf, FingerprintsAndMarksInLeafOrder) {
  OwnDevicesFixture fx;
  fx.group("ch:1", {"d1", "d2", "d3", "d4", "d5"});
  // One-byte keys keep the expected fingerprints readable: the leaf key 0x11 shows as "11".
  fx.engine->leaf_keys = {{"d1", {0x11}}, {"d2", {0x22}}, {"d3", {0x33}}, {"d4", {0x44}}, {"d5", {0x55}}};
  fx.store->owners = {{"d2", testing::attested_row("d2", "u2", "f00d")},
                      {"d3", testing::attested_row("d3", "u2", "f00d")},
                      {"d4", DeviceOwnerRow{"d4", "u2", "f00d", false, false}},
                      {"d5", testing::attested_row("d5", "u2", "")}};
  // The mark of d4 is its leaf key's "44" and not the "f00d" of its record, so it matches only if
  // the unattested record is passed over.
  fx.store->verified = {{"d2", "f00d"}, {"d3", "beef"}, {"d4", "44"}};
  auto marks = run_op(device::members_of(*fx.state, "ch:1"));
  ASSERT_TRUE(marks) << err(marks.error());
  // The first flag says that the stored mark equals the fingerprint shown, the second that a mark
  // exists but differs. Without a mark both are false.
  const std::vector<device::MemberMark> expected = {
      {"d1", "11", false, false},   // no owner record, no mark
      {"d2", "f00d", true, false},  // attested fingerprint, marked with it
      {"d3", "f00d", false, true},  // marked with another
      {"d4", "44", true, false},    // an unattested record shows the leaf key's fingerprint
      {"d5", "55", false, false},   // an attested record without a fingerprint too
  };
  EXPECT_EQ(*marks, expected);

  fx.engine->failures.emplace("member_fingerprints", CoreError::not_found());
  EXPECT_EQ(err(run_op(device::members_of(*fx.state, "ch:1")).error()), "not found");
  // Cleared so that the next error can only come from the store.
  fx.engine->failures.clear();
  fx.store->failures.emplace("list_device_owners", CoreError::storage("locked"));
  EXPECT_EQ(err(run_op(device::members_of(*fx.state, "ch:1")).error()), "storage error: locked");
}

}  // namespace
}  // namespace velnor
