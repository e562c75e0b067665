// Welcomes, commits and proposals: joining groups, adopting the own-devices group only once its members
// prove to be own devices, forgetting a "self:" group that removed this device, device changes from the
// membership before and after a commit, and the removals committed for others.

#include "core/api/group_changes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/api/backlog.h"
#include "core/api/early_handshakes.h"
#include "core/api/inbound.h"
#include "core/api/local_state.h"
#include "testing/core/core_fixture.h"
#include "testing/core/run_op.h"

namespace velnor {
namespace {

using testing::CoreFixture;
using testing::frame_of;
using testing::run_op;
namespace messaging = api::messaging;

struct GroupFixture : CoreFixture {
  GroupFixture() {
    state->device_id.set(std::string("me-1"));
    state->self_user_id.set(std::string("me"));
    state->clock = [] { return std::uint64_t{5000}; };
  }
  CoreResult<std::optional<CoreEvent::Message>> process(std::string conv, std::int32_t type,
                                                         std::vector<std::string> added = {},
                                                         std::vector<std::string> removed = {}) {
    proto::MlsMessage m;
    m.group_id = std::move(conv);
    m.content_type = type;
    m.sender_device = "x";
    m.sender_user = "me";
    m.payload = {0x01};
    m.added_devices = std::move(added);
    m.removed_devices = std::move(removed);
    return run_op(messaging::process_inbound_message(*state, std::move(m)));
  }
  CoreResult<void> attestations(proto::ConversationAttestations push) {
    return run_op(messaging::adopt_self_group_on_attestations(*state, push));
  }
  template <class T>
  std::vector<const T*> sent() {
    std::vector<const T*> out;
    for (const auto& f : transport->sent_frames())
      if (const T* r = f.request->get_if<T>()) out.push_back(r);
    return out;
  }
  std::vector<const proto::MlsMessage*> sent_mls() { return sent<proto::MlsMessage>(); }
};

proto::MemberAttestation member_attestation(std::string device, std::string user,
                                            std::vector<std::uint8_t> key = {7, 7}) {
  proto::DeviceAttestation att{std::move(key), user, device, {}, {}};
  return proto::MemberAttestation{std::move(device), std::move(user), std::move(att), false};
}

TEST(Welcome, RefusedWelcomeCountsAndPublishesKeyPackagesWhateverThePublishGives) {
  GroupFixture fx;
  fx.engine->failures.emplace("join_from_welcome", CoreError::crypto("bad"));
  fx.transport->fail_sends(CoreError::transport("not connected"));
  auto out = fx.process("", 1);
  ASSERT_TRUE(out);
  EXPECT_FALSE(*out);
  EXPECT_EQ(core_metrics(*fx.state).welcome_failed, 1u);
  EXPECT_EQ(std::count(fx.engine->calls.begin(), fx.engine->calls.end(), "new_key_package"), 5);
}

// Its sender sends a Welcome again until the server confirms it: a copy for a group already here, which
// the engine refuses (its key package is gone), is passed over, not counted as refused and answered with
// no key packages. One the engine takes for a group held already (this device was removed, and is added
// again) is joined as any other.
TEST(Welcome, AWelcomeForAGroupAlreadyHeldIsACopyUnlessTheEngineJoinsIt) {
  for (const bool joins : {false, true}) {
    SCOPED_TRACE(joins ? "added again" : "a copy");
    GroupFixture fx;
    fx.engine->epochs["dm:held"] = 3;
    fx.engine->joined_group = "dm:held";
    if (!joins) fx.engine->failures.emplace("join_from_welcome", CoreError::crypto("no matching key package"));
    auto out = fx.process("dm:held", 1);
    ASSERT_TRUE(out);
    EXPECT_FALSE(*out);
    EXPECT_EQ(core_metrics(*fx.state).welcome_failed, 0u);
    EXPECT_EQ(fx.store->conversations.empty(), !joins);
    EXPECT_TRUE(fx.transport->sent_frames().empty());
  }
}

TEST(Welcome, OrdinaryGroupIsJoinedAndListed) {
  GroupFixture fx;
  fx.engine->joined_group = "dm:joined";
  ASSERT_TRUE(fx.process("", 1));
  EXPECT_EQ(fx.store->conversations, (std::vector<std::string>{"dm:joined"}));
  fx.store->failures.emplace("add_conversation", CoreError::storage("full"));
  EXPECT_EQ(core_error_text(fx.process("", 1).error()), "storage error: full");
}

TEST(Welcome, SelfGroupWaitsForItsMembersAttestationsWhatEverTheEnvelopeSays) {
  GroupFixture fx;
  fx.engine->joined_group = "self:new";
  fx.engine->identities["self:new"] = {"me-2", "me-1"};
  ASSERT_TRUE(fx.process("", 1));
  EXPECT_FALSE(fx.state->self_group_id.get());
  EXPECT_TRUE(fx.store->conversations.empty());
  ASSERT_EQ(fx.sent<proto::ConversationAttestationsRequest>().size(), 1u);
  EXPECT_EQ(fx.sent<proto::ConversationAttestationsRequest>()[0]->conv, "self:new");

  // Attestations of another user, or none for a member: the group is an ordinary conversation.
  ASSERT_TRUE(fx.attestations({"self:new", {member_attestation("me-2", "mallory")}}));
  ASSERT_TRUE(fx.attestations({"self:new", {}}));
  EXPECT_FALSE(fx.state->self_group_id.get());
  EXPECT_EQ(fx.store->conversations, (std::vector<std::string>{"self:new"}));

  // Attestations that do not verify against the members' leaf keys prove nothing either.
  fx.engine->attestations_valid = false;
  ASSERT_TRUE(fx.attestations({"self:new", {member_attestation("me-2", "me")}}));
  EXPECT_FALSE(fx.state->self_group_id.get());
  EXPECT_EQ(fx.engine->verified_leaf_keys.back(), (MlsBytes{'m', 'e', '-', '2'}));

  fx.engine->attestations_valid = true;
  ASSERT_TRUE(fx.attestations({"self:new", {member_attestation("me-2", "me")}}));
  EXPECT_EQ(fx.state->self_group_id.get(), "self:new");
  EXPECT_EQ(fx.store->self_group, "self:new");
  EXPECT_TRUE(take_flag(fx.state->own_sync_pending));
}

TEST(Welcome, OwnDevicesMustShareOneIdentityKey) {
  GroupFixture fx;
  fx.engine->identities["self:new"] = {"me-1", "me-2", "me-3"};
  ASSERT_TRUE(fx.attestations(
      {"self:new", {member_attestation("me-2", "me", {1}), member_attestation("me-3", "me", {2})}}));
  EXPECT_FALSE(fx.state->self_group_id.get());
  ASSERT_TRUE(fx.attestations(
      {"self:new", {member_attestation("me-2", "me", {1}), member_attestation("me-3", "me", {1})}}));
  EXPECT_EQ(fx.state->self_group_id.get(), "self:new");
  // Pushes for groups this device is not in, or for the group already adopted, change nothing.
  fx.engine->identities["self:other"] = {"me-2"};
  ASSERT_TRUE(fx.attestations({"self:other", {member_attestation("me-2", "me", {1})}}));
  EXPECT_EQ(fx.state->self_group_id.get(), "self:new");
}

// A leaf of another key naming this device is another member, to be proven an own device like any other;
// a group holding only such a leaf is not this device's at all.
TEST(Welcome, ALeafOfAnotherKeyNamingThisDeviceIsNotThisDevice) {
  GroupFixture fx;
  fx.state->first_device.store(true);
  fx.engine->joined_group = "self:new";
  fx.engine->identities["self:new"] = {"me-1", "me-1"};
  fx.engine->keys_at[{"self:new", 0}] = {9, 9};
  fx.engine->epochs["self:new"] = 4;
  ASSERT_TRUE(fx.process("", 1));
  EXPECT_FALSE(fx.state->self_group_id.get());
  EXPECT_EQ(fx.sent<proto::ConversationAttestationsRequest>().size(), 1u);
  // The attestations name no key for it: this device leaves the group.
  ASSERT_TRUE(fx.attestations({"self:new", {}}));
  EXPECT_FALSE(fx.state->self_group_id.get());
  EXPECT_TRUE(fx.store->conversations.empty());
  ASSERT_EQ(fx.sent_mls().size(), 1u);
  EXPECT_EQ(fx.sent_mls()[0]->removed_devices, (std::vector<std::string>{"me-1"}));

  GroupFixture none;
  none.engine->identities["self:other"] = {"me-1"};
  none.engine->keys_at[{"self:other", 0}] = {9, 9};
  ASSERT_TRUE(none.attestations({"self:other", {}}));
  EXPECT_FALSE(none.state->self_group_id.get());
  EXPECT_TRUE(none.store->conversations.empty());
  EXPECT_TRUE(none.sent_mls().empty());
}

TEST(Welcome, DeviceHoldingTheIdentityAdoptsAtOnceFromAttestedOwnerRows) {
  GroupFixture fx;
  fx.state->first_device.store(true);
  fx.store->owners["me-2"] = testing::attested_row("me-2", "me", fx.engine->fingerprint);
  fx.engine->joined_group = "self:new";
  fx.engine->identities["self:new"] = {"me-2", "me-1"};
  ASSERT_TRUE(fx.process("", 1));
  EXPECT_EQ(fx.state->self_group_id.get(), "self:new");
  EXPECT_EQ(fx.store->conversations, (std::vector<std::string>{"self:new"}));
  EXPECT_TRUE(fx.sent<proto::ConversationAttestationsRequest>().empty());

  // The same Welcome again goes straight to listing the group.
  fx.store->calls.clear();
  ASSERT_TRUE(fx.process("", 1));
  EXPECT_EQ(std::count(fx.store->calls.begin(), fx.store->calls.end(), "set_self_group"), 0);
}

TEST(Welcome, SecondSelfGroupReplacesALoneCurrentOneOrIsLeft) {
  {  // the current group holds only this device and the new one proves the account key: replaced, forgotten
    GroupFixture fx;
    fx.state->first_device.store(true);
    fx.engine->fingerprint = fmt_identity_fingerprint(std::vector<std::uint8_t>{7, 7});
    fx.state->self_group_id.set(std::string("self:old"));
    fx.engine->identities["self:old"] = {"me-1"};
    fx.engine->identities["self:new"] = {"me-1", "me-2"};
    ASSERT_TRUE(fx.attestations({"self:new", {member_attestation("me-2", "me")}}));
    EXPECT_EQ(fx.state->self_group_id.get(), "self:new");
    EXPECT_EQ(std::count(fx.store->calls.begin(), fx.store->calls.end(), "forget_conversation"), 1);
    EXPECT_EQ(fx.store->conversations, (std::vector<std::string>{"self:new"}));
    EXPECT_TRUE(take_flag(fx.state->own_sync_pending));
  }
  {  // the current group joins two devices: this device proposes leaving the new one
    GroupFixture fx;
    fx.state->self_group_id.set(std::string("self:old"));
    fx.engine->identities["self:old"] = {"me-1", "me-3"};
    fx.engine->identities["self:new"] = {"me-1", "me-2"};
    fx.engine->epochs["self:new"] = 4;
    ASSERT_TRUE(fx.attestations({"self:new", {member_attestation("me-2", "me")}}));
    EXPECT_EQ(fx.state->self_group_id.get(), "self:old");
    EXPECT_TRUE(fx.store->conversations.empty());
    ASSERT_EQ(fx.sent_mls().size(), 1u);
    const proto::MlsMessage& p = *fx.sent_mls()[0];
    EXPECT_EQ(p.group_id, "self:new");
    EXPECT_EQ(p.content_type, 3);
    EXPECT_EQ(p.epoch, 4u);
    EXPECT_EQ(p.sender_device, "me-1");
    EXPECT_EQ(p.removed_devices, (std::vector<std::string>{"me-1"}));
  }
  {  // a lone current group, and a newcomer attested for this user under a key that is not the account's
    GroupFixture fx;
    fx.state->first_device.store(true);
    fx.state->self_group_id.set(std::string("self:old"));
    fx.engine->identities["self:old"] = {"me-1"};
    fx.engine->identities["self:new"] = {"me-1", "me-2"};
    fx.engine->epochs["self:new"] = 4;
    ASSERT_TRUE(fx.attestations({"self:new", {member_attestation("me-2", "me", {6, 6})}}));
    EXPECT_EQ(fx.state->self_group_id.get(), "self:old");
    EXPECT_TRUE(fx.store->conversations.empty());
    ASSERT_EQ(fx.sent_mls().size(), 1u);
    EXPECT_EQ(fx.sent_mls()[0]->removed_devices, (std::vector<std::string>{"me-1"}));
  }
}

TEST(Commit, DeviceChangesComeFromTheMembershipNotTheEnvelope) {
  GroupFixture fx;
  fx.store->owners["b2"] = testing::attested_row("b2", "bob", "fp");
  fx.engine->identities["gdm:1"] = {"me-1", "b1", "c1"};
  fx.engine->committed_identities["gdm:1"] = {"me-1", "b1", "b2", "x3"};
  ASSERT_TRUE(fx.process("gdm:1", 2, {"forged"}, {"b1"}));
  EXPECT_EQ(fx.state->trust_change_queue.get(),
            (std::deque<TrustChange>{{"gdm:1", "bob", "b2", "device_added", 5000},
                                     {"gdm:1", "", "x3", "device_added", 5000},
                                     {"gdm:1", "", "c1", "device_removed", 5000}}));

  // A commit that changes nobody, or one of the own-devices group, records nothing.
  fx.state->trust_change_queue.clear();
  ASSERT_TRUE(fx.process("gdm:1", 2, {"b9"}, {}));
  fx.state->self_group_id.set(std::string("self:me"));
  fx.engine->identities["self:me"] = {"me-1"};
  fx.engine->committed_identities["self:me"] = {"me-1", "me-2"};
  ASSERT_TRUE(fx.process("self:me", 2));
  EXPECT_TRUE(fx.state->trust_change_queue.get().empty());
}

TEST(Commit, FailedCommitCountsAsUndecryptable) {
  GroupFixture fx;
  fx.engine->failures.emplace("process_commit", CoreError::crypto("stale"));
  fx.engine->identities["gdm:1"] = {"me-1"};
  fx.engine->epochs = {{"gdm:1", 3}};  // held: not one that waits for its Welcome
  ASSERT_TRUE(fx.process("gdm:1", 2, {"b1"}));
  EXPECT_EQ(core_metrics(*fx.state).undecryptable, 1u);
  EXPECT_TRUE(fx.state->trust_change_queue.get().empty());
}

TEST(Commit, OtherSelfGroupThatRemovedThisDeviceIsForgottenOtherwiseLeft) {
  GroupFixture fx;
  fx.state->self_group_id.set(std::string("self:me"));
  fx.engine->identities["self:old"] = {"me-1", "me-2"};
  fx.engine->committed_identities["self:old"] = {"me-2"};
  fx.state->conv_meta_cache.with([](auto& c) { c["self:old"] = ConvMeta{}; });
  // The envelope's removal list does not name this device; the processed group does.
  ASSERT_TRUE(fx.process("self:old", 2, {}, {}));
  EXPECT_EQ(fx.engine->forgotten, (std::vector<std::string>{"self:old"}));
  EXPECT_EQ(std::count(fx.store->calls.begin(), fx.store->calls.end(), "forget_conversation"), 1);
  EXPECT_FALSE(fx.state->conv_meta_cache.get().contains("self:old"));
  EXPECT_TRUE(fx.state->trust_change_queue.get().empty());

  // Still a member: this device proposes leaving it; an envelope naming it changes nothing.
  fx.engine->identities["self:two"] = {"me-1", "me-2"};
  fx.engine->epochs["self:two"] = 1;
  ASSERT_TRUE(fx.process("self:two", 2, {}, {"me-1"}));
  EXPECT_EQ(fx.engine->forgotten.size(), 1u);
  ASSERT_EQ(fx.sent_mls().size(), 1u);
  EXPECT_EQ(fx.sent_mls()[0]->content_type, 3);
}

/// A proposal stored from `sender_leaf` that removes `removed_leaf`, with the identities the engine's
/// members of `group` give those leaves.
StoredProposal proposal(GroupFixture& fx, const std::string& group, std::uint32_t sender_leaf,
                        std::optional<std::uint32_t> removed_leaf) {
  const auto& ids = fx.engine->identities[group];
  StoredProposal p{ids.at(sender_leaf), std::nullopt, sender_leaf, removed_leaf};
  if (removed_leaf) p.removed = ids.at(*removed_leaf);
  return p;
}

/// A commit of `group` the engine cannot apply (it holds no such group): `fill` bytes of payload, each
/// commit told apart by its first byte.
proto::MlsMessage early_commit(std::string group, std::uint8_t n, std::size_t fill = 16) {
  proto::MlsMessage m;
  m.group_id = std::move(group);
  m.content_type = 2;
  m.payload.assign(fill, 0x5a);
  m.payload[0] = n;
  return m;
}

// Commits that come before their group's Welcome are kept in the profile, bounded by group in messages
// and bytes and over all groups in bytes: one beyond a bound pushes out the oldest of its group, then the
// oldest of all, each counted undecryptable. Before, 64 of any size were kept in memory, whatever their
// group: a server could pin 512 MiB until the program ended.
TEST(Commit, CommitsKeptForAWelcomeAreBoundedByGroupAndBytes) {
  constexpr std::size_t MiB = std::size_t{1} << 20;
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::size_t>> commits;  // group, bytes
    std::vector<std::uint8_t> kept;                            // the commits kept, by number
  };
  std::vector<std::pair<std::string, std::size_t>> many(messaging::kEarlyHandshakesPerGroup + 2, {"ch:a", 16});
  many.push_back({"ch:b", 16});
  std::vector<std::uint8_t> many_kept;
  for (std::uint8_t n = 2; n < many.size(); ++n) many_kept.push_back(n);
  const std::vector<Case> cases = {
      {"by messages in a group", many, many_kept},
      {"by bytes in a group", {{"ch:a", MiB}, {"ch:b", MiB}, {"ch:a", MiB}, {"ch:a", MiB}}, {1, 2, 3}},
      {"by bytes over all groups",
       {{"ch:a", 2 * MiB}, {"ch:b", 2 * MiB}, {"ch:c", 2 * MiB}, {"ch:d", 2 * MiB}, {"ch:e", MiB}},
       {1, 2, 3, 4}},
      {"one too large for a group", {{"ch:a", 2 * MiB + 1}, {"ch:a", 16}}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GroupFixture fx;
    fx.engine->failures.emplace("process_commit", CoreError::crypto("no such group"));
    std::uint64_t expected_unreadable = 0;
    for (std::size_t i = 0; i < c.commits.size(); ++i) {
      const auto n = static_cast<std::uint8_t>(i);
      ASSERT_TRUE(run_op(messaging::apply_commit(*fx.state, early_commit(c.commits[i].first, n, c.commits[i].second))));
    }
    expected_unreadable = c.commits.size() - c.kept.size();
    // The one sent again (its acknowledgement lost) is kept once.
    const std::size_t last = c.commits.size() - 1;
    ASSERT_TRUE(run_op(messaging::apply_commit(
        *fx.state, early_commit(c.commits[last].first, static_cast<std::uint8_t>(last), c.commits[last].second))));
    std::vector<std::uint8_t> in_memory;
    for (const EarlyHandshake& h : fx.state->early_handshakes.get()) in_memory.push_back(h.payload[0]);
    std::vector<std::uint8_t> stored;
    for (const EarlyHandshake& h : fx.store->early_handshakes) stored.push_back(h.payload[0]);
    EXPECT_EQ(in_memory, c.kept);
    EXPECT_EQ(stored, c.kept);
    EXPECT_EQ(core_metrics(*fx.state).undecryptable, expected_unreadable);
  }
}

// What the profile keeps is kept when its frame is acknowledged: a store that refuses fails the frame,
// which comes again.
TEST(Commit, ACommitKeptForAWelcomeThatTheProfileRefusesFailsItsFrame) {
  GroupFixture fx;
  fx.engine->failures.emplace("process_commit", CoreError::crypto("no such group"));
  fx.store->failures.emplace("keep_early_handshake", CoreError::storage("disk full"));
  auto applied = run_op(messaging::apply_commit(*fx.state, early_commit("ch:a", 1)));
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().kind, CoreError::Kind::Storage);
  EXPECT_TRUE(fx.state->early_handshakes.get().empty());
}

// A member's removal of itself is committed once the stream is read to its end, by its stored proposal:
// a commit made as it is applied would take the group on before the frames queued behind it are read.
TEST(Proposal, RemovalsAreCommittedFromTheStoredProposal) {
  GroupFixture fx;
  fx.state->self_group_id.set(std::string("self:me"));
  fx.store->owners["me-2"] = testing::attested_row("me-2", "me", "fp");
  fx.engine->epochs = {{"self:me", 2}, {"gdm:1", 3}};
  fx.engine->identities = {{"self:me", {"me-1", "me-2", "me-3", "x9"}}, {"gdm:1", {"me-1", "b1"}}};

  // Not a removal, whatever the envelope lists: nothing committed.
  fx.engine->stored_proposal = proposal(fx, "gdm:1", 1, std::nullopt);
  ASSERT_TRUE(fx.process("gdm:1", 3, {}, {"c1"}));
  EXPECT_TRUE(fx.sent_mls().empty());

  // In the own-devices group, another device's removal stays queued.
  fx.engine->stored_proposal = proposal(fx, "self:me", 1, 2);
  ASSERT_TRUE(fx.process("self:me", 3, {}, {"me-2"}));
  EXPECT_TRUE(fx.sent_mls().empty());
  // A self-removal from a device that is not an attested own device stays queued too.
  fx.engine->stored_proposal = proposal(fx, "self:me", 3, 3);
  ASSERT_TRUE(fx.process("self:me", 3, {}, {"x9"}));
  EXPECT_TRUE(fx.sent_mls().empty());

  fx.engine->stored_proposal = proposal(fx, "self:me", 1, 1);
  ASSERT_TRUE(fx.process("self:me", 3, {}, {}));
  EXPECT_TRUE(fx.sent_mls().empty()) << "not while the frame is applied";
  fx.transport->on_send({frame_of(proto::CommitAccepted{"self:me", 3}, "control")});
  run_op(api::decide_after_backlog(*fx.state));
  ASSERT_EQ(fx.sent_mls().size(), 1u);
  EXPECT_EQ(fx.sent_mls()[0]->content_type, 2);
  EXPECT_EQ(fx.sent_mls()[0]->removed_devices, (std::vector<std::string>{"me-2"}));
  EXPECT_EQ(std::count(fx.engine->calls.begin(), fx.engine->calls.end(), "commit_proposals"), 1);

  fx.engine->stored_proposal = proposal(fx, "gdm:1", 1, 1);
  ASSERT_TRUE(fx.process("gdm:1", 3, {}, {"forged"}));
  fx.transport->on_send({frame_of(proto::CommitAccepted{"gdm:1", 4}, "control")});
  run_op(api::decide_after_backlog(*fx.state));
  ASSERT_EQ(fx.sent_mls().size(), 2u);
  EXPECT_EQ(fx.sent_mls()[1]->group_id, "gdm:1");
  EXPECT_EQ(fx.sent_mls()[1]->removed_devices, (std::vector<std::string>{"b1"}));
}

// A credential names a device only by the word of whoever made the leaf: a leaf of another member's
// making may name b1 too. Before, sender and removed member were compared by the devices they name, and
// the device went to the server as removed whichever leaf left.
TEST(Proposal, ARemovalIsOfItsSendersOwnLeafAndNamesTheDeviceOnlyWhenNoOtherLeafDoes) {
  struct Case {
    const char* name;
    std::uint32_t sender_leaf;
    std::uint32_t removed_leaf;
    bool committed;
    std::vector<std::string> named;
  };
  const std::vector<Case> cases = {
      {"a leaf naming b1 removes b1's leaf", 2, 1, false, {}},
      {"b1's leaf removes a leaf naming b1", 1, 2, false, {}},
      {"a leaf naming b1 leaves, b1's own leaf stays", 2, 2, true, {}},
      {"b1 leaves, a leaf naming b1 stays", 1, 1, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GroupFixture fx;
    fx.transport->on_send({testing::end_of_stream()});
    fx.engine->epochs = {{"gdm:1", 3}};
    fx.engine->identities = {{"gdm:1", {"me-1", "b1", "b1"}}};
    fx.engine->leaf_keys = {{"b1", {0x0B}}};
    fx.engine->stored_proposal = proposal(fx, "gdm:1", c.sender_leaf, c.removed_leaf);
    ASSERT_TRUE(fx.process("gdm:1", 3, {}, {"b1"}));
    run_op(api::decide_after_backlog(*fx.state));
    ASSERT_EQ(fx.sent_mls().size(), c.committed ? 1u : 0u);
    const auto noted = fx.state->pending_leaves.get();
    if (c.committed) {
      EXPECT_EQ(fx.sent_mls()[0]->removed_devices, c.named);
      ASSERT_EQ(noted.count("gdm:1"), 1u);
      EXPECT_EQ(noted.at("gdm:1"), (std::vector<PendingLeave>{{c.removed_leaf, {0x0B}, "b1", 3}}));
      EXPECT_EQ(fx.store->pending_leaves.size(), 1u) << "kept in the profile too";
    } else {
      EXPECT_TRUE(noted.empty());
    }
  }
}

TEST(Proposal, AMembersRemovalOfAnotherMemberWaitsForItsSendersOwnCommit) {
  GroupFixture fx;
  fx.engine->epochs = {{"gdm:1", 3}};
  fx.engine->identities = {{"gdm:1", {"me-1", "b1", "c1"}}};
  for (const StoredProposal& p : {proposal(fx, "gdm:1", 1, 2), StoredProposal{"", std::string("c1"), std::nullopt, 2}}) {
    fx.engine->stored_proposal = p;
    ASSERT_TRUE(fx.process("gdm:1", 3, {}, {"c1"}));
  }
  EXPECT_TRUE(fx.sent_mls().empty());
  EXPECT_EQ(std::count(fx.engine->calls.begin(), fx.engine->calls.end(), "commit_proposals"), 0);
}

}  // namespace
}  // namespace velnor
