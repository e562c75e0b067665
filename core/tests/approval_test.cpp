// Approving a new own device against the scripted transport: the requests in order with their bodies,
// the checks that tie the admitted device to the fingerprint its request showed, and the pending list.

#include "core/api/approval.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/tests/lifecycle_fixture.h"
#include "core/tests/op_test_support.h"
#include "testing/core/run_op.h"

namespace velnor {
namespace {

using testing::frame_of;
using testing::key_package_entry;
using testing::LifecycleFixture;
using testing::run_op;
namespace device = api::device;
using Bytes = std::vector<std::uint8_t>;

using testing::err;

const std::string kGroup = "self:g";
const Bytes kNewDeviceKey = {0xee, 0xee};  // the new device's own identity key: fingerprint "eeee"
// Every check that fails on the device's proof ends in this one text, so a case that expects it
// shows that the approval was refused but not which check did it. The table cases below therefore
// each spoil one thing.
constexpr const char* kRefused = "crypto error: device attestation failed verification (DN38)";

// Starts each test from a registered device whose self group holds d1 alone, with one request, r1,
// pending from d2 under fingerprint "eeee". Tests then change the one part they are about.
struct ApprovalFixture : LifecycleFixture {
  ApprovalFixture() {
    registered();
    state->self_group_id.set(kGroup);
    // d2 is left out, so approving it takes the long path of fetch, add commit and Welcome. Tests
    // that put d2 in this list get the short path instead.
    engine->identities[kGroup] = {"d1"};
    engine->epochs[kGroup] = 0;
    pend("r1", "d2", "eeee");
  }
  // Appends, so a second request with an id already in the list stands behind the first; the test
  // on duplicate ids relies on that order.
  void pend(std::string request, std::string device, std::string fp) {
    state->pending_approvals.with([&](auto& list) {
      list.push_back(ApprovalRequestRecord{std::move(request), std::move(device), "phone", std::move(fp), "Berlin"});
    });
  }
  /// The server's answers to the key package fetch and the add commit of d2 (the Welcome gets none).
  void script_admission(proto::KeyPackageEntry entry = key_package_entry("d2", "u1", kNewDeviceKey)) {
    // Each on_send call scripts the answer to one further send, so these three must stay in the
    // order in which the approval sends: fetch, commit, Welcome.
    transport->on_send({frame_of(proto::KeyPackageList{{std::move(entry)}}, "control")});
    transport->on_send({frame_of(proto::CommitAccepted{kGroup, 1}, "control")});
    transport->on_send({});
  }
  std::vector<std::string> pending_ids() {
    std::vector<std::string> out;
    for (const auto& r : state->pending_approvals.get()) out.push_back(r.request_id);
    return out;
  }
};

TEST(Approve, AdmitsTheDeviceAndAnswersTheRequest) {
  ApprovalFixture fx;
  fx.script_admission();
  auto approved = run_op(device::approve(*fx.state, "r1"));
  ASSERT_TRUE(approved) << err(approved.error());

  // Fetch, add commit, Welcome, "device approved", the identity provision, the answer.
  EXPECT_EQ(fx.sent_tags(), (std::vector<std::uint32_t>{9, 6, 6, 59, 6, 5}));
  const auto& bytes = fx.transport->sent_bytes();
  // The indexes here and below are places in the tag list above: 2 is the Welcome, 3 "device
  // approved", 4 the identity provision and 5 the answer.
  EXPECT_EQ(bytes.at(3), (Bytes{0xda, 0x03, 0x04, 0x0a, 0x02, 'd', '2'}));
  EXPECT_EQ(bytes.at(5), (Bytes{0x2a, 0x06, 0x0a, 0x02, 'r', '1', 0x10, 0x01}));
  EXPECT_EQ(fx.sent<proto::MlsMessage>(2)->recipient_devices, std::vector<std::string>{"d2"});
  EXPECT_EQ(fx.sent<proto::MlsMessage>(4)->content_type, 4);
  EXPECT_EQ(fx.store->verified.at("d2"), "eeee");
  EXPECT_EQ(fx.store->owners.at("d2").user_id, "u1");
  // The two syncs go through the fixture's services and not the transport, which is why the tag
  // list has no entry for them.
  EXPECT_EQ(fx.syncs(), (std::vector<std::string>{"sync_settings", "sync_trust"}));
  EXPECT_TRUE(fx.pending_ids().empty());

  // The request is consumed: a second approval of it finds nothing.
  EXPECT_EQ(err(run_op(device::approve(*fx.state, "r1")).error()), "not found");
}

// The list holds r1 for d2, then r1 for d3. One approval takes out the first match alone, so one
// entry is left and it is d3's.
TEST(Approve, TakesTheFirstOfTwoRequestsWithOneId) {
  ApprovalFixture fx;
  fx.pend("r1", "d3", "ffff");
  fx.script_admission();
  ASSERT_TRUE(run_op(device::approve(*fx.state, "r1")));
  ASSERT_EQ(fx.state->pending_approvals.get().size(), 1u);
  EXPECT_EQ(fx.state->pending_approvals.get()[0].device_id, "d3");
}

// The fingerprint the request showed is stored as verified only once the device proved it holds that
// identity key (it used to be stored unchecked).
TEST(Approve, RefusesADeviceThatDoesNotProveTheRequestsFingerprint) {
  struct Case {
    const char* name;
    std::string request_fp;
    proto::KeyPackageEntry entry;
    std::string error;
  };
  // Valid in all but the missing attestation, so nothing else can explain the refusal.
  proto::KeyPackageEntry unattested = key_package_entry("d2", "u1", kNewDeviceKey);
  unattested.attestation.reset();
  const std::vector<Case> cases = {
      {"another identity key", "eeee", key_package_entry("d2", "u1", {0xdd, 0xdd}), kRefused},
      {"another user", "eeee", key_package_entry("d2", "u9", kNewDeviceKey), kRefused},
      {"no attestation", "eeee", unattested, kRefused},
      {"a request without a fingerprint", "", key_package_entry("d2", "u1", kNewDeviceKey), kRefused},
      {"no key package", "eeee", proto::KeyPackageEntry{"d2", std::nullopt, std::nullopt}, "not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ApprovalFixture fx;
    // The fixture's own r1 has to go first: the first match wins, so the approval would otherwise
    // take "eeee" from it and never read the case's fingerprint.
    fx.state->pending_approvals.set({});
    fx.pend("r1", "d2", c.request_fp);
    fx.transport->on_send({frame_of(proto::KeyPackageList{{c.entry}}, "control")});
    auto approved = run_op(device::approve(*fx.state, "r1"));
    ASSERT_FALSE(approved);
    EXPECT_EQ(err(approved.error()), c.error);
    // The fetch is the sole frame, so the refusal comes before any commit could add the device to
    // the group.
    EXPECT_EQ(fx.sent_tags(), std::vector<std::uint32_t>{9});
    EXPECT_TRUE(fx.store->verified.empty());
    EXPECT_TRUE(fx.pending_ids().empty());  // consumed whatever happened
  }
  // Here the answer lists no entry at all, where the last case above lists d2 without a package;
  // both give "not found".
  ApprovalFixture fx;
  fx.transport->on_send({frame_of(proto::KeyPackageList{}, "control")});
  EXPECT_EQ(err(run_op(device::approve(*fx.state, "r1")).error()), "not found");
}

// With d2 already a member there is no key package to check, so the proof has to come from the
// stored owner row: attested, of this user, and with the request's fingerprint.
TEST(Approve, ADeviceAlreadyInTheGroupNeedsItsAttestedOwnerRecord) {
  struct Case {
    const char* name;
    std::optional<DeviceOwnerRow> row;
    bool admitted;
  };
  const std::vector<Case> cases = {
      {"attested with the fingerprint", testing::attested_row("d2", "u1", "eeee"), true},
      {"attested with another fingerprint", testing::attested_row("d2", "u1", "dddd"), false},
      {"not attested", DeviceOwnerRow{"d2", "u1", "eeee", false, false}, false},
      {"another user's", testing::attested_row("d2", "u9", "eeee"), false},
      {"no record", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ApprovalFixture fx;
    fx.engine->identities[kGroup] = {"d1", "d2"};
    if (c.row) fx.store->owners.emplace("d2", *c.row);
    // No answers are scripted, so the admitted case has to complete its three sends without a
    // reply.
    auto approved = run_op(device::approve(*fx.state, "r1"));
    if (c.admitted) {
      ASSERT_TRUE(approved) << err(approved.error());
      // Not fetched or committed again: "device approved", the identity provision, the answer.
      EXPECT_EQ(fx.sent_tags(), (std::vector<std::uint32_t>{59, 6, 5}));
      EXPECT_EQ(fx.store->verified.at("d2"), "eeee");
    } else {
      ASSERT_FALSE(approved);
      EXPECT_EQ(err(approved.error()), kRefused);
      EXPECT_TRUE(fx.transport->sent_frames().empty());
      EXPECT_TRUE(fx.store->verified.empty());
    }
  }
}

TEST(Approve, FoundsTheSelfGroupWhenThereIsNone) {
  ApprovalFixture fx;
  fx.state->self_group_id.set(std::nullopt);
  // An empty list stops the approval right after the fetch, which leaves the founding of the group
  // as the thing to look at.
  fx.transport->on_send({frame_of(proto::KeyPackageList{}, "control")});
  EXPECT_EQ(err(run_op(device::approve(*fx.state, "r1")).error()), "not found");
  // The group was made before the device's key package was fetched.
  const auto group = fx.state->self_group_id.get();
  ASSERT_TRUE(group);
  EXPECT_TRUE(group->starts_with("self:"));
  EXPECT_EQ(fx.store->self_group, *group);
  EXPECT_EQ(fx.sent_tags(), std::vector<std::uint32_t>{9});

  // A group that cannot be made ends the approval before anything is sent.
  ApprovalFixture failing;
  failing.state->self_group_id.set(std::nullopt);
  failing.engine->failures.emplace("create_group", CoreError::crypto("bad"));
  EXPECT_EQ(err(run_op(device::approve(*failing.state, "r1")).error()), "crypto error: bad");
  EXPECT_TRUE(failing.transport->sent_frames().empty());
}

// Everything except the answer is made to fail or may fail, to show what an approval still keeps
// and what it reports.
TEST(Approve, OnlyTheAnswerDecidesOnceTheDeviceIsVerified) {
  ApprovalFixture fx;
  fx.engine->identities[kGroup] = {"d1", "d2"};
  fx.store->owners.emplace("d2", testing::attested_row("d2", "u1", "eeee"));
  // A failing settings sync must not keep the trust sync from running; both names are expected
  // below.
  fx.services->failures.emplace("sync_settings", CoreError::other("offline"));
  fx.transport->fail_sends(CoreError::transport("closed"));
  auto approved = run_op(device::approve(*fx.state, "r1"));
  ASSERT_FALSE(approved);
  EXPECT_EQ(err(approved.error()), "transport error: closed");
  // The mark outlives the failed approval: an answer that cannot be sent does not undo the
  // verification.
  EXPECT_EQ(fx.store->verified.at("d2"), "eeee");
  EXPECT_EQ(fx.syncs(), (std::vector<std::string>{"sync_settings", "sync_trust"}));

  // An unknown id leaves the list as it was, whereas a request that is found is consumed even when
  // its device is refused.
  ApprovalFixture unknown;
  EXPECT_EQ(err(run_op(device::approve(*unknown.state, "r9")).error()), "not found");
  EXPECT_EQ(unknown.pending_ids(), std::vector<std::string>{"r1"});
}

TEST(SyncOwnDevices, ReconcilesWithAnEmptyListWhenTheServerCannotBeAsked) {
  ApprovalFixture fx;
  fx.transport->on_send({frame_of(proto::RequestRejected{""}, "control")});
  // sync_own_devices gives no result to check, so a small coroutine awaits it and returns a value
  // for run_op. The test then looks at its effects.
  run_op([&]() -> boost::asio::awaitable<bool> {
    co_await device::sync_own_devices(*fx.state);
    co_return true;
  }());
  // One request and no second try after the rejection.
  EXPECT_EQ(fx.sent_tags(), std::vector<std::uint32_t>{37});
  EXPECT_TRUE(fx.syncs().empty());
}

}  // namespace
}  // namespace velnor
