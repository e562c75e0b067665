// Registration against the scripted transport: the exact request, what the reply changes in the state and
// the store, the fork between a first and a later device, the refusals, and the approval flag kept.

#include "core/api/registration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/api/local_state.h"
#include "core/api/own_devices.h"
#include "core/api/self_group.h"
#include "core/events/server_push.h"
#include "core/tests/lifecycle_fixture.h"
#include "core/tests/op_test_support.h"
#include "testing/core/run_op.h"

namespace velnor {
namespace {

using testing::end_of_stream;
using testing::frame_of;
using testing::hello_reply;
using testing::LifecycleFixture;
using testing::run_op;
namespace device = api::device;
using Bytes = std::vector<std::uint8_t>;

using testing::err;

// first is listed before error so that the usual reply can leave the last argument out; the struct
// takes them the other way round.
proto::DeviceRegistered registered(std::string device, std::string user, bool first, std::string error = {}) {
  return proto::DeviceRegistered{std::move(device), std::move(user), std::move(error), first};
}

// A null from sent counts as zero, so a request of another kind at index i fails the expected
// count instead of being dereferenced.
std::size_t key_packages_in(const LifecycleFixture& fx, std::size_t i) {
  const auto* up = fx.sent<proto::PublishKeyPackagesRequest>(i);
  return up == nullptr ? 0 : up->key_packages.size();
}

// Each on_send call scripts what comes back for one request: first the hello, then the
// registration. The reply decides the rest: with first set, the device is approved at once and
// founds its own group, so no approval request follows.
TEST(RegisterDevice, FirstDeviceFoundsItsSelfGroupAndIsApproved) {
  LifecycleFixture fx;
  fx.transport->on_send({hello_reply()});
  // A push that arrives before the reply stays stashed for the next reader.
  fx.transport->on_send({frame_of(proto::TypingNotice{}, "dev-1", 7), frame_of(registered("d1", "u1", true), "control")});
  // The request compared below starts with 0x12, which is field 2 with a length, then 0x0a = 10
  // bytes: 2 + 3 for "tok" and 2 + 3 for "box".
  auto id = run_op(device::register_device(*fx.state, "tok", "box"));
  ASSERT_TRUE(id) << err(id.error());
  EXPECT_EQ(*id, "d1");

  // Request 2: field 1 the auth text, field 2 the device name.
  EXPECT_EQ(fx.transport->sent_bytes().at(1), (Bytes{0x12, 0x0a, 0x0a, 0x03, 't', 'o', 'k', 0x12, 0x03, 'b', 'o', 'x'}));
  EXPECT_EQ(fx.stash_seqs(), std::vector<std::uint64_t>{7});
  EXPECT_EQ(core_device_id(*fx.state), "d1");
  EXPECT_EQ(core_resumed_device(*fx.state), "d1");
  EXPECT_EQ(fx.state->device_name.get(), "box");
  EXPECT_EQ(core_self_user_id(*fx.state), "u1");
  EXPECT_TRUE(core_is_approved(*fx.state));
  EXPECT_TRUE(core_is_first_device(*fx.state));
  EXPECT_EQ(fx.store->device_id, "d1");
  EXPECT_EQ(fx.store->self_user, "u1");
  EXPECT_EQ(fx.store->device_approved, true);
  // Its own identity is the account's from the start.
  EXPECT_EQ(fx.store->identity_secret, fx.engine->secret);
  EXPECT_EQ(fx.engine->credential_identity, (Bytes{'d', '1'}));

  // Hello, registration, 5 key packages with the attestation; then the new self group, nothing more.
  EXPECT_EQ(fx.sent_tags(), (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_EQ(key_packages_in(fx, 2), 5u);
  ASSERT_TRUE(fx.sent<proto::PublishKeyPackagesRequest>(2)->attestation);
  const auto group = fx.state->self_group_id.get();
  ASSERT_TRUE(group);
  EXPECT_TRUE(group->starts_with("self:"));
  // 5 characters of prefix and 32 of id.
  EXPECT_EQ(group->size(), 5u + 32u);
  EXPECT_EQ(fx.store->self_group, *group);
  EXPECT_EQ(fx.store->conversations, std::vector<std::string>{*group});
  EXPECT_TRUE(fx.engine->epochs.contains(*group));
}

// Key packages go out in two uploads, 5 + 59 = 64, which is why tag 3 appears twice. The approval
// request checked below starts with 0x42 (field 8, length-delimited: 8 * 8 + 2 = 66) and 0x1a = 26
// bytes: 2 + 6 for the name and 2 + 16 for the fingerprint.
TEST(RegisterDevice, LaterDevicePublishesSixtyFourKeyPackagesAndAsksForApproval) {
  LifecycleFixture fx;
  fx.transport->on_send({hello_reply()});
  fx.transport->on_send({frame_of(registered("d2", "u1", false), "control")});
  auto id = run_op(device::register_device(*fx.state, "tok", "laptop"));
  ASSERT_TRUE(id) << err(id.error());
  EXPECT_EQ(fx.sent_tags(), (std::vector<std::uint32_t>{1, 2, 3, 3, 8}));
  EXPECT_EQ(key_packages_in(fx, 2), 5u);
  EXPECT_EQ(key_packages_in(fx, 3), 59u);
  // Request 8: the device name and this device's identity fingerprint.
  EXPECT_EQ(fx.transport->sent_bytes().at(4),
            (Bytes{0x42, 0x1a, 0x0a, 0x06, 'l', 'a', 'p', 't', 'o', 'p', 0x12, 0x10, '0', '1', '2', '3', '4', '5', '6', '7',
                   '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'}));
  EXPECT_FALSE(core_is_approved(*fx.state));
  EXPECT_FALSE(core_is_first_device(*fx.state));
  EXPECT_EQ(fx.store->device_approved, false);
  // Only a first device has the account's identity stored as its own; a later one holds none after
  // registering.
  EXPECT_FALSE(fx.store->identity_secret);
  EXPECT_FALSE(fx.state->self_group_id.get());
  EXPECT_TRUE(fx.store->conversations.empty());
}

TEST(RegisterDevice, RefusalsChangeNothing) {
  struct Case {
    const char* name;
    testing::ScriptItem reply;
    std::string error;
  };
  // A reply counts as a registration only with an empty error and a device id, and its error text
  // is not passed on: "banned" becomes "unauthorized". A rejection does pass its reason on, and an
  // empty reason is replaced by a text naming the awaited step.
  const std::vector<Case> cases = {
      {"an error with a device id", frame_of(registered("d1", "u1", true, "banned"), "control"), "unauthorized"},
      {"no device id", frame_of(registered("", "u1", true), "control"), "unauthorized"},
      {"refused without a reason", frame_of(proto::RequestRejected{""}, "control"), "request refused (registration)"},
      {"refused with a reason", frame_of(proto::RequestRejected{"rate limited"}, "control"), "rate limited"},
      {"the link ends", end_of_stream(), "transport error: closed awaiting registration"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LifecycleFixture fx;
    fx.transport->on_send({hello_reply()});
    fx.transport->on_send({c.reply});
    auto id = run_op(device::register_device(*fx.state, "tok", "box"));
    ASSERT_FALSE(id);
    EXPECT_EQ(err(id.error()), c.error);
    EXPECT_FALSE(core_device_id(*fx.state));
    // The approval flag in the state starts as true, so true here means untouched; the store has
    // no value yet.
    EXPECT_TRUE(core_is_approved(*fx.state));
    EXPECT_FALSE(fx.store->device_id);
    EXPECT_FALSE(fx.store->device_approved);
    EXPECT_EQ(fx.sent_tags(), (std::vector<std::uint32_t>{1, 2}));
  }
}

TEST(RegisterDevice, EmptyTextsAreLeftOutAndAnEmptyUserIsNotStored) {
  LifecycleFixture fx;
  // Seeded before registering, so the checks can tell a value that was kept from one that was
  // never written.
  fx.store->self_user = "kept";
  fx.state->self_group_id.set(std::string("self:existing"));
  fx.transport->on_send({hello_reply()});
  fx.transport->on_send({frame_of(registered("d1", "", true), "control")});
  ASSERT_TRUE(run_op(device::register_device(*fx.state, "", "")));
  // Field 2 with length 0: the registration message is still sent, with nothing in it.
  EXPECT_EQ(fx.transport->sent_bytes().at(1), (Bytes{0x12, 0x00}));
  EXPECT_EQ(core_self_user_id(*fx.state), "");
  EXPECT_EQ(fx.store->self_user, "kept");
  // A self group already held is kept: no second group.
  EXPECT_EQ(fx.state->self_group_id.get(), "self:existing");
  EXPECT_TRUE(fx.engine->epochs.empty());
  EXPECT_TRUE(core_is_approved(*fx.state));

  // Registering again replaces what the first registration set.
  fx.transport->on_send({hello_reply()});
  // This reply has first unset, so the approval given by the first registration is withdrawn in
  // the state.
  fx.transport->on_send({frame_of(registered("d9", "u9", false), "control")});
  ASSERT_TRUE(run_op(device::register_device(*fx.state, "tok", "second")));
  EXPECT_EQ(core_device_id(*fx.state), "d9");
  EXPECT_EQ(fx.state->device_name.get(), "second");
  EXPECT_EQ(fx.store->device_id, "d9");
  EXPECT_EQ(fx.store->self_user, "u9");
  EXPECT_FALSE(core_is_approved(*fx.state));
  EXPECT_FALSE(core_is_first_device(*fx.state));
}

// The blocks fail at different steps and check what was already done by then. The order they pin
// is the handshake, the reply's values into the state, the store, then the key packages; a failure
// in one of these ends the call with that error.
TEST(RegisterDevice, StoreAndEngineFailuresAndDroppedFollowUps) {
  {
    LifecycleFixture fx;
    fx.store->failures.emplace("set_device_id", CoreError::storage("disk full"));
    fx.transport->on_send({hello_reply()});
    fx.transport->on_send({frame_of(registered("d1", "u1", true), "control")});
    auto id = run_op(device::register_device(*fx.state, "tok", "box"));
    ASSERT_FALSE(id);
    EXPECT_EQ(err(id.error()), "storage error: disk full");
    EXPECT_EQ(core_device_id(*fx.state), "d1");  // the state keeps the reply's values
    // Tag 3 is absent: no key packages are published for a device id that was not stored.
    EXPECT_EQ(fx.sent_tags(), (std::vector<std::uint32_t>{1, 2}));
  }
  {
    LifecycleFixture fx;
    fx.engine->failures.emplace("new_key_package", CoreError::crypto("no entropy"));
    fx.transport->on_send({hello_reply()});
    fx.transport->on_send({frame_of(registered("d1", "u1", true), "control")});
    EXPECT_EQ(err(run_op(device::register_device(*fx.state, "tok", "box")).error()), "crypto error: no entropy");
    // The credential takes the new device id before key packages are made, so it is already set
    // when that step fails.
    EXPECT_EQ(fx.engine->credential_identity, (Bytes{'d', '1'}));
  }
  {
    // A self group that cannot be made does not fail the registration.
    LifecycleFixture fx;
    fx.engine->failures.emplace("create_group", CoreError::crypto("group exists"));
    fx.transport->on_send({hello_reply()});
    fx.transport->on_send({frame_of(registered("d1", "u1", true), "control")});
    auto id = run_op(device::register_device(*fx.state, "tok", "box"));
    ASSERT_TRUE(id) << err(id.error());
    EXPECT_FALSE(fx.state->self_group_id.get());
  }
  {
    // No handshake, no registration.
    LifecycleFixture fx;
    fx.transport->on_send({frame_of(proto::RequestRejected{"maintenance"}, "control")});
    EXPECT_EQ(err(run_op(device::register_device(*fx.state, "tok", "box")).error()), "maintenance");
    // Only the hello went out, so the auth text is not sent once the handshake is refused.
    EXPECT_EQ(fx.sent_tags(), std::vector<std::uint32_t>{1});
  }
}

TEST(DeviceApproval, APushForThisDeviceIsKept) {
  struct Case {
    const char* name;
    std::string pushed;
    // Serves both checks: the value the store should hold and, by being set at all, whether the
    // state's flag is turned on. Unset means the push was ignored.
    std::optional<bool> stored;
  };
  for (const Case& c : {Case{"this device", "d1", true}, Case{"no device named", "", true},
                        Case{"another device", "d2", std::nullopt}}) {
    SCOPED_TRACE(c.name);
    LifecycleFixture fx;
    fx.registered();
    // The flag is cleared first, or a push that did nothing would pass as approved.
    fx.state->device_approved.store(false);
    ASSERT_TRUE(run_op(api::apply_server_event(*fx.state, frame_of(proto::DeviceApproved{c.pushed}, "d1", 3))));
    EXPECT_EQ(fx.store->device_approved, c.stored);
    EXPECT_EQ(core_is_approved(*fx.state), c.stored.has_value());
  }
  // A flag that cannot be stored is still set, and the failure is one line.
  LifecycleFixture fx;
  fx.registered();
  fx.state->device_approved.store(false);
  std::vector<std::string> lines;
  fx.state->diagnostics = [&](std::string_view line) { lines.emplace_back(line); };
  fx.store->failures.emplace("set_device_approved", CoreError::storage("read-only"));
  ASSERT_TRUE(run_op(api::apply_server_event(*fx.state, frame_of(proto::DeviceApproved{"d1"}, "d1", 3))));
  EXPECT_TRUE(core_is_approved(*fx.state));
  EXPECT_EQ(lines, std::vector<std::string>{"the device approval could not be stored: storage error: read-only"});

  // Kept directly (self-approval).
  ASSERT_FALSE(run_op(device::keep_device_approved(*fx.state, false)));
  // The direct call above hands the store's failure back to the caller, where the push only wrote
  // a line. The seeded failure stays in force until it is cleared here.
  fx.store->failures.clear();
  ASSERT_TRUE(run_op(device::keep_device_approved(*fx.state, true)));
  EXPECT_EQ(fx.store->device_approved, true);
}

TEST(RequestApproval, AfterARestartTheNameIsLeftOut) {
  LifecycleFixture fx;
  fx.registered();
  ASSERT_TRUE(run_op(device::request_approval(*fx.state)));
  const auto* req = fx.sent<proto::RequestApprovalRequest>(0);
  ASSERT_NE(req, nullptr);
  EXPECT_EQ(*req, (proto::RequestApprovalRequest{"", "0123456789abcdef"}));
  // The request is sent and not waited on, so no receive happens; what the caller can learn is
  // whether the send itself failed, as the next lines show.
  EXPECT_EQ(fx.transport->recv_calls(), 0u);
  fx.transport->fail_sends(CoreError::transport("closed"));
  EXPECT_EQ(err(run_op(device::request_approval(*fx.state)).error()), "transport error: closed");
}

TEST(CreateSelfGroup, EachCallMakesANewGroupThatReplacesTheLast) {
  LifecycleFixture fx;
  fx.registered();
  auto first = run_op(device::create_self_group(*fx.state));
  auto second = run_op(device::create_self_group(*fx.state));
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  EXPECT_EQ(fx.state->self_group_id.get(), *second);
  EXPECT_EQ(fx.store->self_group, *second);
  // The replaced group stays listed as a conversation; only the self group id moves on.
  EXPECT_EQ(fx.store->conversations, (std::vector<std::string>{*first, *second}));

  fx.engine->failures.emplace("create_group", CoreError::crypto("bad"));
  // The engine makes the group before the state's or the store's self group is touched, so its
  // failure leaves both as they were.
  EXPECT_EQ(err(run_op(device::create_self_group(*fx.state)).error()), "crypto error: bad");
  EXPECT_EQ(fx.state->self_group_id.get(), *second);  // nothing changed
  fx.engine->failures.clear();
  fx.store->failures.emplace("add_conversation", CoreError::storage("full"));
  auto failed = run_op(device::create_self_group(*fx.state));
  ASSERT_FALSE(failed);
  EXPECT_NE(fx.state->self_group_id.get(), *second);  // the state already holds the new id
  // The failing step lies between two writes: the state takes the new id, adding the conversation
  // fails, and the store's self group is not reached.
  EXPECT_EQ(fx.store->self_group, *second);
}

}  // namespace
}  // namespace velnor
