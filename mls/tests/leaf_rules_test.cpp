// The rules a member's leaves, a joined tree and the key packages of new members must keep.

#include <gtest/gtest.h>

#include <set>

#include "mls/tests/group_fixture.h"

namespace mls {
namespace {

using namespace fixture;

// An Update of bob's leaf naming `identity` and carrying `encryption_key`, signed by bob.
LeafNode bob_update(const ThreeMembers& t, std::string_view identity, const Bytes& encryption_key) {
  const LeafIndex bob = t.bob.group->own_leaf();
  LeafNode leaf = *t.bob.group->tree().leaf(bob);
  // An Update leaf has neither a lifetime nor a parent hash; those belong to leaves from key
  // packages and from commits, so both are cleared along with the change of source.
  leaf.leaf_node_source = LeafNodeSource::kUpdate;
  leaf.lifetime = {};
  leaf.parent_hash.clear();
  leaf.credential = Credential::basic(Bytes(identity.begin(), identity.end()));
  leaf.encryption_key = encryption_key;
  // Signed last, over all the changes. Unlike a key package leaf, an Update leaf is signed
  // together with its group id and leaf index, so it is valid only at bob's place in this group.
  leaf.signature = sign_with_label(t.bob.signer, "LeafNodeTBS", leaf_node_tbs(leaf, t.bob.group->group_id(), bob)).value();
  return leaf;
}

TEST(LeafUpdate, KeepsTheIdentityAndChangesTheEncryptionKey) {
  struct Case {
    const char* what;
    const char* identity;
    bool new_key;
    std::optional<Error> refusal;
  } cases[] = {
      {"another member's identity, the old key", "alice", false, Error::kCredentialChanged},
      {"another member's identity, a new key", "alice", true, Error::kCredentialChanged},
      {"own identity, the old key", "bob", false, Error::kEncryptionKeyReused},
      {"own identity, a new key", "bob", true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ThreeMembers t;
    // The private half of a new key is dropped, which is harmless here because only alice goes on
    // to the next epoch; bob never has to use his new leaf.
    const Bytes key = c.new_key ? x25519_generate().public_key
                                : t.bob.group->tree().leaf(t.bob.group->own_leaf())->encryption_key;
    const Bytes proposal = t.bob.group->propose(Proposal{Update{bob_update(t, c.identity, key)}}).value();
    // Queueing succeeds in all four cases. The rules on identity and key are enforced when alice's
    // commit applies the queued Update.
    ASSERT_TRUE(t.alice.group->handle_proposal(parse(proposal)));
    auto created = t.alice.group->commit({}, kNoPsks, kNow);
    if (c.refusal) {
      // A commit that wrongly succeeds compares as an empty optional and fails here. In the first
      // case both rules are broken, and the credential is the one reported.
      EXPECT_EQ(created ? std::optional<Error>() : created.error(), c.refusal);
    } else {
      ASSERT_TRUE(created) << error_text(created.error());
      EXPECT_EQ(created->next->tree().leaf(t.bob.group->own_leaf())->credential.identity, (Bytes{'b', 'o', 'b'}));
    }
  }
}

// alice's tree in which eve is unmerged at the root: alice added bob, carol and dave, removed bob with a
// path (which skips the blank node above alice and bob), then added eve in bob's place.
struct UnmergedTree {
  Member alice{"alice"}, bob{"bob"}, carol{"carol"}, dave{"dave"}, eve{"eve"};
  // bob gets leaf 1, so Remove{1} names him and eve then fills the same blank leaf. The last
  // commit must hold nothing but the Add and send no path: a path from alice would replace the
  // root and empty its unmerged list, the very state the test needs.
  UnmergedTree() {
    alice.group = Group::create({'u'}, alice.signer, alice.bundle).value();
    for (CommitOptions step : {CommitOptions{{Proposal{Add{bob.bundle.key_package}}, Proposal{Add{carol.bundle.key_package}},
                                              Proposal{Add{dave.bundle.key_package}}}},
                               CommitOptions{{Proposal{Remove{1}}}}, CommitOptions{{Proposal{Add{eve.bundle.key_package}}}}})
      alice.group = *alice.group->commit(step, kNoPsks, kNow).value().next;
  }
  // Returns a copy, so a test can damage its tree without touching alice's group.
  RatchetTree tree() const { return alice.group->tree(); }
  // The hand-made Welcome computes the tree hash from the tree it is given, so a damaged tree
  // still agrees with its signed context and the refusal comes from the checks on the tree itself.
  Result<Group> join_eve(const RatchetTree& tree) const {
    const Welcome w = forge_welcome(alice.group->context(), tree, 0, alice.signer, eve.bundle.key_package);
    return Group::join(w, eve.bundle, eve.signer, kNoPsks);
  }
};

TEST(JoinValidation, UnmergedLeavesNameMembersBelowAndMatchTheParentHashLinks) {
  UnmergedTree u;
  const NodeIndex root = u.tree().root();
  ASSERT_EQ(u.tree().parent_node(root)->unmerged_leaves, std::vector<std::uint32_t>{1});
  // The unchanged tree must join first, so the refusals below can be put down to the one edit each
  // makes.
  ASSERT_TRUE(u.join_eve(u.tree()));

  RatchetTree far = u.tree();
  // The tree has four leaves, so index 1000 names no leaf at all.
  far.mutable_parent(root)->unmerged_leaves.push_back(1000);
  EXPECT_EQ(u.join_eve(far).error(), Error::kInvalidTree);
  // eve sits below the root's link from alice's side without being listed as unmerged there.
  RatchetTree unlisted = u.tree();
  unlisted.mutable_parent(root)->unmerged_leaves.clear();
  EXPECT_EQ(u.join_eve(unlisted).error(), Error::kBadParentHash);
}

TEST(AddLifetime, KeyPackagesOfAddsAreCheckedAtTheCallersTime) {
  ThreeMembers t;
  Member expired{"expired"};
  // The range ended at 200, long before kNow. alice refuses while making the commit, so no message
  // is sent.
  expired.remake(default_capabilities(), {100, 200});
  CommitOptions add;
  add.proposals = {Proposal{Add{expired.bundle.key_package}}};
  EXPECT_EQ(t.alice.group->commit(add, kNoPsks, kNow).error(), Error::kInvalidLifetime);

  Member brief{"brief"};
  // Valid for ten more seconds: alice's commit at kNow passes, and the same commit handled 100
  // seconds later does not. The receiver thus checks the lifetime again with the time it is given.
  brief.remake(default_capabilities(), {0, kNow + 10});
  add.proposals = {Proposal{Add{brief.bundle.key_package}}};
  auto created = t.alice.group->commit(add, kNoPsks, kNow).value();
  EXPECT_EQ(t.bob.group->handle_commit(parse(created.commit_message), kNoPsks, kNow + 100).error(),
            Error::kInvalidLifetime);
  // Only the time differs from the refused call, which also shows that the refusal left bob's
  // group able to handle the commit.
  EXPECT_TRUE(t.bob.group->handle_commit(parse(created.commit_message), kNoPsks, kNow));
}

TEST(KeyPackage, DefaultOptionsMakeAValidKeyPackageAndBadOnesFail) {
  const SigningKey signer = SigningKey::generate();
  KeyPackageOptions options;
  options.credential = Credential::basic({'d'});
  // Read before the key package is made, so not_before can be equal or later but never earlier.
  const std::uint64_t before = system_time_seconds();
  auto kp = create_key_package(signer, options);
  ASSERT_TRUE(kp) << error_text(kp.error());
  const Lifetime& lifetime = kp->key_package.leaf_node.lifetime;
  EXPECT_GE(lifetime.not_before, before);
  EXPECT_EQ(lifetime.not_after - lifetime.not_before, kDefaultKeyPackageLifetimeSeconds);
  EXPECT_EQ(kp->key_package.leaf_node.capabilities, default_capabilities());
  EXPECT_TRUE(validate_key_package(kp->key_package, lifetime.not_before + 1));

  KeyPackageOptions no_capabilities = options;
  // Leaving the option unset gives the defaults, as checked above; setting it to empty lists is
  // taken literally and makes a leaf that is refused.
  no_capabilities.capabilities = Capabilities{};
  EXPECT_EQ(create_key_package(signer, no_capabilities).error(), Error::kInvalidLeafNode);
  KeyPackageOptions reversed = options;
  reversed.lifetime = Lifetime{200, 100};
  EXPECT_EQ(create_key_package(signer, reversed).error(), Error::kInvalidLifetime);
}

TEST(SigningKey, CreateAndJoinRefuseASignerOtherThanTheKeyPackages) {
  Member alice{"alice"}, bob{"bob"};
  const SigningKey stranger = SigningKey::generate();
  // The signer must hold the key named in the bundle's leaf, or the member's later messages could
  // not be verified against the tree.
  EXPECT_EQ(Group::create({'s'}, stranger, alice.bundle).error(), Error::kSignerMismatch);
  alice.group = Group::create({'s'}, alice.signer, alice.bundle).value();
  CommitOptions add;
  add.proposals = {Proposal{Add{bob.bundle.key_package}}};
  auto created = alice.group->commit(add, kNoPsks, kNow).value();
  const auto welcome = std::get<Welcome>(parse(*created.welcome).message);
  EXPECT_EQ(Group::join(welcome, bob.bundle, stranger, kNoPsks).error(), Error::kSignerMismatch);
  // The same Welcome and bundle still work after the refusal, so a join with the wrong signer uses
  // up neither.
  auto joined = Group::join(welcome, bob.bundle, bob.signer, kNoPsks);
  ASSERT_TRUE(joined);
  EXPECT_EQ(joined->epoch_authenticator(), created.next->epoch_authenticator());
}

TEST(Errors, EveryCodeHasAShortStableNameAndASentence) {
  std::set<std::string_view> names;
  // Counts the entries while the set collects distinct names; the two are equal only if no two
  // codes share a name.
  std::size_t count = 0;
#define MLS_ERROR_CHECK(code, name, text)                                            \
  ++count;                                                                           \
  names.insert(error_name(Error::code));                                             \
  EXPECT_EQ(error_name(Error::code), std::string_view(name));                        \
  EXPECT_FALSE(error_text(Error::code).empty());                                     \
  EXPECT_EQ(std::string_view(name).find_first_not_of("abcdefghijklmnopqrstuvwxyz_"), \
            std::string_view::npos);
  // Expands the block above once for each entry of the list, so a newly added error is checked
  // without a change here.
  MLS_ERRORS(MLS_ERROR_CHECK)
#undef MLS_ERROR_CHECK
  EXPECT_EQ(names.size(), count);
  // The checks above compare names only with the list itself; this one compares with a literal, so
  // renaming the entry in the list fails here.
  EXPECT_EQ(error_name(Error::kBadSignature), "bad_signature");
}

}  // namespace
}  // namespace mls
