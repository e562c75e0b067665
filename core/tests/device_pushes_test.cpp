/*
 * Feeds device-related pushes through the same entry point as real frames and then reads their
 * effects from the state, the store and the engine double. The apply helper numbers the frames of
 * one stream, so pushes in a test build on each other in order. The first tests cover approvals
 * and rekey progress. The later ones cover attestations, which decide who owns a device and, from
 * that, who wrote the stored messages of that device.
 */
#include "core/events/device_pushes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/gcc_false_alarm.h"
#include "core/events/server_push.h"
#include "core/tests/event_test_support.h"
#include "testing/core/run_op.h"

namespace velnor {
namespace {

using testing::drain_events;
using testing::ev;
using testing::EventFixture;
using testing::frame_of;
using testing::run_op;

/// Applies `push` at `seq` of the stream "dev-1", by default as its next frame (one at or below the position
/// applied would be a frame sent twice, and passed over).
template <class T>
void apply(EventFixture& fx, T push, std::optional<std::uint64_t> at_seq = std::nullopt) {
  auto at = fx.store->cursors.find("dev-1");
  // Without a stored position the first frame is 1; after a position of 11 the next is 12.
  const auto seq = at_seq.value_or(static_cast<std::uint64_t>(at == fx.store->cursors.end() ? 1 : at->second + 1));
  auto out = run_op(api::apply_server_event(*fx.state, frame_of(std::move(push), "dev-1", seq)));
  // A failed ASSERT leaves only this helper, and the calling test goes on with its next line.
  ASSERT_TRUE(out.has_value());
  // The call succeeds but hands back no event, so tests have to look for the effect in the state
  // or the store.
  ASSERT_FALSE(out->has_value());
}

TEST(DevicePushes, ResolutionRemovesEveryRequestOfThatIdOrDevice) {
  EventFixture fx;
  apply(fx, proto::ApprovalRequest{"r1", "phone", "Berlin", "fp1", 100, "d2"});
  apply(fx, proto::ApprovalRequest{"r2", "tablet", "Rome", "fp2", 102, "d4"});
  EXPECT_TRUE(drain_events(*fx.state).empty());  // the poll reports requests, not the push

  // Matches by request id although the device differs: r1 was asked for by d2, not d9. The next
  // resolution works the other way round, with an unknown id and the device d4 of r2.
  apply(fx, proto::ApprovalResolved{"d9", "r1", false, false, "phone"});
  EXPECT_EQ(fx.state->pending_approvals.get().size(), 1u);
  apply(fx, proto::ApprovalResolved{"d4", "r-none", false, false, "tablet"});
  EXPECT_TRUE(fx.state->pending_approvals.get().empty());
  apply(fx, proto::ApprovalResolved{"d7", "r7", false, false, "unknown"});  // matches nothing: still queued
  EXPECT_EQ(drain_events(*fx.state).size(), 3u);
}

TEST(DevicePushes, ARepeatedApprovalRequestReplacesTheOneOfItsIdInsteadOfPilingUp) {
  EventFixture fx;
  // Fifty equal requests leave one entry. The next one with the id r1 then brings a new device and
  // name, and the later values are the ones kept.
  for (int i = 0; i < 50; ++i) apply(fx, proto::ApprovalRequest{"r1", "phone", "Berlin", "fp1", 100, "d2"});
  apply(fx, proto::ApprovalRequest{"r1", "phone again", "Berlin", "fp1", 101, "d3"});
  apply(fx, proto::ApprovalRequest{"r2", "tablet", "Rome", "fp2", 102, "d4"});
  EXPECT_EQ(fx.state->pending_approvals.get(),
            (std::vector<ApprovalRequestRecord>{{"r1", "d3", "phone again", "fp1", "Berlin"},
                                                {"r2", "d4", "tablet", "fp2", "Rome"}}));
}

// GCC 12's false -Wrestrict on a literal joined to a string (base/gcc_false_alarm.h), which it places at
// the test's closing brace.
VELNOR_GCC_FALSE_ALARM("-Wrestrict")
TEST(DevicePushes, ApprovalRequestsOfDistinctIdsAreBoundedKeepingTheNewest) {
  EventFixture fx;
  std::vector<std::string> lines;
  fx.state->diagnostics = [&](std::string_view line) { lines.emplace_back(line); };
  constexpr std::size_t kRequests = 20'000;
  for (std::size_t i = 0; i < kRequests; ++i) {
    // Calls the handler directly, without frames, stream positions or acknowledgements for 20,000
    // requests.
    apply_approval_request(*fx.state,
                           proto::ApprovalRequest{"r" + std::to_string(i), "phone", "Oslo", "fp", 0, "d2"});
  }
  const auto pending = fx.state->pending_approvals.get();
  ASSERT_EQ(pending.size(), kMaxPendingApprovals);
  // With the limit of 64 named in the report, the entries left are r19936 to r19999: the front
  // moves on while new ones join at the back.
  EXPECT_EQ(pending.front().request_id, "r" + std::to_string(kRequests - kMaxPendingApprovals));
  EXPECT_EQ(pending.back().request_id, "r" + std::to_string(kRequests - 1));
  // One line for all 19,936 dropped requests, so a flood of requests does not become a flood of
  // reports. The 64 in the text must change together with the constant.
  EXPECT_EQ(lines,
            std::vector<std::string>{"more than 64 approval requests are pending: the oldest are dropped"});
}
VELNOR_GCC_FALSE_ALARM_END

TEST(DevicePushes, ApprovingAnotherOwnDeviceAsksForTheSelfGroupCheck) {
  struct Case {
    const char* name;
    std::optional<std::string> own_id;
    std::string device_id;
    bool approved;
    bool check;
  };
  // The check needs an approval, a named device, and an id that is not this device's own. A device
  // without an id yet cannot match, so the named one counts as another.
  const std::vector<Case> cases = {
      {"another device", "d1", "d2", true, true},
      {"this device has no id yet", std::nullopt, "d2", true, true},
      {"this device", "d1", "d1", true, false},
      {"refused", "d1", "d2", false, false},
      {"no device named", "d1", "", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EventFixture fx;
    fx.state->device_id.set(c.own_id);
    apply(fx, proto::ApprovalResolved{c.device_id, "r1", c.approved, false, "n"});
    EXPECT_EQ(fx.state->self_group_check_pending.load(), c.check);
    // The resolution is queued in every case, whether or not it asks for the check.
    EXPECT_EQ(fx.state->approval_resolved_queue.get().size(), 1u);
  }
}

TEST(DevicePushes, DeviceApprovedCountsOnlyForThisDevice) {
  struct Case {
    const char* name;
    std::optional<std::string> own_id;
    std::string device_id;
    bool applies;
  };
  // The empty name is treated the opposite way from ApprovalResolved: here it means this device.
  // An unknown own id does not match d2, so the approval of another device is not taken as one's
  // own.
  const std::vector<Case> cases = {
      {"this device", "d1", "d1", true},
      {"no device named", "d1", "", true},
      {"another device", "d1", "d2", false},
      {"another device while this has no id", std::nullopt, "d2", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EventFixture fx;
    fx.state->device_id.set(c.own_id);
    fx.state->device_approved.store(false);
    apply(fx, proto::DeviceApproved{c.device_id}, 11);
    EXPECT_EQ(fx.state->device_approved.load(), c.applies);
    EXPECT_EQ(fx.state->approved_event_pending.load(), c.applies);
    EXPECT_EQ(fx.store->cursors.at("dev-1"), 11);  // recorded and acknowledged either way
    // The single frame sent is the acknowledgement, which goes out even for an approval meant for
    // another device.
    EXPECT_EQ(fx.transport->sent_frames().size(), 1u);
  }
}

TEST(DevicePushes, RekeyProgressIsReplacedAndRemovedAtZeroTotal) {
  EventFixture fx;
  apply(fx, proto::RekeyProgress{"g", 0, 0, {}, {}});  // nothing to remove: no change
  EXPECT_TRUE(fx.state->rekey_progress_map.get().empty());
  apply(fx, proto::RekeyProgress{"g", 1, 4, {"d1"}, {}});
  // Replaces the whole record and merges nothing: d1 from the push before is gone, and only the
  // pending d3 is left.
  apply(fx, proto::RekeyProgress{"g", 2, 4, {}, {proto::RekeyPendingDevice{"d3", 5, true}}});
  EXPECT_EQ(fx.state->rekey_progress_map.get().at("g"),
            (RekeyProgressRecord{2, 4, {}, {proto::RekeyPendingDevice{"d3", 5, true}}}));
  // The total of 0 decides the removal, even though the count before it is 4.
  apply(fx, proto::RekeyProgress{"g", 4, 0, {}, {}});
  EXPECT_TRUE(fx.state->rekey_progress_map.get().empty());
}

/// An attestation of `device` for `user`, about the leaf key `leaf_key`.
proto::DeviceAttestation attestation(std::string user, std::string device, MlsBytes leaf_key = {0xD2}) {
  return proto::DeviceAttestation{{1}, std::move(user), std::move(device), std::move(leaf_key), {3}};
}

// The entry names a device and a user of its own, beside those inside the attestation, so a test
// can make the two disagree.
proto::MemberAttestation member(std::string device, std::string user,
                                std::optional<proto::DeviceAttestation> att, bool revoked = false) {
  return proto::MemberAttestation{std::move(device), std::move(user), std::move(att), revoked};
}

// The row expected when no attestation is accepted: the entry's user is still recorded, but
// without key text, leaf key or the attested flag.
DeviceOwnerRow unattested(std::string device, std::string user) {
  return {std::move(device), std::move(user), "", false, false};
}

// An attestation counts only if the engine accepts it and its user, device and leaf key agree with
// the entry and the group. An entry without a user takes it from the attestation.
TEST(DevicePushes, AttestationsRecordOwnersAndReportTrustChanges) {
  struct Case {
    const char* name;
    proto::MemberAttestation entry;
    bool engine_accepts;
    bool identity_checked;
    DeviceOwnerRow stored;
  };
  const MlsBytes key = {0xD2, 0x1F};
  const DeviceOwnerRow attested{"d2", "bob", "fp", true, false, key};
  const std::vector<Case> cases = {
      {"accepted", member("d2", "bob", attestation("bob", "d2", key)), true, true, attested},
      {"accepted without user", member("d2", "", attestation("bob", "d2", key)), true, true, attested},
      {"no attestation", member("d2", "bob", std::nullopt), true, false, unattested("d2", "bob")},
      {"refused by the engine", member("d2", "bob", attestation("bob", "d2", key)), false, false, unattested("d2", "bob")},
      {"another user", member("d2", "mallory", attestation("bob", "d2", key)), true, false, unattested("d2", "mallory")},
      {"about another device", member("d2", "bob", attestation("bob", "d9", key)), true, false, unattested("d2", "bob")},
      {"about another leaf key", member("d2", "bob", attestation("bob", "d2", {0xD2})), true, false,
       unattested("d2", "bob")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EventFixture fx;
    fx.store->owners.emplace("d2", DeviceOwnerRow{"d2", "", "fp-text", false, false});  // known, not attested
    // Makes d2 a member of the group with a two-byte leaf key, which the one-byte key in the last
    // row must fail to match.
    fx.engine->identities["ch:a"] = {"d1", "d2"};
    fx.engine->leaf_keys["d2"] = {0xD2, 0x1F};
    fx.engine->attestations_valid = c.engine_accepts;
    apply(fx, proto::ConversationAttestations{"ch:a", {c.entry}});
    // The identity check runs only after the attestation has been accepted, so refused rows must
    // not reach it.
    EXPECT_EQ(fx.services->identity_checks.size(), c.identity_checked ? 1u : 0u);
    // Checked against the device's leaf key in the group, never against the owner row's text.
    for (const auto& key : fx.engine->verified_leaf_keys) EXPECT_EQ(key, (MlsBytes{0xD2, 0x1F}));
    // In the refused rows the key text known from before is cleared as well, not kept beside the
    // new user.
    EXPECT_EQ(fx.store->owners.at("d2"), c.stored);
    EXPECT_TRUE(fx.state->trustdoc_event_pending.load());
    auto changes = fx.state->trust_change_queue.get();
    // Each row changes the stored owner in some way, so even a refused attestation reports one
    // change. The report carries no user.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].action, "trust_changed");
    EXPECT_EQ(changes[0].user, "");
  }
}

// Once the owner of d2 is proven, its stored messages of that conversation take the user and lose
// the unverified mark. The reach is narrow: the same device, the same group, and for the signed-in
// user also the account's own key.
TEST(DevicePushes, AnAttestationAttributesTheStoredUnverifiedMessagesOfItsDevice) {
  const auto unverified = [](std::string id, std::string device, std::string user = "") {
    WireMessage m;
    m.id = std::move(id);
    m.sender = std::move(device);
    m.sender_user = std::move(user);
    m.unverified = true;
    return m;
  };
  struct Case {
    const char* name;
    std::string user;
    bool holds_account;  // the row the check writes carries "fp", not the account key
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"another user's device", "bob", false, "bob"},
      {"an own device", "me", false, "me"},
      {"the signed-in user under another key than the account's", "me", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EventFixture fx;
    fx.state->self_user_id.set(std::string("me"));
    // Makes this device one that holds the account key, so a device claiming the signed-in user
    // can be compared with it. In the last case that comparison fails and the message keeps its
    // empty user.
    fx.state->first_device.store(c.holds_account);
    fx.store->messages["ch:a"] = {unverified("m1", "d2"), unverified("m2", "d3", "carol")};
    fx.store->messages["gdm:2"] = {unverified("m3", "d2", "bobby")};
    fx.engine->identities["ch:a"] = {"d1", "d2"};
    fx.engine->leaf_keys["d2"] = {0xD2};
    apply(fx, proto::ConversationAttestations{"ch:a", {member("d2", c.user, attestation(c.user, "d2"))}});
    const WireMessage& m = fx.store->messages["ch:a"][0];
    EXPECT_EQ(m.sender_user, c.shown);
    // An empty shown name doubles as the expectation that the message stays unverified.
    EXPECT_EQ(m.unverified, c.shown.empty());
    EXPECT_TRUE(fx.store->messages["ch:a"][1].unverified);  // another device's stays as it was
    EXPECT_EQ(fx.store->messages["ch:a"][1].sender_user, "carol");
    // The attestation is about the device's leaf in this conversation's group: what another group's
    // member naming d2 wrote is that group's to attribute, by that member's own key.
    EXPECT_TRUE(fx.store->messages["gdm:2"][0].unverified);
    EXPECT_EQ(fx.store->messages["gdm:2"][0].sender_user, "bobby");
  }
}

// A leaf of another key names d2 in the same group: a stored message of d2 may be either leaf's, and no
// attestation tells which. Before, every unverified message stored under d2 took the attested owner.
TEST(DevicePushes, WhereALeafOfAnotherKeyNamesTheDeviceItsStoredMessagesStayUnverified) {
  for (const bool forged_leaf : {false, true}) {
    SCOPED_TRACE(forged_leaf ? "two leaves name d2" : "one leaf names d2");
    EventFixture fx;
    WireMessage m;
    m.id = "m1";
    m.sender = "d2";
    m.unverified = true;
    fx.store->messages["ch:a"] = {m};
    fx.engine->identities["ch:a"] = {"d1", "d2"};
    fx.engine->leaf_keys["d2"] = {0xD2};
    if (forged_leaf) {
      // The place in the identity list is the leaf index: d1 is 0, the real d2 is 1 and this one
      // is 2, which is why the other key is set for index 2.
      fx.engine->identities["ch:a"].push_back("d2");
      fx.engine->keys_at[{"ch:a", 2}] = {0xEE};
    }
    apply(fx, proto::ConversationAttestations{"ch:a", {member("d2", "bob", attestation("bob", "d2"))}});
    // The owner row is written as attested in both runs. The second leaf holds back only the
    // attribution of messages.
    EXPECT_EQ(fx.store->owners.at("d2"), (DeviceOwnerRow{"d2", "bob", "fp", true, false, {0xD2}}));
    EXPECT_EQ(fx.store->messages["ch:a"][0].unverified, forged_leaf);
  }
}

TEST(DevicePushes, UnknownDeviceIsStoredUnattestedAndRevocationMarks) {
  EventFixture fx;
  // d5 is not in the engine's group, so its attestation is not even looked at. The entry's user
  // and revocation are still stored.
  apply(fx, proto::ConversationAttestations{"ch:a", {member("d5", "carol", attestation("carol", "d5"), true)}});
  EXPECT_TRUE(fx.services->identity_checks.empty());  // no member of the group: no leaf key to prove
  EXPECT_TRUE(fx.engine->verified_leaf_keys.empty());
  EXPECT_EQ(fx.store->owners.at("d5"), (DeviceOwnerRow{"d5", "carol", "", false, true}));
}

// The entry says not revoked, yet the mark stays: a later push can set a revocation but not take
// it back.
TEST(DevicePushes, UnattestedEntryKeepsARevocation) {
  EventFixture fx;
  fx.store->owners.emplace("d2", DeviceOwnerRow{"d2", "bob", "", false, true});
  apply(fx, proto::ConversationAttestations{"ch:a", {member("d2", "bob", std::nullopt)}});
  EXPECT_TRUE(fx.store->owners.at("d2").revoked);
}

// The stored row already equals what this entry would write, so neither the event flag nor the
// change queue may move. Without that comparison each repeated push would announce a change.
TEST(DevicePushes, UnchangedOwnersRecordNoTrustChange) {
  EventFixture fx;
  fx.store->owners.emplace("d2", unattested("d2", "bob"));
  apply(fx, proto::ConversationAttestations{"ch:a", {member("d2", "bob", std::nullopt)}});
  EXPECT_FALSE(fx.state->trustdoc_event_pending.load());
  EXPECT_TRUE(fx.state->trust_change_queue.get().empty());
}

// The entries are handled in order and the first error ends the push. d1's row is in place before
// its revocation fails, so a part of the work stays.
TEST(DevicePushes, AttestationFailureStopsTheEntriesAndIsDropped) {
  EventFixture fx;
  fx.store->failures.emplace("revoke_device_owner", CoreError::storage("busy"));
  apply(fx, proto::ConversationAttestations{"ch:a", {member("d1", "a", std::nullopt, true), member("d2", "b", std::nullopt)}}, 8);
  EXPECT_TRUE(fx.store->owners.contains("d1"));   // written before the failure
  EXPECT_FALSE(fx.store->owners.contains("d2"));  // never reached
  EXPECT_FALSE(fx.state->trustdoc_event_pending.load());
  // The position still moves to 8, so the frame counts as applied and the error is not handed to
  // the caller.
  EXPECT_EQ(fx.store->cursors.at("dev-1"), 8);
}

}  // namespace
}  // namespace velnor
