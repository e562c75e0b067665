/*
 * Drives whole groups through the public API: messages, proposals, commits, joins, saved state and
 * the checks on keys and capabilities. A commit or a handled commit returns the next state and
 * leaves the current one as it was, so tests either assign that state to move a member on or drop
 * it and try again from the same epoch. Reading a message, by contrast, changes the group it is
 * read with. Members agree on an epoch when their epoch authenticators are equal. Trees that a
 * member's commit would refuse are brought in through hand-made Welcomes from the fixture.
 */
#include "mls/group.h"

#include <gtest/gtest.h>

#include "mls/codec.h"
#include "mls/labeled.h"
#include "mls/tests/group_fixture.h"
#include "mls/transcript.h"

namespace mls {
namespace {

using namespace fixture;

TEST(Group, ThreeMembersExchangeRemoveAndCommitEmpty) {
  ThreeMembers t;
  // A new group starts at epoch 0 and the single commit that added both members moved it to 1.
  EXPECT_EQ(t.bob.group->epoch(), 1u);
  EXPECT_EQ(t.bob.group->epoch_authenticator(), t.alice.group->epoch_authenticator());
  EXPECT_EQ(t.carol.group->tree().tree_hash(), t.alice.group->tree().tree_hash());

  const Bytes hello = t.alice.group->protect(Bytes{'h', 'i'}).value();
  EXPECT_EQ(read(t.bob, hello), (Bytes{'h', 'i'}));
  EXPECT_EQ(read(t.carol, hello), (Bytes{'h', 'i'}));
  // The same message twice fails the second time.
  EXPECT_EQ(t.bob.group->unprotect(parse(hello)).error(), Error::kGenerationTooOld);

  // bob removes carol; carol, handling the commit, becomes inactive.
  const LeafIndex carol_leaf = t.carol.group->own_leaf();
  // The copy has to be taken before the commit is delivered, because commit_and_deliver replaces
  // carol's group with the inactive one.
  Group carol_before = *t.carol.group;
  CommitOptions remove;
  remove.proposals = {Proposal{Remove{carol_leaf}}};
  t.commit_and_deliver(t.bob, remove, {&t.alice, &t.carol});
  EXPECT_FALSE(t.carol.group->active());
  EXPECT_EQ(t.alice.group->tree().members().size(), 2u);

  // alice commits with no proposals (an update path is required and sent).
  t.commit_and_deliver(t.alice, {}, {&t.bob});
  // Epoch 1 after the joins, 2 after carol's removal, 3 after the empty commit.
  EXPECT_EQ(t.alice.group->epoch(), 3u);
  EXPECT_EQ(t.bob.group->epoch_authenticator(), t.alice.group->epoch_authenticator());

  // carol can no longer read the group: her removed state refuses, her old state has no keys of the epoch.
  const Bytes secret = t.alice.group->protect(Bytes{'s'}).value();
  EXPECT_EQ(read(t.bob, secret), Bytes{'s'});
  // The two refusals differ: the inactive state refuses whatever the message is, while the copy is
  // still active at epoch 1 and refuses a message of epoch 3.
  EXPECT_EQ(t.carol.group->unprotect(parse(secret)).error(), Error::kGroupInactive);
  EXPECT_EQ(carol_before.unprotect(parse(secret)).error(), Error::kWrongEpoch);
}

TEST(Group, PastEpochKeptForOneEpochOnly) {
  ThreeMembers t;
  const Bytes epoch1 = t.bob.group->protect(Bytes{'1'}).value();
  // This second message of epoch 1 is left unread until the end, so its refusal can only come from
  // its epoch and not from a key already used.
  const Bytes epoch1_late = t.bob.group->protect(Bytes{'L'}).value();
  t.commit_and_deliver(t.alice, {}, {&t.bob, &t.carol});
  const Bytes epoch2 = t.bob.group->protect(Bytes{'2'}).value();
  EXPECT_EQ(read(t.alice, epoch1), Bytes{'1'});  // previous epoch still decrypts and verifies
  t.commit_and_deliver(t.carol, {}, {&t.alice, &t.bob});
  // alice is now at epoch 3, so epoch 2 has taken the place of epoch 1 as the one past epoch she
  // keeps.
  EXPECT_EQ(read(t.alice, epoch2), Bytes{'2'});
  EXPECT_EQ(t.alice.group->unprotect(parse(epoch1_late)).error(), Error::kWrongEpoch);  // two epochs back
}

// A sender's key is made ready once and kept by leaf, for the messages that follow; a leaf whose message
// needs another key (a late one of the epoch before, from the member whose place a new one took) is checked
// with that key, and the new member's after it with theirs.
TEST(Group, EachMessageIsCheckedWithTheKeyItsLeafHadInItsEpoch) {
  ThreeMembers t;
  Member dave{"dave"};
  const LeafIndex bob_leaf = t.bob.group->own_leaf();
  const Bytes early = t.bob.group->protect(Bytes{'e'}).value();
  const Bytes late = t.bob.group->protect(Bytes{'l'}).value();
  // Reading this one makes carol prepare bob's key for his leaf before the leaf changes hands;
  // without it the later reads would not test a kept key being replaced.
  EXPECT_EQ(read(t.carol, early), Bytes{'e'});

  // alice removes bob and adds dave in one commit: dave takes bob's leaf.
  CommitOptions swap;
  swap.proposals = {Proposal{Remove{bob_leaf}}, Proposal{Add{dave.bundle.key_package}}};
  auto created = t.alice.group->commit(swap, kNoPsks, kNow).value();
  t.alice.group = *created.next;
  // dave joins from the Welcome while carol handles the commit; both reach the same epoch, in
  // which the leaf belongs to dave.
  dave.group = Group::join(std::get<Welcome>(parse(*created.welcome).message), dave.bundle, dave.signer, kNoPsks).value();
  t.carol.group = t.carol.group->handle_commit(parse(created.commit_message), kNoPsks, kNow).value();
  // The rest of the test relies on one leaf index standing for two signature keys, bob's in the
  // old epoch and dave's in the new.
  ASSERT_EQ(dave.group->own_leaf(), bob_leaf);

  const Bytes first = dave.group->protect(Bytes{'1'}).value();
  const Bytes second = dave.group->protect(Bytes{'2'}).value();
  // The order matters: dave, then bob's late message, then dave again, so the key needed for this
  // leaf changes twice. A key looked up by leaf alone would fail at the second or third read.
  EXPECT_EQ(read(t.carol, first), Bytes{'1'});
  EXPECT_EQ(read(t.carol, late), Bytes{'l'});
  EXPECT_EQ(read(t.carol, second), Bytes{'2'});
}

TEST(Group, TamperedMessagesFail) {
  ThreeMembers t;
  const Bytes app = t.alice.group->protect(Bytes(40, 'x')).value();
  for (std::size_t i = 0; i < app.size(); ++i) {
    Bytes bad = app;
    bad[i] ^= 0x20;
    // A fresh copy for each byte keeps one attempt from altering the state that the next one is
    // tried against.
    Group bob = *t.bob.group;
    auto m = decode<MlsMessage>(bad);
    // A message that no longer decodes counts as refused; unprotect runs only when decoding
    // succeeded.
    EXPECT_FALSE(m && bob.unprotect(*m)) << "application byte " << i;
  }
  auto created = t.alice.group->commit({}, kNoPsks, kNow).value();
  const Bytes& commit = created.commit_message;
  // Tests every byte near the start and the end and each 13th between them, to keep the number of
  // costly commit checks down. With 1000 bytes it takes 0 to 64 one by one, then 77, 90 and so on
  // to 948, and from there each byte up to 999.
  for (std::size_t i = 0; i < commit.size(); i += (i < 64 || i + 64 > commit.size()) ? 1 : 13) {
    Bytes bad = commit;
    bad[i] ^= 0x01;
    auto m = decode<MlsMessage>(bad);
    // No copy of bob is needed here, since handle_commit returns a new state and does not replace
    // his group.
    EXPECT_FALSE(m && t.bob.group->handle_commit(*m, kNoPsks, kNow)) << "commit byte " << i;
  }
  // The unaltered commit still works on the same group, which shows that the refusals above left
  // bob's state usable and were caused by the changed bytes.
  EXPECT_TRUE(t.bob.group->handle_commit(parse(commit), kNoPsks, kNow));
}

TEST(Group, ProposalsByReferenceAndSelfRemove) {
  ThreeMembers t;
  // carol asks to leave; bob queues her proposal and commits it by reference.
  const Bytes leave = t.carol.group->propose_self_remove().value();
  ASSERT_TRUE(t.bob.group->handle_proposal(parse(leave)));
  // alice needs the proposal as well: bob's commit carries only a reference to it, which each
  // receiver resolves from its own queue.
  ASSERT_TRUE(t.alice.group->handle_proposal(parse(leave)));
  // carol cannot commit her own removal: her commit leaves it out.
  EXPECT_EQ(t.carol.group->queued_proposals().size(), 1u);
  // With no options set, the commit takes in what bob has queued, here carol's leave. carol can
  // resolve the reference because her own proposal sits in her queue.
  t.commit_and_deliver(t.bob, {}, {&t.alice, &t.carol});
  EXPECT_FALSE(t.carol.group->active());
  EXPECT_EQ(t.alice.group->tree().members().size(), 2u);
  // A commit naming a proposal this member never saw is refused.
  const Bytes other = t.alice.group->propose(Proposal{Remove{t.bob.group->own_leaf()}}).value();
  (void)other;
  auto created = t.alice.group->commit({}, kNoPsks, kNow).value();
  EXPECT_EQ(t.bob.group->handle_commit(parse(created.commit_message), kNoPsks, kNow).error(), Error::kUnknownProposal);
}

TEST(Group, ACommitCoversTheQueuedProposalsItNamesAndLeavesTheOthersQueued) {
  ThreeMembers t;
  Member dave("dave");
  // alice proposes adding dave and bob asks to leave; carol queues both and commits bob's leave alone.
  const Bytes add = t.alice.group->propose(Proposal{Add{dave.bundle.key_package}}).value();
  const Bytes leave = t.bob.group->propose_self_remove().value();
  ASSERT_TRUE(t.carol.group->handle_proposal(parse(add)));
  const ProposalRef leave_ref = t.carol.group->handle_proposal(parse(leave)).value();
  // alice gets only the leave from outside; the add is her own proposal and is in her queue
  // already.
  ASSERT_TRUE(t.alice.group->handle_proposal(parse(leave)));

  CommitOptions unknown;
  // A reference that matches nothing in carol's queue. The whole commit fails instead of leaving
  // the unknown entry out.
  unknown.queued = std::vector<ProposalRef>{ProposalRef{Bytes(32, 0x5a)}};
  EXPECT_EQ(t.carol.group->commit(unknown, kNoPsks, kNow).error(), Error::kUnknownProposal);

  CommitOptions only_leave;
  only_leave.queued = std::vector<ProposalRef>{leave_ref};
  auto created = t.carol.group->commit(only_leave, kNoPsks, kNow);
  ASSERT_TRUE(created) << error_text(created.error());
  // A Welcome is made only for new members, and the queued add of dave is not part of this commit.
  EXPECT_FALSE(created->welcome);
  // The two queues belong to different states: carol's current group still holds both proposals in
  // case this commit is not used, while the next epoch starts with none, not even the add that was
  // left out.
  EXPECT_EQ(t.carol.group->queued_proposals().size(), 2u);
  EXPECT_TRUE(created->next->queued_proposals().empty());
  // alice's own add is still queued when she handles this commit, and it must not be applied: she
  // ends with two members and the same authenticator as carol.
  auto at_alice = t.alice.group->handle_commit(parse(created->commit_message), kNoPsks, kNow);
  ASSERT_TRUE(at_alice) << error_text(at_alice.error());
  EXPECT_EQ(at_alice->tree().members().size(), 2u);
  EXPECT_EQ(at_alice->epoch_authenticator(), created->next->epoch_authenticator());
  auto at_bob = t.bob.group->handle_commit(parse(created->commit_message), kNoPsks, kNow);
  ASSERT_TRUE(at_bob) << error_text(at_bob.error());
  EXPECT_FALSE(at_bob->active());
}

TEST(Group, PublicMessagesRefusedWhenConfigured) {
  Member alice{"alice"}, bob{"bob"};
  GroupConfig open;
  // alice now sends her commits as PublicMessages, which is what the strict member below refuses.
  // Her Welcome is not affected, so bob can still join.
  open.encrypt_handshake = false;
  alice.group = Group::create({'p'}, alice.signer, alice.bundle, open).value();
  CommitOptions add;
  add.proposals = {Proposal{Add{bob.bundle.key_package}}};
  auto created = alice.group->commit(add, kNoPsks, kNow).value();
  alice.group = *created.next;
  GroupConfig strict;
  // The setting belongs to bob's own state and is passed when he joins; alice's differing choice
  // does not stop the join.
  strict.accept_public_messages = false;
  bob.group = Group::join(std::get<Welcome>(parse(*created.welcome).message), bob.bundle, bob.signer, kNoPsks,
                          std::nullopt, strict)
                  .value();
  auto next = alice.group->commit({}, kNoPsks, kNow).value();
  EXPECT_EQ(bob.group->handle_commit(parse(next.commit_message), kNoPsks, kNow).error(), Error::kPublicMessageRefused);
}

TEST(Group, WelcomeWithoutTreeNeedsOne) {
  Member alice{"alice"}, bob{"bob"};
  alice.group = Group::create({'w'}, alice.signer, alice.bundle).value();
  CommitOptions add;
  add.proposals = {Proposal{Add{bob.bundle.key_package}}};
  add.ratchet_tree_in_welcome = false;
  auto created = alice.group->commit(add, kNoPsks, kNow).value();
  const auto welcome = std::get<Welcome>(parse(*created.welcome).message);
  EXPECT_EQ(Group::join(welcome, bob.bundle, bob.signer, kNoPsks).error(), Error::kMissingRatchetTree);
  // The tree may come from outside the Welcome; passing the nodes of the committed state completes
  // the same Welcome that was just refused.
  EXPECT_TRUE(Group::join(welcome, bob.bundle, bob.signer, kNoPsks, created.next->tree().to_nodes()));
  Member stranger{"stranger"};
  // The stranger has no tree either, so this also fixes the order of the checks: the search for a
  // matching key package comes before the missing tree is reported.
  EXPECT_EQ(Group::join(welcome, stranger.bundle, stranger.signer, kNoPsks).error(), Error::kNoMatchingKeyPackage);
}

TEST(KeyPackage, ValidatesAndKeepsUnknownCapabilities) {
  Member m{"dev"};
  KeyPackageOptions options;
  options.credential = Credential::basic({'d'});
  options.capabilities = default_capabilities();
  options.capabilities->cipher_suites = {0x0001, 0x0002, 0x0003, 0x004D, 0x0A0A};  // GREASE included
  options.capabilities->extensions = {0x1A1A, 0xF000};
  // A leaf may carry an extension only if its capabilities list the type, so 0xF000 appears in
  // both places.
  options.leaf_extensions = {{0xF000, {1, 2, 3}}};
  options.lifetime = Lifetime{100, 200};
  auto kp = create_key_package(m.signer, options).value();
  // The round trip has to keep the unknown values byte for byte, since the signatures cover them
  // and dropping one would make the check below fail.
  auto decoded = decode<KeyPackage>(encode(kp.key_package)).value();
  EXPECT_TRUE(validate_key_package(decoded, 150));
  // The lifetime is 100 to 200, so 150 is inside it and 201 is the first second past its end.
  EXPECT_EQ(validate_key_package(decoded, 201).error(), Error::kInvalidLifetime);
  decoded.leaf_node.extensions.push_back({0xF001, {}});  // not in its capabilities
  // No particular error is expected: the added extension is unlisted, and it also no longer
  // matches the leaf's signature, so either check may refuse first.
  EXPECT_FALSE(validate_key_package(decoded, 150));
  auto resigned = kp.key_package;
  // The init key lies outside the leaf node but under the key package's own signature, which is
  // not made again here.
  resigned.init_key[0] ^= 1;
  EXPECT_EQ(validate_key_package(resigned, 150).error(), Error::kBadSignature);
}

}  // namespace
}  // namespace mls

namespace mls {
namespace {

using namespace fixture;

TEST(Storage, GroupSurvivesSaveAndLoadMidConversation) {
  ThreeMembers t;
  InMemoryStorage storage;
  const Bytes first = t.alice.group->protect(Bytes{'1'}).value();
  const Bytes second = t.alice.group->protect(Bytes{'2'}).value();
  // Reading generation 1 first makes bob keep the skipped key of generation 0, so the saved state
  // has a pending key, a used key and a queued proposal to carry.
  EXPECT_EQ(read(t.bob, second), Bytes{'2'});  // generation 0 stays pending at bob
  const Bytes leave = t.carol.group->propose_self_remove().value();
  ASSERT_TRUE(t.bob.group->handle_proposal(parse(leave)));
  ASSERT_TRUE(t.alice.group->handle_proposal(parse(leave)));
  ASSERT_TRUE(t.bob.group->save(storage));
  // A store that holds one group must still answer kNotFound for another id.
  EXPECT_EQ(Group::load(storage, Bytes{'x'}).error(), Error::kNotFound);

  t.bob.group = Group::load(storage, t.bob.group->group_id()).value();
  // What must outlive the reload: the skipped key still opens the first message, the used one
  // stays used, and the queue keeps carol's proposal.
  EXPECT_EQ(read(t.bob, first), Bytes{'1'});
  EXPECT_EQ(t.bob.group->unprotect(parse(second)).error(), Error::kGenerationTooOld);
  EXPECT_EQ(t.bob.group->queued_proposals().size(), 1u);
  // The loaded state must also be able to commit, so its private keys and signer have to be back.
  // alice can follow because she queued the same proposal before.
  t.commit_and_deliver(t.bob, {}, {&t.alice});
  EXPECT_EQ(t.alice.group->epoch_authenticator(), t.bob.group->epoch_authenticator());
  EXPECT_EQ(t.bob.group->tree().members().size(), 2u);
}

TEST(Storage, KeyPackageStaysUntilDeleted) {
  InMemoryStorage storage;
  Member m{"m"};
  ASSERT_TRUE(store_key_package(storage, m.bundle));
  ASSERT_TRUE(store_signing_key(storage, m.signer));
  auto loaded = load_key_package(storage, m.bundle.reference());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->key_package, m.bundle.key_package);
  ASSERT_TRUE(load_key_package(storage, m.bundle.reference()));  // reading leaves it in place
  ASSERT_TRUE(delete_key_package(storage, m.bundle.reference()));
  EXPECT_EQ(load_key_package(storage, m.bundle.reference()).error(), Error::kNotFound);
  EXPECT_EQ(load_signing_key(storage, m.signer.public_key())->public_key(), m.signer.public_key());
  // Overwrites the slot of the deleted key package with bytes that do not parse. It works only
  // while the label and the reference match those used by load_key_package; with another label the
  // result would be kNotFound.
  ASSERT_TRUE(storage.write("KeyPackage", m.bundle.reference(), Bytes{1, 2, 3}));
  EXPECT_EQ(load_key_package(storage, m.bundle.reference()).error(), Error::kStorageFailure);
}

// ---- keys held once and required capabilities ----

constexpr ExtensionType kPrivateExtension = 0xFF00;
constexpr ProposalType kPrivateProposal = 0xFF01;
constexpr CredentialType kPrivateCredential = 0xFF02;

// Extensions and proposals are replaced, but the private credential type is appended: the defaults
// must stay listed, because the members' own leaves use basic credentials.
Capabilities capable_of_everything() {
  Capabilities c = default_capabilities();
  c.extensions = {kPrivateExtension};
  c.proposals = {kPrivateProposal};
  c.credentials.push_back(kPrivateCredential);
  return c;
}

Extension requiring(const RequiredCapabilities& required) {
  return {extension_type::kRequiredCapabilities, encode(required)};
}

// A leaf of `owner` that carries `encryption_key`, properly signed.
LeafNode leaf_with_encryption_key(const Member& owner, const Bytes& encryption_key) {
  // The new key must be in place before signing. The signature takes an empty group id and index 0
  // because a key package leaf is not yet bound to a group or a position.
  LeafNode leaf = owner.bundle.key_package.leaf_node;
  leaf.encryption_key = encryption_key;
  leaf.signature = sign_with_label(owner.signer, "LeafNodeTBS", leaf_node_tbs(leaf, {}, 0)).value();
  return leaf;
}

TEST(JoinValidation, RefusesTreesWithRepeatedKeysOrMissingCapabilities) {
  const Capabilities all = capable_of_everything();
  Member alice{"alice", all}, bob{"bob", all}, carol{"carol", default_capabilities()};
  Member alice_again{"alice"};  // a second key package of alice's signature key
  // The constructor already made a bundle under another signature key, so it is made again after
  // the signer is replaced. Only the signature key then repeats; the encryption key is new.
  alice_again.signer = alice.signer;
  alice_again.remake();
  const LeafNode& alice_leaf = alice.bundle.key_package.leaf_node;

  const RequiredCapabilities none;
  struct Case {
    const char* what;
    LeafNode third;  // the leaf beside alice and bob
    RequiredCapabilities required;
    // Empty when the join must succeed.
    std::optional<Error> refusal;
  } cases[] = {
      {"distinct keys, nothing required", carol.bundle.key_package.leaf_node, none, std::nullopt},
      {"signature key twice", alice_again.bundle.key_package.leaf_node, none, Error::kDuplicateLeafKey},
      {"encryption key twice", leaf_with_encryption_key(carol, alice_leaf.encryption_key), none,
       Error::kDuplicateLeafKey},
      {"extension missing", carol.bundle.key_package.leaf_node, {{kPrivateExtension}, {}, {}},
       Error::kUnsupportedCapability},
      {"proposal missing", carol.bundle.key_package.leaf_node, {{}, {kPrivateProposal}, {}},
       Error::kUnsupportedCapability},
      {"credential missing", carol.bundle.key_package.leaf_node, {{}, {}, {kPrivateCredential}},
       Error::kUnsupportedCapability},
      {"default types need no listing", carol.bundle.key_package.leaf_node,
       {{extension_type::kRatchetTree}, {proposal_type::kRemove}, {credential_type::kBasic}}, std::nullopt},
  };
  for (const auto& c : cases) {
    // alice takes leaf 0, bob leaf 1 and the case's leaf 2. bob's join is what is tested, so a
    // fault in a leaf that is not his own must still stop him.
    RatchetTree tree(alice_leaf);
    tree.add_leaf(bob.bundle.key_package.leaf_node);
    tree.add_leaf(c.third);
    GroupContext context;
    context.group_id = {'j'};
    context.epoch = 4;
    context.confirmed_transcript_hash = Bytes(kHashLength, 0x11);
    // Without requirements the extension is left out altogether, so the plain cases join a group
    // that has no such extension.
    if (c.required != none) context.extensions = {requiring(c.required)};
    const Welcome w = forge_welcome(context, tree, 0, alice.signer, bob.bundle.key_package);
    auto joined = Group::join(w, bob.bundle, bob.signer, kNoPsks);
    if (c.refusal) {
      // An unexpected success becomes an empty optional, which differs from the refusal and fails
      // the check without asking a successful result for its error.
      EXPECT_EQ(joined ? std::optional<Error>() : joined.error(), c.refusal) << c.what;
    } else {
      EXPECT_TRUE(joined) << c.what << ": " << error_text(joined.error());
    }
  }
}

TEST(CommitValidation, RefusesAddsThatRepeatAKeyOrLackARequiredCapability) {
  const Capabilities all = capable_of_everything();
  Member alice{"alice", all}, bob{"bob", all}, carol{"carol"};
  const RequiredCapabilities required{{kPrivateExtension}, {}, {}};
  // alice can start this group only because her capabilities list 0xFF00; dave is refused below
  // for lacking it.
  alice.group = Group::create({'c'}, alice.signer, alice.bundle, {}, {requiring(required)}).value();
  CommitOptions add_bob;
  add_bob.proposals = {Proposal{Add{bob.bundle.key_package}}};
  auto created = alice.group->commit(add_bob, kNoPsks, kNow);
  ASSERT_TRUE(created) << error_text(created.error());
  alice.group = *created->next;

  // A second key package of bob, a member already.
  Member bob_again{"bob", all};
  // As above, the signer is replaced before remaking, so the package is new and correctly signed
  // but repeats the signature key of bob's leaf.
  bob_again.signer = bob.signer;
  bob_again.remake(all);
  CommitOptions add;
  add.proposals = {Proposal{Add{bob_again.bundle.key_package}}};
  EXPECT_EQ(alice.group->commit(add, kNoPsks, kNow).error(), Error::kDuplicateLeafKey);
  // carol does not list the extension the group requires.
  add.proposals = {Proposal{Add{carol.bundle.key_package}}};
  // The refused commit before this one left alice's group as it was, so the same state serves for
  // each attempt.
  EXPECT_EQ(alice.group->commit(add, kNoPsks, kNow).error(), Error::kUnsupportedCapability);
  // Once she does, she may join.
  carol.remake(all);
  add.proposals = {Proposal{Add{carol.bundle.key_package}}};
  EXPECT_TRUE(alice.group->commit(add, kNoPsks, kNow));

  // Requiring what bob does not list cannot start a group, nor can a later change of the group's extensions.
  Member dave{"dave"};
  EXPECT_EQ(Group::create({'d'}, dave.signer, dave.bundle, {}, {requiring(required)}).error(),
            Error::kUnsupportedCapability);
  Member erin{"erin", all}, frank{"frank"};
  // This group starts without requirements, which is why frank can be added with default
  // capabilities.
  erin.group = Group::create({'e'}, erin.signer, erin.bundle).value();
  CommitOptions add_frank;
  add_frank.proposals = {Proposal{Add{frank.bundle.key_package}}};
  erin.group = *erin.group->commit(add_frank, kNoPsks, kNow).value().next;
  CommitOptions require;
  require.proposals = {Proposal{GroupContextExtensions{{requiring(required)}}}};
  // erin herself lists the extension, so the refusal comes from frank's leaf: a new requirement is
  // checked against the members already in the tree.
  EXPECT_EQ(erin.group->commit(require, kNoPsks, kNow).error(), Error::kUnsupportedCapability);
}

}  // namespace
}  // namespace mls
