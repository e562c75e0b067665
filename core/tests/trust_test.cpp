// The trust operations: device owners from attestations, identity changes, the members' trust in a
// conversation and the send gate, verification, distrust, acknowledgement and the trust document's
// saving, sending and import.

#include "core/api/trust.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/api/local_state.h"
#include "core/tests/op_test_support.h"
#include "core/trust/trust_doc.h"
#include "testing/core/core_fixture.h"
#include "testing/core/run_op.h"

namespace velnor {
namespace {

using testing::CoreFixture;
using testing::run_op;
namespace trust = api::trust_api;

using testing::err;

struct TrustFixture : CoreFixture {
  std::vector<std::string> lines;
  TrustFixture() {
    state->device_id.set(std::string("me-1"));
    state->self_user_id.set(std::string("me"));
    state->clock = [] { return std::uint64_t{777}; };
    state->diagnostics = [this](std::string_view line) { lines.emplace_back(line); };
  }
  void owner(std::string device, std::string user, std::string fp, bool attested = true, bool revoked = false) {
    DeviceOwnerRow row{device, std::move(user), std::move(fp), attested, revoked, {}};
    if (attested) row = testing::attested_row(device, row.user_id, row.identity_fp, revoked);
    store->owners.insert_or_assign(device, std::move(row));
  }
  UserTrust user(const std::string& id) { return find_user_trust(state->trust_doc.get().users, id); }
  std::vector<TrustChange> changes() {
    const auto queued = state->trust_change_queue.get();
    return std::vector<TrustChange>(queued.begin(), queued.end());
  }
  std::size_t saves() { return std::count(store->calls.begin(), store->calls.end(), "set_trust_doc"); }
};

// An attestation whose identity key has the fingerprint `fp_byte` repeated, about the leaf key the
// recording engine gives the device (the bytes of its id).
proto::DeviceAttestation att(std::string user, std::string device, std::uint8_t fp_byte) {
  MlsBytes leaf(device.begin(), device.end());
  return proto::DeviceAttestation{std::vector<std::uint8_t>(32, fp_byte), std::move(user), std::move(device),
                                  std::move(leaf), {}};
}
const std::string kFpA = "aaaaaaaaaaaaaaaa";
const std::string kFpB = "bbbbbbbbbbbbbbbb";

TEST(CheckIdentityChange, FirstKeyIsSeenTheSameKeyChangesNothingAnotherIsAChange) {
  TrustFixture fx;
  ASSERT_TRUE(run_op(trust::check_identity_change(*fx.state, "b1", att("bob", "b1", 0xaa))));
  EXPECT_EQ(fx.store->owners.at("b1"), testing::attested_row("b1", "bob", kFpA));
  EXPECT_EQ(fx.user("bob").last_seen_fp, (Lww<std::optional<std::string>>{kFpA, 777, "me-1"}));
  EXPECT_TRUE(take_flag(fx.state->trustdoc_event_pending));
  EXPECT_TRUE(fx.changes().empty());
  EXPECT_EQ(fx.saves(), 1u);

  ASSERT_TRUE(run_op(trust::check_identity_change(*fx.state, "b1", att("bob", "b1", 0xaa))));
  EXPECT_FALSE(take_flag(fx.state->trustdoc_event_pending));
  EXPECT_EQ(fx.saves(), 1u);
  EXPECT_TRUE(fx.changes().empty());

  ASSERT_TRUE(run_op(trust::check_identity_change(*fx.state, "b1", att("bob", "b1", 0xbb))));
  ASSERT_EQ(fx.changes().size(), 1u);
  EXPECT_EQ(fx.changes()[0], (TrustChange{"", "bob", "b1", "identity_changed", 777}));
  EXPECT_EQ(fx.user("bob").last_seen_fp.value, kFpB);

  fx.store->failures.emplace("put_device_owner", CoreError::storage("full"));
  EXPECT_EQ(err(run_op(trust::check_identity_change(*fx.state, "b1", att("bob", "b1", 0xcc))).error()),
            "storage error: full");
  EXPECT_EQ(fx.user("bob").last_seen_fp.value, kFpB);
}

// A user's key is compared with every key already known of the user, not only with the last one seen
// in this document: a different key is never accepted silently.
TEST(CheckIdentityChange, KeyDifferentFromTheUsersKnownDevicesIsAChange) {
  TrustFixture fx;
  fx.owner("b1", "bob", kFpA);
  ASSERT_TRUE(run_op(trust::check_identity_change(*fx.state, "b2", att("bob", "b2", 0xbb))));
  ASSERT_EQ(fx.changes().size(), 1u);
  EXPECT_EQ(fx.changes()[0].action, "identity_changed");

  TrustFixture verified;
  verified.state->trust_doc.with([](TrustDoc& d) { d.users["bob"].verified_fp.set(std::string("aaaaaaaaaaaaaaaa"), 1, "x"); });
  ASSERT_TRUE(run_op(trust::check_identity_change(*verified.state, "b2", att("bob", "b2", 0xbb))));
  EXPECT_EQ(verified.changes().size(), 1u);
}

// A device that knows the account key from the trust document (the user verified their own account)
// takes no attestation of the user under another key, as a device holding the identity does not.
TEST(CheckIdentityChange, AnAttestationOfTheUserUnderAKeyTheAccountAnchorDeniesIsAConflict) {
  struct Case {
    const char* name;
    bool verified_self;  // the trust document holds the user's own account key, kFpA
    std::string device;
    std::uint8_t key;
    bool recorded;
  };
  const std::vector<Case> cases = {
      {"no anchor: taken on its word", false, "me-2", 0xbb, true},
      {"the verified key", true, "me-2", 0xaa, true},
      {"another key", true, "me-2", 0xbb, false},
      {"this device under the key it signs with", true, "me-1", 0xbb, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TrustFixture fx;
    fx.engine->fingerprint = kFpB;  // this device's own key, before it takes the account's
    if (c.verified_self)
      fx.state->trust_doc.with([](TrustDoc& d) { trust_mark_user(d.users, "me", kFpA, 1, "me-3"); });
    ASSERT_TRUE(run_op(trust::check_identity_change(*fx.state, c.device, att("me", c.device, c.key))));
    EXPECT_EQ(fx.store->owners.contains(c.device), c.recorded);
    const std::vector<TrustChange> changes = fx.changes();
    const bool conflict = std::any_of(changes.begin(), changes.end(),
                                      [](const TrustChange& t) { return t.action == "identity_conflict"; });
    EXPECT_EQ(conflict, !c.recorded);
    if (!c.recorded) {
      EXPECT_EQ(changes, (std::vector<TrustChange>{{"", "me", c.device, "identity_conflict", 777}}));
    }
  }
}

// Seeing an attestation again never lifts a revocation (it used to store revoked false every time).
TEST(CheckIdentityChange, KeepsARevocation) {
  TrustFixture fx;
  fx.owner("b1", "bob", kFpA, true, true);
  ASSERT_TRUE(run_op(trust::check_identity_change(*fx.state, "b1", att("bob", "b1", 0xaa))));
  EXPECT_TRUE(fx.store->owners.at("b1").revoked);
}

TEST(ConversationTrust, OneRowPerOwnerOthersFirstThenByUserId) {
  TrustFixture fx;
  fx.engine->identities["gdm:1"] = {"me-1", "c1", "b1", "x9", "b2"};
  fx.owner("me-1", "me", "1111111111111111");
  fx.owner("b1", "bob", kFpA);
  fx.owner("b2", "bob", kFpA);
  fx.owner("c1", "carol", kFpB, false);  // known but not attested
  auto rows = run_op(trust::conversation_trust(*fx.state, "gdm:1"));
  ASSERT_TRUE(rows) << err(rows.error());
  ASSERT_EQ(rows->size(), 4u);
  EXPECT_EQ((*rows)[0].user_id, "");  // x9 has no owner record
  EXPECT_EQ((*rows)[0].status, "unverified");
  EXPECT_FALSE((*rows)[0].attribution_verified);
  EXPECT_EQ((*rows)[1].user_id, "bob");
  EXPECT_EQ((*rows)[1].identity_fp, kFpA);
  EXPECT_TRUE((*rows)[1].attribution_verified);
  ASSERT_EQ((*rows)[1].devices.size(), 2u);
  EXPECT_EQ((*rows)[1].devices[0].device_id, "b1");  // leaf order
  EXPECT_EQ((*rows)[1].devices[0].leaf_fp, "0123456789abcdef");
  EXPECT_EQ((*rows)[2].user_id, "carol");
  EXPECT_EQ((*rows)[2].identity_fp, "");
  EXPECT_EQ((*rows)[3].user_id, "me");
  EXPECT_TRUE((*rows)[3].is_self);
  EXPECT_FALSE((*rows)[3].gates_send);
  // Unattributed devices ask the server for the conversation's attestations; nothing is awaited.
  ASSERT_EQ(fx.transport->sent_frames().size(), 1u);
  EXPECT_EQ(fx.transport->sent_frames()[0].request->get_if<proto::ConversationAttestationsRequest>()->conv, "gdm:1");
  EXPECT_EQ(fx.transport->recv_calls(), 0u);

  // The gate in row order, and its refusal text.
  auto gate = run_op(trust::send_gate(*fx.state, "gdm:1"));
  ASSERT_TRUE(gate);
  EXPECT_FALSE(gate->clear);
  ASSERT_EQ(gate->attention.size(), 3u);
  EXPECT_EQ(err(trust::trust_gate_error(*gate)), "trust_gate:,bob,carol");

  fx.engine->failures.emplace("member_fingerprints", CoreError::not_found());
  EXPECT_EQ(run_op(trust::send_gate(*fx.state, "gdm:1")).error().kind, CoreError::Kind::NotFound);
}

// Any member may make a leaf whose credential names bob's device: under another key than bob's
// attestation names, it is nobody's, and the conversation's attestations are asked for.
TEST(ConversationTrust, AMemberNamingAnAttestedDeviceUnderAnotherKeyIsNobodys) {
  TrustFixture fx;
  fx.engine->identities["gdm:1"] = {"me-1", "b1", "b1"};
  fx.engine->keys_at[{"gdm:1", 2}] = {0xEE};
  fx.owner("me-1", "me", "1111111111111111");
  fx.owner("b1", "bob", kFpA);
  auto rows = run_op(trust::conversation_trust(*fx.state, "gdm:1"));
  ASSERT_TRUE(rows) << err(rows.error());
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ((*rows)[0].user_id, "");
  ASSERT_EQ((*rows)[0].devices.size(), 1u);
  EXPECT_EQ((*rows)[0].devices[0].leaf_fp, fmt_identity_fingerprint(MlsBytes{0xEE}));
  EXPECT_EQ((*rows)[1].user_id, "bob");
  ASSERT_EQ((*rows)[1].devices.size(), 1u);
  EXPECT_TRUE((*rows)[1].attribution_verified);
  EXPECT_EQ(fx.transport->sent_frames().size(), 1u);
  EXPECT_FALSE(run_op(trust::send_gate(*fx.state, "gdm:1"))->clear);
}

TEST(ConversationTrust, OwnDevicesOnlyOrNoMembersAreClear) {
  TrustFixture fx;
  fx.engine->identities["dm:self"] = {"me-1", "me-2"};
  fx.owner("me-1", "me", kFpA);
  fx.owner("me-2", "me", kFpA);
  auto gate = run_op(trust::send_gate(*fx.state, "dm:self"));
  ASSERT_TRUE(gate);
  EXPECT_TRUE(gate->clear);
  EXPECT_TRUE(fx.transport->sent_frames().empty());  // everyone attributed: nothing asked
  fx.engine->identities["dm:empty"] = {};
  EXPECT_TRUE(run_op(trust::send_gate(*fx.state, "dm:empty"))->clear);
}

TEST(ConversationTrust, ConflictAsksEveryTimeAndAcknowledgingCannotLiftIt) {
  TrustFixture fx;
  fx.engine->identities["dm:1"] = {"b1", "b2"};
  fx.owner("b1", "bob", kFpB);
  fx.owner("b2", "bob", kFpA);
  ASSERT_TRUE(run_op(trust::acknowledge_send(*fx.state, "dm:1")));
  auto rows = run_op(trust::conversation_trust(*fx.state, "dm:1"));
  ASSERT_TRUE(rows);
  EXPECT_EQ((*rows)[0].status, "conflict");
  EXPECT_EQ((*rows)[0].identity_fp, kFpA);  // the smaller
  EXPECT_TRUE((*rows)[0].gates_send);
  EXPECT_EQ(fx.transport->sent_frames().size(), 2u);
}

// A peer's new device first attests with a key of its own, then again once it has taken the account
// identity over: the conflict lasts until that second attestation comes, and the conversation is asked
// for again on every look meanwhile. A device that attests with any other key keeps the conflict.
TEST(ConversationTrust, ConflictEndsWhenTheNewDeviceAttestsWithTheAccountKey) {
  struct Case {
    const char* name;
    std::uint8_t laptop_key;
    const char* status;
    bool clear_after_acknowledging;
  };
  const std::vector<Case> cases = {
      {"the account's key", 0xaa, "unverified", true},
      {"still a key of its own", 0xbb, "conflict", false},
      {"yet another key", 0xcc, "conflict", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TrustFixture fx;
    fx.engine->identities["dm:1"] = {"me-1", "a-desk", "a-laptop"};
    fx.owner("me-1", "me", "1111111111111111");
    ASSERT_TRUE(run_op(trust::check_identity_change(*fx.state, "a-desk", att("alice", "a-desk", 0xaa))));
    ASSERT_TRUE(run_op(trust::check_identity_change(*fx.state, "a-laptop", att("alice", "a-laptop", 0xbb))));
    auto before = run_op(trust::send_gate(*fx.state, "dm:1"));
    ASSERT_TRUE(before);
    ASSERT_EQ(before->attention.size(), 1u);
    EXPECT_EQ(before->attention[0].status, "conflict");
    EXPECT_EQ(fx.transport->sent_frames().size(), 1u);

    ASSERT_TRUE(run_op(trust::check_identity_change(*fx.state, "a-laptop", att("alice", "a-laptop", c.laptop_key))));
    ASSERT_TRUE(run_op(trust::acknowledge_send(*fx.state, "dm:1")));
    auto rows = run_op(trust::conversation_trust(*fx.state, "dm:1"));
    ASSERT_TRUE(rows);
    EXPECT_EQ((*rows)[0].user_id, "alice");
    EXPECT_EQ((*rows)[0].status, c.status);
    EXPECT_EQ(run_op(trust::send_gate(*fx.state, "dm:1"))->clear, c.clear_after_acknowledging);
    // Asked again on each of the three looks while the conflict lasted, never once it was over.
    EXPECT_EQ(fx.transport->sent_frames().size(), c.clear_after_acknowledging ? 1u : 4u);
  }
}

// An acknowledgement is never stored for the devices without an owner: it would stop every future
// unattributed device from gating, on every device of the account (this replaces the rule that stored it).
TEST(AcknowledgeSend, AcknowledgesTheGatingOwnersOnly) {
  TrustFixture fx;
  fx.engine->identities["dm:1"] = {"b1", "x9"};
  fx.owner("b1", "bob", kFpA);
  ASSERT_TRUE(run_op(trust::acknowledge_send(*fx.state, "dm:1")));
  EXPECT_EQ(fx.user("bob").acknowledged_fp, (Lww<std::optional<std::string>>{kFpA, 777, "me-1"}));
  EXPECT_FALSE(fx.state->trust_doc.get().users.contains(""));
  EXPECT_TRUE(take_flag(fx.state->trustdoc_event_pending));
  EXPECT_EQ(fx.saves(), 1u);
  auto gate = run_op(trust::send_gate(*fx.state, "dm:1"));
  ASSERT_EQ(gate->attention.size(), 1u);
  EXPECT_EQ(gate->attention[0].user_id, "");

  fx.engine->failures.emplace("member_fingerprints", CoreError::not_found());
  EXPECT_FALSE(run_op(trust::acknowledge_send(*fx.state, "dm:1")));
  EXPECT_EQ(fx.saves(), 1u);
}

TEST(VerifyUser, MarksTheOneFingerprintOfTheUsersDevicesInsideTheGroups) {
  TrustFixture fx;
  EXPECT_EQ(err(run_op(trust::verify_user(*fx.state, "bob")).error()),
            "no verified device attestation is known for this user yet");
  fx.owner("b1", "bob", kFpA, true, true);   // revoked
  fx.owner("b2", "bob", kFpB, false, false);  // unattested
  EXPECT_EQ(err(run_op(trust::verify_user(*fx.state, "bob")).error()),
            "no verified device attestation is known for this user yet");

  fx.owner("b3", "bob", kFpA);
  fx.owner("b4", "bob", kFpB);
  EXPECT_EQ(err(run_op(trust::verify_user(*fx.state, "bob")).error()),
            "this user's devices disagree about their identity key \u2014 do not verify");
  EXPECT_FALSE(fx.user("bob").verified_fp.value);

  // Only b3 is in a local secure group: its fingerprint is the one.
  fx.store->conversations = {"open:x", "dm:1", "dm:gone"};
  fx.engine->identities["dm:1"] = {"me-1", "b3"};
  fx.engine->identities["open:x"] = {"b4"};
  auto fp = run_op(trust::verify_user(*fx.state, "bob"));
  ASSERT_TRUE(fp) << err(fp.error());
  EXPECT_EQ(*fp, kFpA);
  EXPECT_EQ(fx.user("bob").verified_fp.value, kFpA);
  EXPECT_EQ(fx.user("bob").last_seen_fp.value, kFpA);
  EXPECT_EQ(fx.changes(), (std::vector<TrustChange>{{"", "bob", "", "trust_changed", 777}}));
  EXPECT_TRUE(take_flag(fx.state->trustdoc_event_pending));
}

TEST(Distrust, RecordsAndSavesWhateverTheUser) {
  TrustFixture fx;
  run_op([&]() -> boost::asio::awaitable<bool> {
    co_await trust::set_user_distrusted(*fx.state, "bob", true);
    co_await trust::set_device_distrusted(*fx.state, "carol", "c2", true);
    co_return true;
  }());
  EXPECT_EQ(fx.user("bob").distrusted, (Lww<bool>{true, 777, "me-1"}));
  EXPECT_TRUE(is_device_distrusted(fx.state->trust_doc.get().users, "carol", "c2"));
  EXPECT_EQ(fx.changes(), (std::vector<TrustChange>{{"", "bob", "", "trust_changed", 777},
                                                     {"", "carol", "c2", "trust_changed", 777}}));
  EXPECT_EQ(fx.saves(), 2u);
}

// A store that refuses the document is reported in one line; the operation still succeeds and the next
// change saves the whole document again.
TEST(SaveTrust, AFailedSaveIsOneLineAndTheNextChangeSavesAgain) {
  TrustFixture fx;
  fx.store->failures.emplace("set_trust_doc", CoreError::storage("disk full"));
  run_op([&]() -> boost::asio::awaitable<bool> {
    co_await trust::set_user_distrusted(*fx.state, "bob", true);
    co_return true;
  }());
  ASSERT_EQ(fx.lines.size(), 1u);
  EXPECT_NE(fx.lines[0].find("storage error: disk full"), std::string::npos);
  fx.store->failures.clear();
  run_op([&]() -> boost::asio::awaitable<bool> {
    co_await trust::set_device_distrusted(*fx.state, "bob", "b1", true);
    co_return true;
  }());
  ASSERT_TRUE(fx.store->trust_doc);
  EXPECT_EQ(parse_trust_doc(*fx.store->trust_doc), fx.state->trust_doc.get());
  EXPECT_TRUE(parse_trust_doc(*fx.store->trust_doc).users.at("bob").distrusted.value);
}

TEST(SyncTrust, SendsTheDocumentToTheSelfGroupWhenThereIsOne) {
  TrustFixture fx;
  ASSERT_TRUE(run_op(trust::sync_trust(*fx.state)));  // no self group
  fx.state->self_group_id.set(std::string("self:s"));
  ASSERT_TRUE(run_op(trust::sync_trust(*fx.state)));  // the default document
  EXPECT_TRUE(fx.transport->sent_frames().empty());

  fx.state->trust_doc.with([](TrustDoc& d) { d.version = 1; });  // no users, yet not the default
  ASSERT_TRUE(run_op(trust::sync_trust(*fx.state)));
  ASSERT_EQ(fx.transport->sent_frames().size(), 1u);
  const auto* m = fx.transport->sent_frames()[0].request->get_if<proto::MlsMessage>();
  EXPECT_EQ(m->group_id, "self:s");
  EXPECT_EQ(m->content_type, 4);
  EXPECT_EQ(m->payload, std::vector<std::uint8_t>{0x01});  // what the engine encrypted
  EXPECT_EQ(fx.engine->calls.back(), "encrypt");

  fx.state->device_id.set(std::nullopt);
  EXPECT_EQ(err(run_op(trust::sync_trust(*fx.state)).error()), "unauthorized");
  fx.state->device_id.set(std::string("me-1"));
  fx.engine->failures.emplace("encrypt", CoreError::crypto("no group"));
  EXPECT_EQ(err(run_op(trust::sync_trust(*fx.state)).error()), "crypto error: no group");
}

TEST(ImportTrust, MergesAndMarksOnlyUsersNeverVerified) {
  TrustFixture fx;
  ASSERT_TRUE(run_op(trust::import_trust(*fx.state, "not json")));
  EXPECT_EQ(fx.state->trust_doc.get(), TrustDoc{});

  fx.state->trust_doc.with([](TrustDoc& d) { d.users["carol"].verified_fp.set(std::string("old"), 5, "x"); });
  fx.store->verified = {{"b1", kFpA}, {"c1", kFpB}, {"d1", kFpA}};
  fx.owner("b1", "bob", kFpA);
  fx.owner("c1", "carol", kFpB);
  fx.owner("d1", "dave", kFpB);              // differs from the mark
  TrustDoc incoming;
  incoming.users["erin"].distrusted.set(true, 9, "other");
  ASSERT_TRUE(run_op(trust::import_trust(*fx.state, write_trust_doc(incoming))));
  EXPECT_TRUE(fx.user("erin").distrusted.value);
  EXPECT_EQ(fx.user("bob").verified_fp, (Lww<std::optional<std::string>>{kFpA, 777, "me-1"}));
  EXPECT_EQ(fx.user("carol").verified_fp.value, "old");
  EXPECT_FALSE(fx.user("dave").verified_fp.value);
  EXPECT_EQ(parse_trust_doc(*fx.store->trust_doc), fx.state->trust_doc.get());

  fx.store->failures.emplace("list_verified", CoreError::storage("busy"));
  EXPECT_EQ(err(run_op(trust::import_trust(*fx.state, "{}")).error()), "storage error: busy");
}

TEST(ImportTrust, RegistersStampedMoreThanADayAheadAreLeftOut) {
  TrustFixture fx;
  const std::int64_t now = 777;
  TrustDoc incoming;
  incoming.users["bob"].distrusted.set(true, now + kTrustClockSkewMs + 1, "other");
  incoming.users["bob"].distrusted_devices["b1"].set(true, now + kTrustClockSkewMs, "other");
  ASSERT_TRUE(run_op(trust::import_trust(*fx.state, write_trust_doc(incoming))));
  EXPECT_FALSE(fx.user("bob").distrusted.value);
  EXPECT_TRUE(fx.user("bob").distrusted_devices.at("b1").value) << "a day ahead is still in time";
  ASSERT_EQ(fx.lines.size(), 1u);
  EXPECT_EQ(fx.lines[0],
            "trust: 1 received register(s) stamped more than a day ahead of this device's clock left out");

  // Nothing left out: no line.
  ASSERT_TRUE(run_op(trust::import_trust(*fx.state, "{}")));
  EXPECT_EQ(fx.lines.size(), 1u);
}

}  // namespace
}  // namespace velnor
