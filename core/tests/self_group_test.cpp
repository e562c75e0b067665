// The self group against the scripted transport: which devices the reconciliation adds and which device
// adds them, the own-device check on each, what follows an add, and the identity provision.

#include "core/api/self_group.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/content/wire_content.h"
#include "core/tests/lifecycle_fixture.h"
#include "core/tests/op_test_support.h"
#include "testing/core/run_op.h"

namespace velnor {
namespace {

using testing::frame_of;
using testing::key_package_entry;
using testing::LifecycleFixture;
using testing::listed_device;
using testing::run_op;
namespace device = api::device;
using Bytes = std::vector<std::uint8_t>;

using testing::err;

const std::string kGroup = "self:g";

struct SelfGroupFixture : LifecycleFixture {
  explicit SelfGroupFixture(std::string own = "d1", std::vector<std::string> members = {}) {
    registered(own, "u1");
    state->self_group_id.set(kGroup);
    if (members.empty()) members = {own};
    engine->identities[kGroup] = std::move(members);
    engine->epochs[kGroup] = 0;
  }
  /// The server's answers to one device's add: its key package, the verdict, nothing for the Welcome.
  void script_add(const std::string& device, std::vector<std::uint8_t> identity_key = testing::account_key()) {
    transport->on_send({frame_of(proto::KeyPackageList{{key_package_entry(device, "u1", std::move(identity_key))}},
                                 "control")});
    transport->on_send({frame_of(proto::CommitAccepted{kGroup, 1}, "control")});
    transport->on_send({});
  }
  void reconcile(std::vector<proto::DeviceInfo> devices, bool known) {
    run_op([&]() -> boost::asio::awaitable<bool> {
      co_await device::reconcile_self_group(*state, std::move(devices), known);
      co_return true;
    }());
  }
  /// The devices the sent Welcomes went to, in order.
  std::vector<std::string> welcomed() const {
    std::vector<std::string> out;
    for (const auto& f : transport->sent_frames()) {
      const auto* m = f.request ? f.request->get_if<proto::MlsMessage>() : nullptr;
      if (m != nullptr && m->content_type == 1) out.insert(out.end(), m->recipient_devices.begin(), m->recipient_devices.end());
    }
    return out;
  }
};

TEST(ReconcileSelfGroup, WhichDeviceFillsASmallGroupAndWhomItAdds) {
  struct Case {
    const char* name;
    std::string own;
    std::vector<proto::DeviceInfo> devices;
    bool known;
    std::vector<std::string> added;
  };
  const std::vector<Case> cases = {
      {"two approved: the first by id adds the other", "a1",
       {listed_device("b2", true), listed_device("a1", true)}, false, {"b2"}},
      {"two approved: the second adds nobody", "b2", {listed_device("a1", true), listed_device("b2", true)}, false, {}},
      {"three approved, sizes unknown: nobody", "a1",
       {listed_device("a1", true), listed_device("b2", true), listed_device("c3", true)}, false, {}},
      {"sizes known and small: the first adds every other approved device", "a1",
       {listed_device("a1", true, "self:a", 1), listed_device("b2", true, "self:b", 1), listed_device("c3", true),
        listed_device("d4", false)},
       true, {"b2", "c3"}},
      {"an unsecured web device does not count but is added", "b2",
       {listed_device("a1", true, "", 0, "web-unsecured"), listed_device("b2", true), listed_device("c3", true)}, false,
       {"a1", "c3"}},
      {"this device not listed as approved: nothing", "a1", {listed_device("a1", false), listed_device("b2", true)},
       false, {}},
      {"a proper prefix sorts first", "a", {listed_device("ab", true), listed_device("a", true)}, false, {"ab"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SelfGroupFixture fx(c.own);
    for (const auto& d : c.added) fx.script_add(d);
    fx.reconcile(c.devices, c.known);
    EXPECT_EQ(fx.welcomed(), c.added);
    const std::vector<std::string> follow_ups = {"sync_settings", "sync_trust"};
    EXPECT_EQ(fx.syncs(), c.added.empty() ? std::vector<std::string>{} : follow_ups);
  }
}

TEST(ReconcileSelfGroup, AFullGroupAddsWhatIsMissingButNotDevicesOfAnotherPopulatedGroup) {
  SelfGroupFixture fx("d1", {"d1", "d2"});
  fx.store->owners["d2"] = testing::attested_row("d2", "u1", fx.engine->fingerprint);
  fx.script_add("d4");
  fx.reconcile({listed_device("d1", true), listed_device("d2", true), listed_device("d3", true, "self:other", 3),
                listed_device("d4", true, kGroup, 2)},
               true);
  EXPECT_EQ(fx.welcomed(), std::vector<std::string>{"d4"});
  // Fetched: only d4 (d2 is a member, d3 lives in another group of three).
  std::vector<std::string> fetched;
  for (std::size_t i = 0; i < fx.transport->sent_frames().size(); ++i) {
    if (const auto* f = fx.sent<proto::FetchDeviceKeyPackageRequest>(i)) fetched.push_back(f->device_id);
  }
  EXPECT_EQ(fetched, std::vector<std::string>{"d4"});

  // The identity provision follows the settings and trust syncs: content type 4 to the self group,
  // carrying only the secret.
  const auto* provision = fx.sent<proto::MlsMessage>(fx.transport->sent_frames().size() - 1);
  ASSERT_NE(provision, nullptr);
  EXPECT_EQ(provision->content_type, 4);
  EXPECT_EQ(provision->group_id, kGroup);
  ASSERT_FALSE(fx.engine->plaintexts.empty());
  const auto& [group, plaintext] = fx.engine->plaintexts.back();
  EXPECT_EQ(group, kGroup);
  auto content = parse_wire_content_json(std::string_view(reinterpret_cast<const char*>(plaintext.data()), plaintext.size()));
  ASSERT_TRUE(content);
  WireContent expected;
  expected.identity_provision = fx.engine->secret;
  EXPECT_EQ(*content, expected);
}

// Only a device whose attestation proves it the account's own is added, and without an add the account
// identity goes nowhere (the device list alone used to be enough).
TEST(ReconcileSelfGroup, ADeviceThatIsNotProvablyOwnIsNotAddedOrProvisioned) {
  SelfGroupFixture fx("a1");
  fx.transport->on_send({frame_of(proto::KeyPackageList{{key_package_entry("b2", "u1", {0xee, 0xee})}}, "control")});
  fx.reconcile({listed_device("a1", true), listed_device("b2", true)}, false);
  EXPECT_EQ(fx.sent_tags(), std::vector<std::uint32_t>{9});
  EXPECT_TRUE(fx.engine->plaintexts.empty());
  EXPECT_TRUE(fx.syncs().empty());

  // The fingerprint verified for that device at its approval proves it.
  SelfGroupFixture approved("a1");
  approved.store->verified.emplace("b2", "eeee");
  approved.script_add("b2", {0xee, 0xee});
  approved.reconcile({listed_device("a1", true), listed_device("b2", true)}, false);
  EXPECT_EQ(approved.welcomed(), std::vector<std::string>{"b2"});

  // A fetch without a key package, or one that fails, skips the device.
  SelfGroupFixture skipped("a1", {"a1", "x9"});
  skipped.transport->on_send({frame_of(proto::KeyPackageList{{proto::KeyPackageEntry{"b2", std::nullopt, std::nullopt}}},
                                       "control")});
  skipped.transport->on_send({frame_of(proto::RequestRejected{"gone"}, "control")});
  skipped.reconcile({listed_device("a1", true), listed_device("b2", true, "", 0, "web-unsecured"),
                     listed_device("c3", true, "", 0, "web-unsecured")},
                    false);
  EXPECT_EQ(skipped.sent_tags(), (std::vector<std::uint32_t>{9, 9}));
  EXPECT_TRUE(skipped.syncs().empty());
}

TEST(ReconcileSelfGroup, WithoutAGroupOrADeviceIdNothingHappens) {
  SelfGroupFixture fx("a1");
  fx.state->self_group_id.set(std::nullopt);
  fx.reconcile({listed_device("a1", true), listed_device("b2", true)}, false);
  fx.state->self_group_id.set(kGroup);
  fx.state->device_id.set(std::nullopt);
  fx.reconcile({listed_device("a1", true), listed_device("b2", true)}, false);
  EXPECT_TRUE(fx.transport->sent_frames().empty());
}

TEST(ProvisionIdentity, WhatItNeedsAndWhatFails) {
  SelfGroupFixture fx;
  ASSERT_TRUE(run_op(device::provision_identity(*fx.state)));
  ASSERT_NE(fx.sent<proto::MlsMessage>(0), nullptr);
  EXPECT_EQ(fx.sent<proto::MlsMessage>(0)->sender_device, "d1");

  fx.engine->failures.emplace("identity_secret", CoreError::crypto("locked"));
  EXPECT_EQ(err(run_op(device::provision_identity(*fx.state)).error()), "crypto error: locked");
  fx.engine->failures.clear();
  fx.engine->failures.emplace("encrypt", CoreError::crypto("no epoch"));
  EXPECT_EQ(err(run_op(device::provision_identity(*fx.state)).error()), "crypto error: no epoch");
  EXPECT_EQ(fx.transport->sent_frames().size(), 1u);

  // A leaf of another key naming this device is a device the account never approved: withheld.
  SelfGroupFixture forged("d1", {"d1", "d1"});
  forged.engine->keys_at[{kGroup, 1}] = {9, 9};
  ASSERT_TRUE(run_op(device::provision_identity(*forged.state)));
  EXPECT_TRUE(forged.transport->sent_frames().empty());

  fx.state->device_id.set(std::nullopt);
  EXPECT_EQ(run_op(device::provision_identity(*fx.state)).error().kind, CoreError::Kind::Unauthorized);
  fx.state->self_group_id.set(std::nullopt);
  EXPECT_TRUE(run_op(device::provision_identity(*fx.state)));  // no self group: nothing to send
  EXPECT_EQ(fx.transport->sent_frames().size(), 1u);
}

}  // namespace
}  // namespace velnor
