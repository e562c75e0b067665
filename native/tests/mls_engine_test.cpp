#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

#include "core/core_error.h"
#include "mls/codec.h"
#include "mls/messages.h"
#include "mls/storage.h"
#include "native/mls_engine/device_mls_engine.h"
#include "native/mls_engine/engine_seam.h"
#include "core/trust/trust_doc.h"
#include "native/mls_engine/mls_config.h"
#include "native/mls_engine/staged_storage.h"
#include "native/sqlcipher/statement.h"
#include "native/tests/store_test_support.h"

namespace velnor::native {
namespace {

using testing::commit_points;
using testing::file_bytes;
using testing::TempDir;

MlsBytes b(std::string_view s) { return MlsBytes(s.begin(), s.end()); }
std::string err(const CoreError& e) { return core_error_text(e); }

// One device: a profile database in its own folder, the provider over it, and the engine with the two key
// pairs kept there. Reopening closes the database and builds everything again from the file.
class Device {
 public:
  /// `open_now` false leaves the folder empty until open(), for a test to put files in it first.
  explicit Device(bool encrypted = false, bool open_now = true) : encrypted_(encrypted) {
    if (open_now) open();
  }

  void open() {
    engine_.reset();
    provider_.reset();
    db_.reset();
    auto db = encrypted_ ? open_profile_db(dir_.path() / "velnor.db", "test key")
                         : open_database(dir_.path() / "velnor.db", std::nullopt);
    ASSERT_TRUE(db) << err(db.error());
    db_ = *db;
    provider_ = new_mls_provider(db_);
    auto device = key("identity_key");
    auto cross = key("cross_signing_key");
    engine_ = std::make_unique<DeviceMlsEngine>(provider_, std::move(device), "velnor-desktop", std::move(cross));
    if (!identity_.empty()) engine_->set_credential_identity(identity_);
  }
  const std::filesystem::path& folder() const { return dir_.path(); }
  void set_identity(std::string_view id) {
    identity_ = b(id);
    engine_->set_credential_identity(identity_);
  }

  DeviceMlsEngine& operator*() { return *engine_; }
  DeviceMlsEngine* operator->() { return engine_.get(); }
  MlsProvider& provider() { return *provider_; }
  ProfileDb& db() { return *db_; }
  MlsBytes leaf_key() {
    auto pub = meta_get(*db_, "identity_key");
    return **pub;
  }

 private:
  // The stored pair for the public key kept under `meta`, or a new pair stored with its public key.
  mls::SigningKey key(std::string_view meta) {
    auto stored = meta_get(*db_, meta);
    if (stored && *stored) {
      auto pair = mls::load_signing_key(*provider_, **stored);
      EXPECT_TRUE(pair);
      return *pair;
    }
    auto fresh = mls::SigningKey::generate();
    EXPECT_TRUE(mls::store_signing_key(*provider_, fresh));
    EXPECT_TRUE(meta_put(*db_, meta, fresh.public_key()));
    return fresh;
  }

  bool encrypted_;
  TempDir dir_;
  ProfileDbHandle db_;
  MlsProviderHandle provider_;
  std::unique_ptr<DeviceMlsEngine> engine_;
  MlsBytes identity_;
};

const MlsBytes kDm = b("dm:alice-bob");

// alice creates a group and admits bob through a key package, a commit and a Welcome.
void admit(Device& owner, Device& joiner, const MlsBytes& group) {
  auto kp = joiner->new_key_package();
  ASSERT_TRUE(kp) << err(kp.error());
  auto added = owner->add_member(group, kp->key_package);
  ASSERT_TRUE(added) << err(added.error());
  ASSERT_TRUE(owner->merge_pending_commit(group));
  auto joined = joiner->join_from_welcome(added->welcome);
  ASSERT_TRUE(joined) << err(joined.error());
  EXPECT_EQ(joined->group_id, std::string(group.begin(), group.end()));
}

/// `owner` adds `joiner` to a group `member` is in too, and `member` takes the commit.
void admit_beside(Device& owner, Device& member, Device& joiner, const MlsBytes& group) {
  auto kp = joiner->new_key_package();
  ASSERT_TRUE(kp) << err(kp.error());
  auto added = owner->add_member(group, kp->key_package);
  ASSERT_TRUE(added) << err(added.error());
  ASSERT_TRUE(owner->merge_pending_commit(group));
  ASSERT_TRUE(member->process_commit(group, added->commit));
  ASSERT_TRUE(joiner->join_from_welcome(added->welcome));
}

TEST(MlsEngine, TwoDevicesOnRealDatabasesTalkLeaveAndSurviveReopening) {
  Device alice(true), bob(true);
  alice.set_identity("dev-alice");
  bob.set_identity("dev-bob");
  ASSERT_TRUE(alice->create_group(kDm));
  EXPECT_EQ(*alice->epoch(kDm), 0u);

  auto kp = bob->new_key_package();
  ASSERT_TRUE(kp) << err(kp.error());
  auto added = alice->add_member(kDm, kp->key_package);
  ASSERT_TRUE(added) << err(added.error());
  EXPECT_EQ(*alice->epoch(kDm), 0u);  // staged, not applied
  auto second = alice->add_member(kDm, kp->key_package);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().kind, CoreError::Kind::Crypto);
  ASSERT_TRUE(alice->merge_pending_commit(kDm));
  EXPECT_EQ(*alice->epoch(kDm), 1u);
  EXPECT_EQ(*alice->member_identities(kDm), (std::vector<std::string>{"dev-alice", "dev-bob"}));

  auto joined = bob->join_from_welcome(added->welcome);
  ASSERT_TRUE(joined) << err(joined.error());
  EXPECT_EQ(*joined, (JoinedGroup{"dm:alice-bob", "dev-alice"}));
  EXPECT_EQ(*bob->epoch(kDm), 1u);
  // Both list the same members; each marks its own leaf.
  auto at_bob = *bob->member_fingerprints(kDm);
  auto at_alice = *alice->member_fingerprints(kDm);
  ASSERT_EQ(at_bob.size(), 2u);
  EXPECT_TRUE(at_alice[0].own && !at_alice[1].own && !at_bob[0].own && at_bob[1].own);
  for (auto& m : at_bob) m.own = false;
  for (auto& m : at_alice) m.own = false;
  EXPECT_EQ(at_bob, at_alice);

  // The Welcome used bob's key package up.
  auto again = bob->join_from_welcome(added->welcome);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().kind, CoreError::Kind::Crypto);

  auto to_bob = alice->encrypt(kDm, b("hello bob"));
  ASSERT_TRUE(to_bob) << err(to_bob.error());
  EXPECT_EQ(bob->decrypt(kDm, *to_bob)->plaintext, b("hello bob"));
  auto to_alice = bob->encrypt(kDm, b("hi alice"));
  ASSERT_TRUE(to_alice);
  // The sender is the leaf that signed: its credential's device and its signature key.
  const MlsBytes bob_key = alice->member_fingerprints(kDm)->at(1).signature_key;
  ASSERT_FALSE(bob_key.empty());
  EXPECT_EQ(*alice->decrypt(kDm, *to_alice), (DecryptedMessage{b("hi alice"), "dev-bob", bob_key}));
  // Replays, and one's own messages, do not open.
  EXPECT_EQ(err(bob->decrypt(kDm, *to_bob).error()), "message cannot be decrypted on this device");
  EXPECT_EQ(alice->decrypt(kDm, *to_bob).error().kind, CoreError::Kind::CannotDecrypt);

  // Everything is in the files: both devices carry on after reopening.
  alice.open();
  bob.open();
  EXPECT_EQ(*alice->epoch(kDm), 1u);
  auto later = bob->encrypt(kDm, b("after reopening"));
  ASSERT_TRUE(later) << err(later.error());
  EXPECT_EQ(alice->decrypt(kDm, *later)->plaintext, b("after reopening"));

  // bob leaves: his proposal is queued by alice and committed.
  auto leave = bob->leave_group(kDm);
  ASSERT_TRUE(leave) << err(leave.error());
  EXPECT_EQ(*bob->epoch(kDm), 1u);
  auto queued = alice->store_proposal(kDm, *leave);
  ASSERT_TRUE(queued) << err(queued.error());
  EXPECT_EQ(*queued, (StoredProposal{"dev-bob", "dev-bob", 1u, 1u}));
  EXPECT_EQ(alice->encrypt(kDm, b("x")).error().kind, CoreError::Kind::Crypto);  // commit the proposal first
  auto commit = alice->commit_proposals(kDm);
  ASSERT_TRUE(commit) << err(commit.error());
  ASSERT_TRUE(alice->merge_pending_commit(kDm));
  EXPECT_EQ(*alice->member_identities(kDm), (std::vector<std::string>{"dev-alice"}));
  ASSERT_TRUE(bob->process_commit(kDm, *commit));
  EXPECT_EQ(bob->encrypt(kDm, b("x")).error().kind, CoreError::Kind::Crypto);  // removed
  EXPECT_EQ(bob->merge_pending_commit(kDm).error().kind, CoreError::Kind::Crypto);
  EXPECT_TRUE(alice->encrypt(kDm, b("alone")));
}

TEST(MlsEngine, RemovedMemberProcessesTheCommitAndTheOthersMoveOn) {
  Device alice, bob, carol;
  alice.set_identity("a");
  bob.set_identity("b");
  carol.set_identity("c");
  ASSERT_TRUE(alice->create_group(kDm));
  admit(alice, bob, kDm);
  ASSERT_NO_FATAL_FAILURE(admit_beside(alice, bob, carol, kDm));

  auto leaf = alice->find_member(kDm, b("b"));
  ASSERT_TRUE(leaf);
  ASSERT_EQ(*leaf, std::optional<std::uint32_t>(1));
  auto removal = alice->remove_member(kDm, **leaf);
  ASSERT_TRUE(removal) << err(removal.error());
  ASSERT_TRUE(alice->merge_pending_commit(kDm));
  ASSERT_TRUE(carol->process_commit(kDm, *removal));
  ASSERT_TRUE(bob->process_commit(kDm, *removal));
  EXPECT_EQ(*carol->epoch(kDm), 3u);
  EXPECT_EQ(*carol->member_identities(kDm), (std::vector<std::string>{"a", "c"}));
  // The blank leaf is skipped but counted.
  EXPECT_EQ(*carol->find_member(kDm, b("c")), std::optional<std::uint32_t>(2));
  EXPECT_EQ(*carol->find_member(kDm, b("b")), std::nullopt);
  auto blank = alice->remove_member(kDm, 1);
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().kind, CoreError::Kind::Crypto);
  auto msg = carol->encrypt(kDm, b("still here"));
  EXPECT_EQ(alice->decrypt(kDm, *msg)->plaintext, b("still here"));
  EXPECT_EQ(bob->decrypt(kDm, *msg).error().kind, CoreError::Kind::CannotDecrypt);
}

// carol asks to leave, and also proposes bob's removal, which is not hers to ask. Whatever commit alice
// makes next covers carol's leave alone: bob's removal never goes out under alice's rights, and is said
// once.
TEST(MlsEngine, ACommitOfThisDeviceCoversOnlyItsOwnProposalsAndAMembersLeaving) {
  struct Case {
    const char* name;
    std::function<CoreResult<MlsBytes>(Device& alice, Device& erin)> commit;
  };
  const std::vector<Case> cases = {
      {"commit_proposals", [](Device& a, Device&) { return a->commit_proposals(kDm); }},
      {"self_update", [](Device& a, Device&) { return a->self_update(kDm); }},
      {"add_member",
       [](Device& a, Device& erin) -> CoreResult<MlsBytes> {
         auto added = a->add_member(kDm, erin->new_key_package()->key_package);
         if (!added) return unexpected(std::move(added.error()));
         return std::move(added->commit);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Device alice, bob, carol, erin;
    alice.set_identity("a");
    bob.set_identity("b");
    carol.set_identity("c");
    erin.set_identity("e");
    ASSERT_TRUE(alice->create_group(kDm));
    admit(alice, bob, kDm);
    ASSERT_NO_FATAL_FAILURE(admit_beside(alice, bob, carol, kDm));

    auto leave = carol->leave_group(kDm);
    ASSERT_TRUE(leave) << err(leave.error());
    auto group = mls::Group::load(carol.provider(), kDm);
    ASSERT_TRUE(group);
    auto remove_bob = group->propose(mls::Proposal{mls::Remove{1}});
    ASSERT_TRUE(remove_bob);
    for (const MlsBytes* p : {&*leave, &*remove_bob}) {
      ASSERT_TRUE(alice->store_proposal(kDm, *p));
      ASSERT_TRUE(bob->store_proposal(kDm, *p));
    }

    ::testing::internal::CaptureStderr();
    auto commit = c.commit(alice, erin);
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(commit) << err(commit.error());
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("1 proposal(s) of other members uncommitted"), std::string::npos) << said;
    ASSERT_TRUE(alice->merge_pending_commit(kDm));
    std::vector<std::string> kept = {"a", "b"};
    if (std::string_view(c.name) == "add_member") kept.push_back("e");
    EXPECT_EQ(*alice->member_identities(kDm), kept);
    ASSERT_TRUE(bob->process_commit(kDm, *commit));
    EXPECT_EQ(*bob->member_identities(kDm), kept);
    auto from_bob = bob->encrypt(kDm, b("still here"));
    ASSERT_TRUE(from_bob) << err(from_bob.error());
    EXPECT_EQ(alice->decrypt(kDm, *from_bob)->plaintext, b("still here"));
  }
}

// A leaf naming this device under another key is not this device's: each device's member list marks its
// own leaf alone, and a group that removed this device marks none, whoever takes the leaf's place.
TEST(MlsEngine, OnlyTheLeafOfThisDevicesKeyIsItsOwn) {
  Device alice, forged, bob;
  alice.set_identity("a");
  forged.set_identity("a");
  bob.set_identity("b");
  ASSERT_TRUE(alice->create_group(kDm));
  admit(alice, forged, kDm);
  ASSERT_NO_FATAL_FAILURE(admit_beside(alice, forged, bob, kDm));
  const auto own_leaves = [](Device& d) {
    std::vector<std::uint32_t> out;
    auto members = d->member_fingerprints(kDm);
    EXPECT_TRUE(members) << err(members.error());
    for (const MemberFingerprint& m : members.value_or(std::vector<MemberFingerprint>{}))
      if (m.own) out.push_back(m.leaf);
    return out;
  };
  EXPECT_EQ(own_leaves(alice), (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(own_leaves(forged), (std::vector<std::uint32_t>{1}));
  EXPECT_EQ(own_leaves(bob), (std::vector<std::uint32_t>{2}));

  auto removal = bob->remove_member(kDm, 0);
  ASSERT_TRUE(removal && bob->merge_pending_commit(kDm));
  ASSERT_TRUE(alice->process_commit(kDm, *removal));
  EXPECT_EQ(own_leaves(alice), std::vector<std::uint32_t>{});
  EXPECT_EQ(own_leaves(bob), (std::vector<std::uint32_t>{2}));
}

TEST(MlsEngine, DuplicateIdentityFindsTheLowerLeaf) {
  Device alice, bob, carol;
  alice.set_identity("a");
  bob.set_identity("same");
  carol.set_identity("same");
  ASSERT_TRUE(alice->create_group(kDm));
  for (Device* d : {&bob, &carol}) {
    auto kp = (*d)->new_key_package();
    ASSERT_TRUE(alice->add_member(kDm, kp->key_package));
    ASSERT_TRUE(alice->merge_pending_commit(kDm));
  }
  EXPECT_EQ(*alice->find_member(kDm, b("same")), std::optional<std::uint32_t>(1));
  EXPECT_EQ(*alice->find_member(kDm, b("sam")), std::nullopt);
}

TEST(MlsEngine, RecordsLandUnderTheirKeys) {
  Device alice, bob;
  ASSERT_TRUE(alice->create_group(kDm));
  auto& kv = alice.provider().kv();
  auto row = [&](std::string_view label, const std::string& form) { return kv.kv_get(storage_key(label, form)).value(); };
  const std::string g = key_form_group_id(kDm);
  for (auto label : {mls_label::kTree, mls_label::kGroupState, mls_label::kGroupContext, mls_label::kOwnLeafNodeIndex,
                     mls_label::kMessageSecrets, mls_label::kEpochSecrets, mls_label::kResumptionPsk,
                     mls_label::kMlsGroupJoinConfig, mls_label::kInterimTranscriptHash})
    EXPECT_TRUE(row(label, g)) << label;
  EXPECT_TRUE(row(mls_label::kEpochKeyPairs, key_form_group_epoch_leaf(kDm, 0, 0)));
  auto pair = row(mls_label::kSignatureKeyPair, key_form_signature_key(alice.leaf_key()));
  ASSERT_TRUE(pair);
  const std::string text(pair->begin(), pair->end());
  EXPECT_TRUE(text.starts_with(R"({"private":[)") && text.ends_with(R"(],"signature_scheme":"ED25519"})")) << "";

  // A merged commit moves the key pairs to the new epoch's key; the old epoch's row goes.
  ASSERT_TRUE(alice->self_update(kDm));
  ASSERT_TRUE(alice->merge_pending_commit(kDm));
  EXPECT_FALSE(row(mls_label::kEpochKeyPairs, key_form_group_epoch_leaf(kDm, 0, 0)));
  EXPECT_TRUE(row(mls_label::kEpochKeyPairs, key_form_group_epoch_leaf(kDm, 1, 0)));

  // A queued proposal is one record under [group, reference] and one entry of the group's list.
  admit(alice, bob, kDm);
  auto leave = bob->leave_group(kDm);
  ASSERT_TRUE(leave);
  ASSERT_TRUE(alice->store_proposal(kDm, *leave));
  auto queue = kv.list_proposals(kDm);
  ASSERT_TRUE(queue);
  ASSERT_EQ(queue->size(), 1u);
  EXPECT_EQ((*queue)[0].first.size(), 32u);
  ASSERT_TRUE(alice->commit_proposals(kDm));
  EXPECT_EQ(kv.list_proposals(kDm)->size(), 1u);  // queued until the commit is merged
  ASSERT_TRUE(alice->merge_pending_commit(kDm));
  EXPECT_TRUE(kv.list_proposals(kDm)->empty());
  EXPECT_FALSE(row(mls_label::kProposalQueueRefs, g));
}

TEST(MlsEngine, StorageFailuresCarryTheirText) {
  Device alice;
  ASSERT_TRUE(alice->create_group(kDm));
  auto& kv = alice.provider().kv();
  ASSERT_TRUE(kv.kv_put(storage_key(mls_label::kProposalQueueRefs, key_form_group_id(kDm)), b("not a list")));
  auto r = alice->epoch(kDm);
  ASSERT_FALSE(r);
  EXPECT_EQ(err(r.error()), "crypto error: Serialization");
}

TEST(MlsEngine, UnknownGroupIsNotFoundEverywhere) {
  Device alice;
  const MlsBytes none = b("dm:never");
  const auto nf = CoreError::Kind::NotFound;
  EXPECT_EQ(alice->epoch(none).error().kind, nf);
  EXPECT_EQ(err(alice->member_identities(none).error()), "not found");
  EXPECT_EQ(alice->member_fingerprints(none).error().kind, nf);
  EXPECT_EQ(alice->find_member(none, b("x")).error().kind, nf);
  EXPECT_EQ(alice->encrypt(none, b("x")).error().kind, nf);
  EXPECT_EQ(alice->decrypt(none, b("x")).error().kind, nf);
  EXPECT_EQ(alice->leave_group(none).error().kind, nf);
  EXPECT_EQ(alice->merge_pending_commit(none).error().kind, nf);
  EXPECT_EQ(alice->clear_pending_commit(none).error().kind, nf);
  EXPECT_EQ(alice->process_commit(none, b("x")).error().kind, nf);
  EXPECT_EQ(alice->store_proposal(none, b("x")).error().kind, nf);
  EXPECT_EQ(alice->commit_proposals(none).error().kind, nf);
  EXPECT_EQ(alice->self_update(none).error().kind, nf);
  EXPECT_EQ(alice->remove_member(none, 0).error().kind, nf);
  EXPECT_EQ(alice->add_member(none, b("x")).error().kind, nf);
}

TEST(MlsEngine, NewGroupAndItsPendingCommits) {
  Device alice, bob;
  ASSERT_TRUE(alice->create_group(kDm));
  // The credential carries the client name until the device id is known.
  EXPECT_EQ(*alice->member_identities(kDm), (std::vector<std::string>{"velnor-desktop"}));
  auto fps = alice->member_fingerprints(kDm);
  ASSERT_EQ(fps->size(), 1u);
  EXPECT_EQ((*fps)[0].fingerprint, fmt_identity_fingerprint(alice.leaf_key()));
  EXPECT_EQ(*alice->find_member(kDm, b("velnor-desktop")), std::optional<std::uint32_t>(0));

  auto dup = alice->create_group(kDm);
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().kind, CoreError::Kind::Crypto);
  EXPECT_EQ(*alice->epoch(kDm), 0u);

  // Nothing pending: merge and clear succeed and change nothing.
  ASSERT_TRUE(alice->merge_pending_commit(kDm));
  ASSERT_TRUE(alice->clear_pending_commit(kDm));
  EXPECT_EQ(*alice->epoch(kDm), 0u);

  // add then clear leaves epoch and members as they were; a new commit may follow.
  auto kp = bob->new_key_package();
  ASSERT_TRUE(alice->add_member(kDm, kp->key_package));
  ASSERT_TRUE(alice->clear_pending_commit(kDm));
  EXPECT_EQ(*alice->epoch(kDm), 0u);
  EXPECT_EQ(alice->member_identities(kDm)->size(), 1u);
  auto upd = alice->self_update(kDm);
  ASSERT_TRUE(upd) << err(upd.error());
  EXPECT_EQ(alice->commit_proposals(kDm).error().kind, CoreError::Kind::Crypto);  // one pending at a time
  EXPECT_TRUE(alice->encrypt(kDm, b("sending while a commit waits")));
  ASSERT_TRUE(alice->merge_pending_commit(kDm));
  EXPECT_EQ(*alice->epoch(kDm), 1u);

  // An empty commit of the queue refreshes the leaf.
  ASSERT_TRUE(alice->commit_proposals(kDm));
  ASSERT_TRUE(alice->merge_pending_commit(kDm));
  EXPECT_EQ(*alice->epoch(kDm), 2u);

  for (const MlsBytes& bad : {MlsBytes{}, b("not a key package"), kp->key_package}) {
    auto r = alice->add_member(kDm, bad == kp->key_package ? MlsBytes(bad.begin(), bad.end() - 1) : bad);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, CoreError::Kind::Crypto);
  }
  EXPECT_TRUE(alice->self_update(kDm));  // the failed adds staged nothing
}

TEST(MlsEngine, MessagesOfTheWrongKind) {
  Device alice, bob;
  ASSERT_TRUE(alice->create_group(kDm));
  admit(alice, bob, kDm);
  auto commit = alice->self_update(kDm);
  ASSERT_TRUE(commit);
  auto app = alice->encrypt(kDm, b("content"));
  ASSERT_TRUE(app);
  auto kp = bob->new_key_package();

  EXPECT_EQ(err(bob->decrypt(kDm, *commit).error()), "message cannot be decrypted on this device");
  EXPECT_EQ(bob->decrypt(kDm, b("junk")).error().kind, CoreError::Kind::CannotDecrypt);
  EXPECT_EQ(err(bob->store_proposal(kDm, *commit).error()), "crypto error: expected a Proposal");
  EXPECT_EQ(err(bob->store_proposal(kDm, *app).error()), "crypto error: expected a Proposal");
  EXPECT_EQ(err(bob->join_from_welcome(*commit).error()), "crypto error: expected a Welcome");
  EXPECT_EQ(bob->join_from_welcome(b("junk")).error().kind, CoreError::Kind::Crypto);
  EXPECT_EQ(bob->process_commit(kDm, b("junk")).error().kind, CoreError::Kind::Crypto);

  // An application message given to process_commit is consumed without a trace.
  ASSERT_TRUE(bob->process_commit(kDm, *app));
  EXPECT_EQ(*bob->epoch(kDm), 1u);
  EXPECT_EQ(bob->decrypt(kDm, *app).error().kind, CoreError::Kind::CannotDecrypt);

  ASSERT_TRUE(bob->process_commit(kDm, *commit));
  EXPECT_EQ(*bob->epoch(kDm), 2u);
  ASSERT_TRUE(alice->merge_pending_commit(kDm));
  auto late = bob->encrypt(kDm, b("new epoch"));
  EXPECT_EQ(alice->decrypt(kDm, *late)->plaintext, b("new epoch"));
}

TEST(MlsEngine, LateMessagesOpenOneEpochBackOnly) {
  Device alice, bob;
  ASSERT_TRUE(alice->create_group(kDm));
  admit(alice, bob, kDm);
  auto advance = [&] {
    auto commit = alice->self_update(kDm);
    ASSERT_TRUE(commit);
    ASSERT_TRUE(alice->merge_pending_commit(kDm));
    ASSERT_TRUE(bob->process_commit(kDm, *commit));
  };
  auto two_back = bob->encrypt(kDm, b("two epochs ago"));
  advance();
  auto one_back = bob->encrypt(kDm, b("one epoch ago"));
  advance();
  const MlsBytes bob_key = alice->member_fingerprints(kDm)->at(1).signature_key;
  EXPECT_EQ(*alice->decrypt(kDm, *one_back), (DecryptedMessage{b("one epoch ago"), "velnor-desktop", bob_key}));
  EXPECT_EQ(alice->decrypt(kDm, *two_back).error().kind, CoreError::Kind::CannotDecrypt);
}

/// Whether the engine's checker threads have run `n` checks ahead, within 30 s.
bool checks_ran_ahead(DeviceMlsEngine& engine, std::size_t n) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (engine.checks_run_ahead() < n && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return engine.checks_run_ahead() >= n;
}

// The signatures of a batch's messages are checked ahead on the engine's own threads, and every decrypt
// answers as it would have alone: a tampered message still fails and costs the genuine one nothing, a
// message of a group the engine does not hold is passed over, and checks whose reads never come are
// dropped with the next batch's.
TEST(MlsEngine, SignaturesCheckedAheadLeaveEveryAnswerAsItWas) {
  Device alice, bob;
  ASSERT_TRUE(alice->create_group(kDm));
  admit(alice, bob, kDm);
  std::vector<MlsBytes> sent;
  for (int i = 0; i < 24; ++i) sent.push_back(*alice->encrypt(kDm, b("message " + std::to_string(i))));
  MlsBytes tampered = sent[5];
  tampered.back() ^= 0x01;
  const MlsBytes unknown = b("dm:nobody");

  std::vector<AheadMessage> ahead;
  for (std::size_t i = 0; i < sent.size(); ++i) ahead.push_back({kDm, i == 5 ? tampered : sent[i]});
  ahead.push_back({unknown, sent[0]});
  bob->check_ahead(ahead);
  EXPECT_TRUE(checks_ran_ahead(*bob, 1));

  for (std::size_t i = 0; i < sent.size(); ++i) {
    if (i == 5) {
      EXPECT_EQ(bob->decrypt(kDm, tampered).error().kind, CoreError::Kind::CannotDecrypt);
    }
    auto read = bob->decrypt(kDm, sent[i]);
    ASSERT_TRUE(read) << i << ": " << err(read.error());
    EXPECT_EQ(read->plaintext, b("message " + std::to_string(i)));
    EXPECT_EQ(read->sender, "velnor-desktop");
  }
  EXPECT_EQ(bob->decrypt(kDm, sent[3]).error().kind, CoreError::Kind::CannotDecrypt) << "read once only";

  // A batch whose reads never come: the next messages are read as ever.
  auto later = alice->encrypt(kDm, b("later"));
  bob->check_ahead(std::vector<AheadMessage>{{kDm, *alice->encrypt(kDm, b("never read"))}});
  EXPECT_EQ(bob->decrypt(kDm, *later)->plaintext, b("later"));
}

// A batch gathered while the one before it commits is handed over again when it is applied: the checks
// run for it stay, and a batch that grew meanwhile adds checks for its new messages only. Every check runs
// once, and every read answers as it would alone.
TEST(MlsEngine, ABatchHandedOverAgainKeepsItsChecks) {
  Device alice, bob;
  ASSERT_TRUE(alice->create_group(kDm));
  admit(alice, bob, kDm);
  std::vector<MlsBytes> sent;
  for (int i = 0; i < 24; ++i) sent.push_back(*alice->encrypt(kDm, b("message " + std::to_string(i))));
  const auto handed = [&](std::size_t n) {
    std::vector<AheadMessage> ahead;
    for (std::size_t i = 0; i < n; ++i) ahead.push_back({kDm, sent[i]});
    bob->check_ahead(ahead);
  };
  handed(16);
  ASSERT_TRUE(checks_ran_ahead(*bob, 16));
  handed(16);
  handed(24);
  ASSERT_TRUE(checks_ran_ahead(*bob, 24));
  for (std::size_t i = 0; i < sent.size(); ++i) {
    auto read = bob->decrypt(kDm, sent[i]);
    ASSERT_TRUE(read) << i << ": " << err(read.error());
    EXPECT_EQ(read->plaintext, b("message " + std::to_string(i)));
  }
  EXPECT_EQ(bob->checks_run_ahead(), 24u) << "a check handed over again ran again";
}

// A message read while a commit of ours is pending stays read once the commit is merged, in memory and
// after a reopening; the merged epoch stores its ratchets as records of their own.
TEST(MlsEngine, MessageReadWhileCommitPendingStaysRead) {
  for (bool reopen : {false, true}) {
    SCOPED_TRACE(reopen ? "reopened" : "in memory");
    Device alice, bob;
    ASSERT_TRUE(alice->create_group(kDm));
    admit(alice, bob, kDm);
    auto message = alice->encrypt(kDm, b("pending"));
    ASSERT_TRUE(message);
    auto commit = bob->self_update(kDm);
    ASSERT_TRUE(commit);
    EXPECT_EQ(bob->decrypt(kDm, *message)->plaintext, b("pending"));
    if (reopen) bob.open();
    ASSERT_TRUE(bob->merge_pending_commit(kDm));
    EXPECT_EQ(bob->decrypt(kDm, *message).error().kind, CoreError::Kind::CannotDecrypt);
    bob.open();
    EXPECT_EQ(bob->decrypt(kDm, *message).error().kind, CoreError::Kind::CannotDecrypt);
    ASSERT_TRUE(alice->process_commit(kDm, *commit));
    auto next = alice->encrypt(kDm, b("next"));
    EXPECT_EQ(bob->decrypt(kDm, *next)->plaintext, b("next"));
    const std::string ratchet = key_form_sender_ratchet(kDm, 2, 0, false);
    EXPECT_TRUE(bob.provider().kv().kv_get(storage_key(mls_label::kSenderRatchet, ratchet)).value());
  }
}

// The stored state of a staged commit holds no key of the epoch it leaves: a message read meanwhile (its
// key deleted from the live state) cannot be read again from the stored staged state, in memory or after
// a reopening.
TEST(MlsEngine, AMessageReadWhileACommitIsPendingCannotBeReadFromTheStoredStagedState) {
  Device alice, bob;
  ASSERT_TRUE(alice->create_group(kDm));
  admit(alice, bob, kDm);
  auto unread = alice->encrypt(kDm, b("unread until after the merge"));
  auto read = alice->encrypt(kDm, b("read while pending"));
  ASSERT_TRUE(unread && read);
  ASSERT_TRUE(bob->self_update(kDm));
  ASSERT_EQ(bob->decrypt(kDm, *read)->plaintext, b("read while pending"));

  const auto staged_reads = [&](const MlsBytes& message) {
    auto bytes = bob.provider().pending_commit(mls::BytesView(kDm.data(), kDm.size()));
    EXPECT_TRUE(bytes && *bytes) << "no staged state stored";
    if (!bytes || !*bytes) return true;
    StagedStorage staged(bob.provider());
    EXPECT_TRUE(staged.deserialize(**bytes));
    auto next = mls::Group::load(staged, mls::BytesView(kDm.data(), kDm.size()));
    EXPECT_TRUE(next);
    if (!next) return true;
    auto decoded = next->decode_message(mls::BytesView(message.data(), message.size()));
    return decoded && next->unprotect(*decoded).has_value();
  };
  EXPECT_FALSE(staged_reads(*read));
  EXPECT_FALSE(staged_reads(*unread));
  bob.open();
  EXPECT_FALSE(staged_reads(*read));

  // Merged, the epoch left keeps its live keys: what was unread opens, what was read stays read.
  ASSERT_TRUE(bob->merge_pending_commit(kDm));
  EXPECT_EQ(bob->decrypt(kDm, *unread)->plaintext, b("unread until after the merge"));
  EXPECT_EQ(bob->decrypt(kDm, *read).error().kind, CoreError::Kind::CannotDecrypt);
}

// Writes inside a write batch of the database become the engine's state only with the batch: undone,
// the group is read again from the store, and the message it read can be read once more.
TEST(MlsEngine, AGroupWrittenInAnUndoneBatchIsReadAgainFromTheStore) {
  Device alice, bob;
  ASSERT_TRUE(alice->create_group(kDm));
  admit(alice, bob, kDm);
  auto first = alice->encrypt(kDm, b("one"));
  auto second = alice->encrypt(kDm, b("two"));
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(bob->epoch(kDm));  // in memory

  ASSERT_TRUE(bob.db().begin_batch());
  ASSERT_EQ(bob->decrypt(kDm, *first)->plaintext, b("one"));
  bob.db().rollback_batch();
  EXPECT_EQ(bob->decrypt(kDm, *first)->plaintext, b("one"));
  EXPECT_EQ(bob->decrypt(kDm, *first).error().kind, CoreError::Kind::CannotDecrypt);

  ASSERT_TRUE(bob.db().begin_batch());
  ASSERT_EQ(bob->decrypt(kDm, *second)->plaintext, b("two"));
  ASSERT_TRUE(bob.db().commit_batch());
  bob.open();
  EXPECT_EQ(bob->decrypt(kDm, *second).error().kind, CoreError::Kind::CannotDecrypt);
}

// Profiles of earlier versions keep a pending commit inside the group's state record: it is still merged
// or cleared, and leaves no staged state behind either way.
TEST(MlsEngine, APendingCommitKeptInsideTheGroupStateIsStillMergedOrCleared) {
  for (bool merge : {true, false}) {
    SCOPED_TRACE(merge ? "merged" : "cleared");
    Device alice;
    ASSERT_TRUE(alice->create_group(kDm));
    ASSERT_TRUE(alice->self_update(kDm));
    auto& kv = alice.provider().kv();
    const std::string form = key_form_group_id(kDm);
    auto staged = kv.read(mls_label::kPendingCommit, form);
    auto state = kv.read(mls_label::kGroupState, form);
    ASSERT_TRUE(staged && *staged && state && *state);
    auto record = mls::decode<GroupStateRecord>(**state);
    ASSERT_TRUE(record);
    record->pending = **staged;
    ASSERT_TRUE(kv.write(mls_label::kGroupState, form, mls::encode_secret(*record)));
    ASSERT_TRUE(kv.erase(mls_label::kPendingCommit, form));

    alice.open();
    EXPECT_EQ(err(alice->self_update(kDm).error()), "crypto error: the group has a pending commit");
    ASSERT_TRUE(merge ? alice->merge_pending_commit(kDm) : alice->clear_pending_commit(kDm));
    EXPECT_EQ(*alice->epoch(kDm), merge ? 1u : 0u);
    auto left = alice.provider().pending_commit(mls::BytesView(kDm.data(), kDm.size()));
    ASSERT_TRUE(left);
    EXPECT_FALSE(*left);
    alice.open();
    EXPECT_TRUE(alice->self_update(kDm));  // nothing pending any more
  }
}

TEST(MlsEngine, StartUpSeamFindsItsKeysAgain) {
  TempDir dir;
  auto db = open_database(dir.path() / "velnor.db", std::nullopt);
  ASSERT_TRUE(db);
  const MlsEngineSeam seam = device_mls_engine_seam();
  auto provider = seam.new_mls_provider(*db);
  auto device = load_signing_key(*provider, std::nullopt, "device key");
  auto cross = load_signing_key(*provider, std::nullopt, "cross-signing identity key");
  ASSERT_TRUE(device && cross);
  auto again = load_signing_key(*seam.new_mls_provider(*db), device->public_key(), "device key");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->public_key(), device->public_key());
  auto missing = load_signing_key(*provider, MlsBytes(32, 7), "cross-signing identity key");
  ASSERT_FALSE(missing);
  EXPECT_EQ(err(missing.error()), "crypto error: cross-signing identity key not found in provider storage");

  auto engine = seam.make_engine(provider, *device, "velnor-desktop", *cross);
  ASSERT_TRUE(engine);
  EXPECT_EQ(engine->cross_signing_public_key(), cross->public_key());
  ASSERT_TRUE(engine->create_group(kDm));
  EXPECT_EQ(*engine->member_identities(kDm), (std::vector<std::string>{"velnor-desktop"}));
}

TEST(MlsEngine, KeyPackages) {
  Device alice;
  auto one = alice->new_key_package();
  auto two = alice->new_key_package();
  ASSERT_TRUE(one && two);
  EXPECT_NE(one->key_package, two->key_package);
  EXPECT_NE(one->reference, two->reference);
  EXPECT_EQ(one->reference.size(), 32u);
  auto stored = alice.provider().read(mls_label::kKeyPackage, one->reference);
  ASSERT_TRUE(stored);
  EXPECT_TRUE(*stored);

  auto kp = mls::decode<mls::KeyPackage>(one->key_package);
  ASSERT_TRUE(kp);
  EXPECT_EQ(kp->leaf_node.credential.identity, b("velnor-desktop"));
  EXPECT_EQ(kp->leaf_node.lifetime.not_after - kp->leaf_node.lifetime.not_before,
            kLeafLifetimeSeconds + kLeafNotBeforeSlackSeconds);
  EXPECT_EQ(kp->leaf_node.signature_key, alice.leaf_key());
  alice.set_identity("dev-1");
  EXPECT_EQ(mls::decode<mls::KeyPackage>(alice->new_key_package()->key_package)->leaf_node.credential.identity,
            b("dev-1"));
}

TEST(MlsEngine, Attestations) {
  Device alice, bob;
  auto att = alice->sign_attestation(b("user-1"), b("dev-1"));
  ASSERT_TRUE(att);
  EXPECT_EQ(att->identity_key, alice->cross_signing_public_key());
  EXPECT_EQ(att->leaf_key, alice.leaf_key());
  EXPECT_TRUE(alice->verify_attestation(*att, alice.leaf_key()));
  EXPECT_TRUE(bob->verify_attestation(*att, alice.leaf_key()));  // the engine's own keys play no part
  EXPECT_FALSE(alice->verify_attestation(*att, bob.leaf_key()));

  auto tampered = [&](auto change) {
    auto copy = *att;
    change(copy);
    return alice->verify_attestation(copy, copy.leaf_key);
  };
  EXPECT_FALSE(tampered([](auto& a) { a.user_id[0] ^= 1; }));
  EXPECT_FALSE(tampered([](auto& a) { a.device_id[0] ^= 1; }));
  EXPECT_FALSE(tampered([](auto& a) { a.leaf_key[0] ^= 1; }));
  EXPECT_FALSE(tampered([](auto& a) { a.signature[0] ^= 1; }));
  EXPECT_FALSE(tampered([](auto& a) { a.signature.pop_back(); }));
  EXPECT_FALSE(tampered([](auto& a) { a.identity_key.clear(); }));

  auto kp = alice->new_key_package();
  EXPECT_TRUE(bob->verify_key_package_attestation(b("dev-1"), kp->key_package, *att));
  EXPECT_FALSE(bob->verify_key_package_attestation(b("dev-2"), kp->key_package, *att));
  EXPECT_FALSE(bob->verify_key_package_attestation(b("dev-1"), b("junk"), *att));
  auto bobs = bob->new_key_package();
  EXPECT_FALSE(bob->verify_key_package_attestation(b("dev-1"), bobs->key_package, *att));
  MlsBytes broken = kp->key_package;
  broken[broken.size() - 1] ^= 1;  // the key package's signature
  EXPECT_FALSE(bob->verify_key_package_attestation(b("dev-1"), broken, *att));

  auto sig1 = alice->sign_with_identity(b("approve"));
  auto sig2 = alice->sign_with_identity(b("approve"));
  ASSERT_TRUE(sig1);
  EXPECT_EQ(sig1->size(), 64u);
  EXPECT_EQ(*sig1, *sig2);
  EXPECT_TRUE(mls::ed25519_verify(alice->cross_signing_public_key(), b("approve"), *sig1));
}

TEST(MlsEngine, IdentityExportAndImport) {
  Device alice, other;
  auto secret = alice->identity_secret();
  ASSERT_TRUE(secret);
  EXPECT_EQ(std::string(secret->begin(), secret->begin() + 12), R"({"private":[)");
  EXPECT_NE(other->identity_fingerprint(), alice->identity_fingerprint());
  ASSERT_TRUE(other->load_identity_backup(*secret));
  EXPECT_EQ(other->identity_fingerprint(), alice->identity_fingerprint());
  EXPECT_EQ(other->cross_signing_public_key(), alice->cross_signing_public_key());
  EXPECT_EQ(*other->identity_secret(), *secret);
  // The pair is in the key store under its public key: a restart finds it.
  EXPECT_TRUE(mls::load_signing_key(other.provider(), alice->cross_signing_public_key()));
  auto att = other->sign_attestation(b("u"), b("d"));
  EXPECT_EQ(att->identity_key, alice->cross_signing_public_key());

  const std::string before = other->identity_fingerprint();
  auto junk = other->load_identity_backup(b("not json"));
  ASSERT_FALSE(junk);
  EXPECT_TRUE(err(junk.error()).starts_with("crypto error: identity backup: ")) << err(junk.error());

  // A pair whose halves do not belong together, or of another scheme, is refused.
  auto s = std::string(secret->begin(), secret->end());
  const auto pub_at = s.find("\"public\":[") + 10;
  std::string mismatched = s;
  mismatched[pub_at] = mismatched[pub_at] == '1' ? '2' : '1';
  std::string ed448 = s.substr(0, s.find("ED25519")) + "ED448\"}";
  for (const std::string& bad : {mismatched, ed448}) {
    auto r = other->load_identity_backup(b(bad));
    ASSERT_FALSE(r);
    EXPECT_TRUE(err(r.error()).starts_with("crypto error: identity backup: ")) << err(r.error());
  }
  EXPECT_EQ(other->identity_fingerprint(), before);
}

// Every MLS row of a device, in key order.
std::vector<std::pair<MlsBytes, MlsBytes>> mls_rows(Device& d) {
  return d.provider().kv().db()->with_connection([](sqlite3* c) {
    std::vector<std::pair<MlsBytes, MlsBytes>> rows;
    auto st = Statement::prepare(c, "SELECT k, v FROM mls_kv ORDER BY k");
    EXPECT_TRUE(st);
    while (st && st->step().value_or(false)) {
      auto column = [&](int i) {
        const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(st->handle(), i));
        return MlsBytes(p, p + sqlite3_column_bytes(st->handle(), i));
      };
      rows.emplace_back(column(0), column(1));
    }
    return rows;
  });
}

void set_read_only(Device& d, bool on) {
  d.provider().kv().db()->with_connection(
      [&](sqlite3* c) { ASSERT_TRUE(exec_batch(c, on ? "PRAGMA query_only = ON" : "PRAGMA query_only = OFF")); });
}

TEST(MlsEngine, FailedWriteLeavesMemoryAndStoreAsBefore) {
  Device alice, bob;
  ASSERT_TRUE(alice->create_group(kDm));
  admit(alice, bob, kDm);
  auto message = alice->encrypt(kDm, b("one"));
  ASSERT_TRUE(message);
  ASSERT_TRUE(bob->epoch(kDm));  // bob's group is in memory
  const auto before = mls_rows(bob);

  set_read_only(bob, true);
  // Read, but the ratchet's step cannot be kept: the store's failure, not an unreadable message.
  EXPECT_EQ(bob->decrypt(kDm, *message).error().kind, CoreError::Kind::Storage);
  EXPECT_FALSE(bob->self_update(kDm));
  EXPECT_FALSE(bob->encrypt(kDm, b("lost")));
  set_read_only(bob, false);
  EXPECT_EQ(mls_rows(bob), before);

  // The message's key was not used up by the decrypt that could not be written, and no commit is pending.
  auto read = bob->decrypt(kDm, *message);
  ASSERT_TRUE(read) << err(read.error());
  EXPECT_EQ(read->plaintext, b("one"));
  EXPECT_EQ(bob->decrypt(kDm, *message).error().kind, CoreError::Kind::CannotDecrypt);
  auto commit = bob->self_update(kDm);
  ASSERT_TRUE(commit) << err(commit.error());
  ASSERT_TRUE(bob->merge_pending_commit(kDm));
  ASSERT_TRUE(alice->process_commit(kDm, *commit));
  auto reply = bob->encrypt(kDm, b("two"));
  ASSERT_TRUE(reply);
  EXPECT_EQ(alice->decrypt(kDm, *reply)->plaintext, b("two"));
}

// The rows left once every group is forgotten: the device's own key pairs only.
bool only_key_pairs_left(const std::vector<std::pair<MlsBytes, MlsBytes>>& rows) {
  const std::string_view prefix = mls_label::kSignatureKeyPair;
  for (const auto& [k, v] : rows)
    if (k.size() < prefix.size() || !std::equal(prefix.begin(), prefix.end(), k.begin())) return false;
  return true;
}

TEST(MlsEngine, ForgettingAGroupDeletesEveryRecordOfIt) {
  Device alice, bob;
  ASSERT_TRUE(alice->create_group(kDm));
  admit(alice, bob, kDm);
  auto sealed = bob->encrypt(kDm, b("secrets in use"));
  ASSERT_TRUE(sealed);
  ASSERT_TRUE(alice->decrypt(kDm, *sealed));
  auto queued = bob->leave_group(kDm);
  ASSERT_TRUE(queued);
  ASSERT_TRUE(alice->store_proposal(kDm, *queued));  // a proposal queued
  ASSERT_TRUE(alice->commit_proposals(kDm));         // and a commit staged

  ::testing::internal::CaptureStderr();
  alice->forget_group(kDm);
  bob->forget_group(kDm);
  bob->forget_group(b("dm:never-here"));                  // nothing stored: nothing to say
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(alice->epoch(kDm).error().kind, CoreError::Kind::NotFound);
  EXPECT_EQ(bob->epoch(kDm).error().kind, CoreError::Kind::NotFound);
  EXPECT_TRUE(only_key_pairs_left(mls_rows(alice)));
  EXPECT_TRUE(only_key_pairs_left(mls_rows(bob)));
  alice.open();
  EXPECT_EQ(alice->epoch(kDm).error().kind, CoreError::Kind::NotFound);
}

TEST(MlsEngine, ForgettingAGroupThatCannotBeDeletedSaysSoOnce) {
  Device alice;
  ASSERT_TRUE(alice->create_group(kDm));
  set_read_only(alice, true);
  ::testing::internal::CaptureStderr();
  alice->forget_group(kDm);
  const std::string said = ::testing::internal::GetCapturedStderr();
  set_read_only(alice, false);
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("could not be deleted"), std::string::npos) << said;
  EXPECT_TRUE(alice->epoch(kDm));  // still stored; forgetting again later deletes it
  alice->forget_group(kDm);
  EXPECT_TRUE(only_key_pairs_left(mls_rows(alice)));
}

// The files of a profile's database: the main file, its log and the log's index.
constexpr std::array<std::string_view, 3> kDbFiles = {"velnor.db", "velnor.db-wal", "velnor.db-shm"};

// The length of an MLS secret, and of the pieces of stored values searched for in the files.
constexpr std::size_t kSecretPiece = 32;

// Every kSecretPiece bytes of the values of `earlier` states that no value of `now` holds.
std::unordered_set<std::string> gone_pieces(
    const std::vector<std::vector<std::pair<MlsBytes, MlsBytes>>>& earlier,
    const std::vector<std::pair<MlsBytes, MlsBytes>>& now) {
  const auto pieces = [&](const MlsBytes& v, auto&& each) {
    for (std::size_t i = 0; i + kSecretPiece <= v.size(); ++i)
      each(std::string(v.begin() + i, v.begin() + i + kSecretPiece));
  };
  std::unordered_set<std::string> held, gone;
  for (const auto& [k, v] : now) pieces(v, [&](std::string p) { held.insert(std::move(p)); });
  for (const auto& rows : earlier)
    for (const auto& [k, v] : rows)
      pieces(v, [&](std::string p) {
        if (!held.contains(p)) gone.insert(std::move(p));
      });
  return gone;
}

std::size_t pieces_found(const std::string& bytes, const std::unordered_set<std::string>& pieces) {
  std::size_t found = 0;
  for (std::size_t i = 0; i + kSecretPiece <= bytes.size(); ++i)
    found += pieces.contains(bytes.substr(i, kSecretPiece));
  return found;
}

// A member reads messages (one of an epoch that a commit then leaves, one of the next), and the profile's
// files are copied while its database is open: the main file alone, and with its log and index. Two of the
// messages are read in one write batch, as frames that arrived together are. No copy,
// nor any earlier state the copied log holds, opens a message already read with the database key, even
// given the commit the server relayed; a message not read yet opens from either copy. On a plain file no
// 32 bytes of the secrets the reads replaced are left anywhere in the files, free space included (the
// keyed file is the same but for its encryption, which hides that from a byte search).
TEST(MlsEngine, ReadMessagesAreNotReadableAgainFromACopyOfTheDatabase) {
  for (bool encrypted : {true, false}) {
    SCOPED_TRACE(encrypted ? "encrypted" : "plain");
    Device alice(encrypted), bob(encrypted);
    alice.set_identity("dev-alice");
    bob.set_identity("dev-bob");
    ASSERT_TRUE(alice->create_group(kDm));
    admit(alice, bob, kDm);
    auto before_commit = alice->encrypt(kDm, b("read before the commit"));
    auto commit = alice->self_update(kDm);
    ASSERT_TRUE(before_commit && commit);
    ASSERT_TRUE(alice->merge_pending_commit(kDm));
    auto after_commit = alice->encrypt(kDm, b("read after the commit"));
    auto batch_first = alice->encrypt(kDm, b("read first in a batch"));
    auto batch_second = alice->encrypt(kDm, b("read second in the batch"));
    auto unread = alice->encrypt(kDm, b("not read yet"));
    ASSERT_TRUE(after_commit && batch_first && batch_second && unread);

    bob.open();  // a start of the program: what the log held is in the main file
    std::vector<std::vector<std::pair<MlsBytes, MlsBytes>>> replaced{mls_rows(bob)};
    ASSERT_TRUE(bob->decrypt(kDm, *before_commit));
    replaced.push_back(mls_rows(bob));
    ASSERT_TRUE(bob->process_commit(kDm, *commit));
    replaced.push_back(mls_rows(bob));
    ASSERT_TRUE(bob->decrypt(kDm, *after_commit));
    replaced.push_back(mls_rows(bob));
    ASSERT_TRUE(bob.db().begin_batch());
    ASSERT_TRUE(bob->decrypt(kDm, *batch_first));
    replaced.push_back(mls_rows(bob));
    ASSERT_TRUE(bob->decrypt(kDm, *batch_second));
    ASSERT_TRUE(bob.db().commit_batch());
    const auto gone = gone_pieces(replaced, mls_rows(bob));
    ASSERT_FALSE(gone.empty());

    // Copies taken while bob's database is open.
    std::map<std::string, std::string> taken;
    for (std::string_view name : kDbFiles)
      if (std::filesystem::exists(bob.folder() / name)) taken.emplace(name, file_bytes(bob.folder() / name));
    ASSERT_TRUE(taken.contains("velnor.db"));

    // Opens a device on a copy made of `files`: it must not read what bob read, and reads what he did not.
    const auto reads_from = [&](const std::map<std::string, std::string>& files, bool expect_unread) {
      Device copy(encrypted, false);
      for (const auto& [name, bytes] : files) std::ofstream(copy.folder() / name, std::ios::binary) << bytes;
      copy.open();
      copy.set_identity("dev-bob");
      EXPECT_FALSE(copy->decrypt(kDm, *before_commit)) << "the message read before the commit opened";
      EXPECT_FALSE(copy->decrypt(kDm, *after_commit)) << "the message read after the commit opened";
      EXPECT_FALSE(copy->decrypt(kDm, *batch_first)) << "the first message read in the batch opened";
      EXPECT_FALSE(copy->decrypt(kDm, *batch_second)) << "the second message read in the batch opened";
      (void)copy->process_commit(kDm, *commit);
      EXPECT_FALSE(copy->decrypt(kDm, *after_commit)) << "the commit opened the message read after it";
      if (expect_unread) {
        EXPECT_TRUE(copy->decrypt(kDm, *unread)) << "the unread message did not open";
      }
    };
    {
      SCOPED_TRACE("the main file alone");
      reads_from({{"velnor.db", taken.at("velnor.db")}}, true);
    }
    {
      SCOPED_TRACE("the main file with its log and index");
      reads_from(taken, true);
    }
    const std::string wal = taken.contains("velnor.db-wal") ? taken.at("velnor.db-wal") : std::string();
    for (std::size_t cut : commit_points(wal)) {
      SCOPED_TRACE("the log cut back to " + std::to_string(cut) + " bytes");
      reads_from({{"velnor.db", taken.at("velnor.db")}, {"velnor.db-wal", wal.substr(0, cut)}}, false);
    }
    if (!encrypted) {
      for (const auto& [name, bytes] : taken)
        EXPECT_EQ(pieces_found(bytes, gone), 0u) << name << " holds secrets the reads replaced";
    }
  }
}

}  // namespace
}  // namespace velnor::native
