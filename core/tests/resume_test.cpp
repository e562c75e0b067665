// Resume against the scripted transport: what the load restores (the approval flag included), the server
// steps online and their deferral offline to the next reconnect, and the self-group repair.

#include "core/api/resume.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/api/devices.h"
#include "core/api/handshake.h"
#include "core/api/local_state.h"
#include "core/tests/lifecycle_fixture.h"
#include "core/tests/op_test_support.h"
#include "core/trust/trust_doc.h"
#include "testing/core/run_op.h"

namespace velnor {
namespace {

using testing::frame_of;
using testing::hello_reply;
using testing::LifecycleFixture;
using testing::listed_device;
using testing::run_op;
namespace device = api::device;
using Bytes = std::vector<std::uint8_t>;

using testing::err;

TrustDoc doc_verifying(const std::string& user, const std::string& fp, std::int64_t ts) {
  TrustDoc doc;
  doc.version = 1;
  doc.users[user].verified_fp.set(fp, ts, "dx");
  return doc;
}

struct ResumeFixture : LifecycleFixture {
  ResumeFixture() {
    store->device_id = "d1";
    store->self_user = "u1";
  }
  // The outcome of the repair is read from the state, the store and the frames sent, so the
  // coroutine just returns true. It reaches its captures through the temporary lambda and must
  // therefore end within this statement.
  void run_repair() {
    run_op([&]() -> boost::asio::awaitable<bool> {
      co_await device::resume_device(*state);
      co_return true;
    }());
  }
};

// A missing device is not an error: the result is a success holding an empty optional, and neither
// engine nor link is touched.
TEST(Resume, WithoutAStoredDeviceNothingHappens) {
  LifecycleFixture fx;
  auto resumed = run_op(device::resume(*fx.state));
  ASSERT_TRUE(resumed);
  EXPECT_FALSE(*resumed);
  EXPECT_TRUE(fx.transport->sent_frames().empty());
  EXPECT_FALSE(core_resumed_device(*fx.state));
  EXPECT_TRUE(fx.engine->calls.empty());
}

TEST(Resume, OnlineRestoresTheStoredStateAndPublishes) {
  ResumeFixture fx;
  fx.store->self_group = "self:g";
  fx.store->device_approved = false;
  fx.store->identity_secret = Bytes{'{', '"', 'k', '"', '}'};
  fx.store->trust_doc = write_trust_doc(doc_verifying("u7", "aaaa", 10));
  // Already in memory before the load; a load that replaced the document would lose u8.
  fx.state->trust_doc.set(doc_verifying("u8", "bbbb", 20));
  ConvMeta meta;
  meta.id = "ch:1";
  meta.name = "general";
  fx.store->conv_meta.emplace("ch:1", meta);
  fx.store->display_names = {{"u7", "Ann"}};
  WorkspaceInfo ws;
  ws.id = "w1";
  ws.enabled_plugins = {"polls"};
  fx.store->workspaces = WorkspaceList{{ws}, "w1"};
  fx.engine->identities["self:g"] = {"d1", "d2"};
  // Scripts the answer to the hello alone: resume finishes without a reply to the two publishes
  // after it.
  fx.transport->on_send({hello_reply()});

  auto resumed = run_op(device::resume(*fx.state));
  ASSERT_TRUE(resumed) << err(resumed.error());
  EXPECT_EQ(*resumed, "d1");
  EXPECT_EQ(core_resumed_device(*fx.state), "d1");
  EXPECT_EQ(core_self_user_id(*fx.state), "u1");
  EXPECT_EQ(fx.state->self_group_id.get(), "self:g");
  // An unapproved device stays unapproved across the restart.
  EXPECT_FALSE(core_is_approved(*fx.state));
  const TrustDoc trust = fx.state->trust_doc.get();
  EXPECT_EQ(trust.users.at("u7").verified_fp.value, "aaaa");  // merged, not replaced
  EXPECT_EQ(trust.users.at("u8").verified_fp.value, "bbbb");
  EXPECT_EQ(fx.state->conv_meta_cache.get().at("ch:1").name, "general");
  EXPECT_EQ(fx.state->display_names.get(), (DisplayNames{{"u7", "Ann"}}));
  EXPECT_EQ(fx.state->workspace_cache.get(), fx.store->workspaces);
  EXPECT_EQ(fx.state->workspace_plugins.get().at("w1"), std::vector<std::string>{"polls"});
  EXPECT_EQ(fx.engine->credential_identity, (Bytes{'d', '1'}));
  EXPECT_EQ(fx.engine->secret, *fx.store->identity_secret);

  // Hello, the attestation alone, 5 key packages; the self group of two is in use, so no repair.
  EXPECT_EQ(fx.sent_tags(), (std::vector<std::uint32_t>{1, 3, 3}));
  EXPECT_TRUE(fx.sent<proto::PublishKeyPackagesRequest>(1)->key_packages.empty());
  EXPECT_EQ(fx.sent<proto::PublishKeyPackagesRequest>(2)->key_packages.size(), 5u);
  EXPECT_FALSE(fx.state->resume_on_reconnect.load());

  // Without a stored flag the starting value stays.
  ResumeFixture fresh;
  fresh.transport->on_send({hello_reply()});
  fresh.engine->identities["self:g"] = {"d1", "d2"};
  // With two members in this group the repair needs no device list from the server, for which
  // nothing is scripted here.
  fresh.state->self_group_id.set(std::string("self:g"));
  ASSERT_TRUE(run_op(device::resume(*fresh.state)));
  EXPECT_TRUE(core_is_approved(*fresh.state));
}

// Being offline does not fail resume. The local part is done, resume_on_reconnect records that the
// server steps are still owed, and the next successful reconnect performs them and clears the
// flag.
TEST(Resume, OfflineSucceedsAndTheNextReconnectCatchesUpOnce) {
  ResumeFixture fx;
  // The later repair needs all of these: a conversation as candidate, its members in the engine,
  // and an owner row attesting d2 to u1.
  fx.store->conversations = {"self:a"};
  fx.engine->identities["self:a"] = {"d1", "d2"};
  fx.store->owners.emplace("d2", testing::attested_row("d2", "u1", "fp"));
  fx.transport->set_closed(true);
  fx.transport->on_reconnect(unexpected(CoreError::transport("connection refused")));
  auto resumed = run_op(device::resume(*fx.state));
  ASSERT_TRUE(resumed) << err(resumed.error());
  EXPECT_EQ(*resumed, "d1");
  EXPECT_TRUE(fx.transport->sent_frames().empty());
  EXPECT_TRUE(fx.state->resume_on_reconnect.load());
  EXPECT_EQ(core_resumed_device(*fx.state), "d1");

  const ReconnectDeviceSteps steps = device::reconnect_device_steps();
  // One script is used up by one send. The two empty ones stand for the publishes, so the device
  // list comes with the fourth send, which asks for it.
  fx.transport->on_send({hello_reply()});
  fx.transport->on_send({});
  fx.transport->on_send({});
  fx.transport->on_send({frame_of(proto::MyDeviceList{{listed_device("d1", true), listed_device("d2", true)}, false},
                                  "control")});
  ASSERT_TRUE(run_op(reconnect_and_resume(*fx.state, steps)));
  // Hello, attestation, key packages, then the repair's device list: self:a becomes the self group.
  EXPECT_EQ(fx.sent_tags(), (std::vector<std::uint32_t>{1, 3, 3, 37}));
  EXPECT_EQ(fx.state->self_group_id.get(), "self:a");
  EXPECT_EQ(fx.store->self_group, "self:a");
  EXPECT_FALSE(fx.state->resume_on_reconnect.load());

  fx.transport->on_send({hello_reply()});
  ASSERT_TRUE(run_op(reconnect_and_resume(*fx.state, steps)));
  // Tags add up over both reconnects. The cleared flag is why the second one adds 1, 3, 3 without
  // another 37.
  EXPECT_EQ(fx.sent_tags(), (std::vector<std::uint32_t>{1, 3, 3, 37, 1, 3, 3}));  // no repair the second time
}

TEST(Resume, FailuresThatEndIt) {
  {
    ResumeFixture fx;
    fx.transport->on_send({frame_of(proto::RequestRejected{"banned"}, "control")});
    auto resumed = run_op(device::resume(*fx.state));
    ASSERT_FALSE(resumed);
    EXPECT_EQ(err(resumed.error()), "banned");
    // A refusal is an answer from the server, so it is not put off to the next reconnect.
    EXPECT_FALSE(fx.state->resume_on_reconnect.load());
    EXPECT_EQ(core_resumed_device(*fx.state), "d1");  // set before the greeting
  }
  // Each of these store reads is made to fail in a fresh fixture. They come before the first
  // frame, so nothing is sent, and the device id loaded earlier is not rolled back.
  for (const char* op : {"get_self_group", "get_device_approved", "get_identity_secret"}) {
    SCOPED_TRACE(op);
    ResumeFixture fx;
    fx.store->failures.emplace(op, CoreError::storage("locked"));
    auto resumed = run_op(device::resume(*fx.state));
    ASSERT_FALSE(resumed);
    EXPECT_EQ(err(resumed.error()), "storage error: locked");
    EXPECT_EQ(core_device_id(*fx.state), "d1");  // what was loaded stays
    EXPECT_TRUE(fx.transport->sent_frames().empty());
  }
  ResumeFixture fx;
  // Here the store read succeeds and the engine refuses the bytes; its error ends resume
  // unchanged.
  fx.store->identity_secret = Bytes{'x'};
  fx.engine->failures.emplace("load_identity_backup", CoreError::crypto("not a key pair"));
  EXPECT_EQ(err(run_op(device::resume(*fx.state)).error()), "crypto error: not a key pair");
}

// The stored flag says unapproved, yet the state still reads approved: this load leaves the
// approval and the resumed device alone, and it calls neither engine nor server, unlike resume.
TEST(CachedProfile, LoadsWithoutSettingAFlagOrTellingTheEngine) {
  ResumeFixture fx;
  fx.store->device_approved = false;
  auto loaded = run_op(device::cached_profile(*fx.state));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, "d1");
  EXPECT_EQ(core_device_id(*fx.state), "d1");
  EXPECT_FALSE(core_resumed_device(*fx.state));
  EXPECT_TRUE(core_is_approved(*fx.state));
  EXPECT_TRUE(fx.engine->calls.empty());
  EXPECT_TRUE(fx.transport->sent_frames().empty());
}

// A group qualifies when this device is in it and its other members are both listed by the server
// and attested to u1; the keys of the leaves count too. The largest wins, and it replaces a
// current group only when that holds this device alone and is smaller.
TEST(ResumeDevice, PicksTheLargestGroupOfAttestedOwnDevices) {
  struct Case {
    const char* name;
    std::optional<std::string> current;
    std::vector<std::string> conversations;
    std::map<std::string, std::vector<std::string>> groups;
    std::vector<std::string> attested;  // own devices with an attested owner row of u1
    std::optional<std::string> picked;  // the self group afterwards
    // False where the repair stops before asking the server: the group is in use, or no
    // conversation contains this device.
    bool asks_for_devices = true;
  };
  // In "only own devices" self:a wins with d1 and d2. self:b drops out because x9 is attested to
  // u1 but missing from the server's list, and dm:x, though larger, holds d3, whose row names u2.
  // In the tie both groups have two members and the later conversation wins. A lone group of size
  // 1 gives way to size 2, not to another of size 1.
  const std::vector<Case> cases = {
      {"a group in use is kept", "self:cur", {"self:a"}, {{"self:cur", {"d1", "d2"}}, {"self:a", {"d1", "d2", "d3"}}},
       {"d2", "d3"}, "self:cur", false},
      {"only own devices", std::nullopt, {"self:a", "self:b", "dm:x"},
       {{"self:a", {"d1", "d2"}}, {"self:b", {"d1", "x9"}}, {"dm:x", {"d1", "d2", "d3"}}}, {"d2", "x9"}, "self:a"},
      {"a tie goes to the later one", std::nullopt, {"self:a", "self:b"}, {{"self:a", {"d1", "d2"}}, {"self:b", {"d2", "d1"}}},
       {"d2"}, "self:b"},
      {"listed but not attested as the user's", std::nullopt, {"self:a"}, {{"self:a", {"d1", "d3"}}}, {"d2"}, std::nullopt},
      {"groups this device is not in are no candidates", "self:cur", {"self:a"},
       {{"self:cur", {"d1"}}, {"self:a", {"d2", "d3"}}}, {"d2", "d3"}, "self:cur", false},
      {"a larger group replaces a lone one", "self:cur", {"self:a"}, {{"self:cur", {"d1"}}, {"self:a", {"d1", "d2"}}},
       {"d2"}, "self:a"},
      {"a group no larger than the lone one does not", "self:cur", {"self:a"}, {{"self:cur", {"d1"}}, {"self:a", {"d1"}}},
       {}, "self:cur"},
      {"a leaf of another key naming this device is not it", std::nullopt, {"self:f"},
       {{"self:f", {"d1", "d1", "d2"}}}, {"d2"}, std::nullopt},
      {"nor is a leaf of another key naming an attested device", std::nullopt, {"self:k"},
       {{"self:k", {"d1", "d2"}}}, {"d2"}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResumeFixture fx;
    fx.registered();
    fx.state->self_group_id.set(c.current);
    fx.store->conversations = c.conversations;
    fx.engine->identities = c.groups;
    // The forged leaves of those cases: the first leaf of "self:f", d2's of "self:k".
    fx.engine->keys_at[{"self:f", 0}] = {9, 9};
    // Both overrides are set in all cases but matter just where a group has that name. self:f also
    // has a second d1 leaf without an override, and the group is still refused.
    fx.engine->keys_at[{"self:k", 1}] = {9, 9};
    for (const auto& d : c.attested) fx.store->owners.emplace(d, testing::attested_row(d, "u1", "fp"));
    // emplace keeps an existing entry, so this must follow the loop: where a case lists d3 as
    // attested its u1 row stays, and otherwise d3 belongs to u2.
    fx.store->owners.emplace("d3", testing::attested_row("d3", "u2", "fp"));  // another user's
    fx.transport->on_send({frame_of(proto::MyDeviceList{{listed_device("d1", true), listed_device("d2", true),
                                                         listed_device("d3", true)},
                                                        false},
                                    "control")});
    fx.run_repair();
    EXPECT_EQ(fx.state->self_group_id.get(), c.picked);
    EXPECT_EQ(fx.sent_tags(), c.asks_for_devices ? std::vector<std::uint32_t>{37} : std::vector<std::uint32_t>{});
  }
}

TEST(ResumeDevice, FoundsAGroupOnlyWhenTheServerListsThisDeviceApproved) {
  for (bool approved : {true, false}) {
    SCOPED_TRACE(approved);
    ResumeFixture fx;
    fx.registered();
    // d1 is the one device listed. In the table above, where d2 and d3 are listed too, the cases
    // without a fitting group end with none and found nothing.
    fx.transport->on_send({frame_of(proto::MyDeviceList{{listed_device("d1", approved)}, false}, "control")});
    fx.run_repair();
    EXPECT_EQ(fx.state->self_group_id.get().has_value(), approved);
    EXPECT_EQ(fx.store->self_group.has_value(), approved);
  }
  // A device list that cannot be read founds nothing.
  ResumeFixture fx;
  fx.registered();
  fx.transport->on_send({frame_of(proto::RequestRejected{""}, "control")});
  fx.run_repair();
  EXPECT_FALSE(fx.state->self_group_id.get());
}

// Reading must not empty the list: the state holds the same three records afterwards, in the same
// order.
TEST(PendingApprovals, ACopyInArrivalOrder) {
  LifecycleFixture fx;
  const std::vector<ApprovalRequestRecord> list = {{"r1", "d2", "a", "fp", "x"}, {"r2", "d3", "b", "fp", "y"},
                                                   {"r3", "d4", "c", "fp", "z"}};
  fx.state->pending_approvals.set(list);
  EXPECT_EQ(device::pending_approvals(*fx.state), list);
  EXPECT_EQ(fx.state->pending_approvals.get(), list);
}

}  // namespace
}  // namespace velnor
