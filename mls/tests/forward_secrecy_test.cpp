// What the stored state of a group holds after a message was read: nothing that derives that message's key
// again, and none of the secrets the key schedule deletes.

#include <gtest/gtest.h>

#include <functional>

#include "mls/tests/group_fixture.h"

namespace mls {
namespace {

using namespace fixture;

using KeyFrom = std::function<std::optional<SecretBytes>(BytesView)>;

// Every 32-byte run of every stored record.
std::vector<BytesView> candidate_secrets(const InMemoryStorage& storage) {
  std::vector<BytesView> out;
  for (const auto& [key, value] : storage.records())
    for (std::size_t i = 0; i + kHashLength <= value.size(); ++i) out.emplace_back(value.data() + i, kHashLength);
  return out;
}

// The application key of leaf 0 at generation 0 from a secret of the tree node `node` above it.
std::optional<SecretBytes> key_from_node(BytesView secret, NodeIndex node) {
  SecretBytes s = to_secret(secret);
  for (std::uint32_t level = tree_math::level(node); level > 0; --level)
    s = expand_with_label(s, "tree", as_bytes("left"), kHashLength).value();
  const SecretBytes application = expand_with_label(s, "application", {}, kHashLength).value();
  return derive_tree_secret(application, "key", 0, kAeadKeyLength).value();
}

// Whether any stored 32 bytes, read as any secret that leads to it (the joiner, epoch or encryption secret,
// a node of the secret tree above leaf 0, its application ratchet), give the key of leaf 0's first
// application message.
bool stored_state_opens(const InMemoryStorage& storage, const GroupContext& context, std::uint32_t n_leaves,
                        const SecretBytes& wanted) {
  const SecretBytes zero_psk(kHashLength, 0);
  std::vector<KeyFrom> readings;
  for (NodeIndex n = 0;; n = *tree_math::parent(n, n_leaves)) {
    readings.push_back([n](BytesView w) { return key_from_node(w, n); });
    if (n == tree_math::root(n_leaves)) break;
  }
  const NodeIndex root = tree_math::root(n_leaves);
  readings.push_back([](BytesView w) { return derive_tree_secret(w, "key", 0, kAeadKeyLength).value(); });
  readings.push_back([root](BytesView w) { return key_from_node(derive_secret(w, "encryption").value(), root); });
  readings.push_back([&](BytesView w) {
    auto s = derive_epoch_secrets_from_joiner(w, zero_psk, context).value();
    return key_from_node(s.encryption_secret, root);
  });
  for (BytesView w : candidate_secrets(storage))
    for (const auto& reading : readings)
      if (reading(w) == wanted) return true;
  return false;
}

bool stored_anywhere(const InMemoryStorage& storage, const SecretBytes& secret) {
  for (BytesView w : candidate_secrets(storage))
    if (std::equal(w.begin(), w.end(), secret.begin(), secret.end())) return true;
  return false;
}

TEST(ForwardSecrecy, ReadMessageCannotBeOpenedFromTheStoredState) {
  KnownEpoch k;
  const std::uint32_t n_leaves = k.bob.group->tree().n_leaves();
  const SecretBytes message_key =
      SecretTree(k.epoch.secrets.encryption_secret, n_leaves).take(0, ContentType::kApplication, 0).value().key;
  const Bytes message = k.frame(0, k.alice.signer, ApplicationData{Bytes{'s', 'e', 'c', 'r', 'e', 't'}});

  // Unread, the message can be opened from what is stored: the search finds what it looks for.
  EXPECT_TRUE(stored_state_opens(saved(*k.bob.group), k.epoch.context, n_leaves, message_key));

  ASSERT_EQ(read(k.bob, message), (Bytes{'s', 'e', 'c', 'r', 'e', 't'}));
  const InMemoryStorage after = saved(*k.bob.group);
  EXPECT_FALSE(stored_state_opens(after, k.epoch.context, n_leaves, message_key));
  for (const auto* deleted : {&k.epoch.secrets.joiner_secret, &k.epoch.secrets.welcome_secret,
                              &k.epoch.secrets.epoch_secret, &k.epoch.secrets.encryption_secret,
                              &k.epoch.secrets.confirmation_key})
    EXPECT_FALSE(stored_anywhere(after, *deleted));
  // The reloaded group reads on but refuses the message read before.
  Group reloaded = Group::load(after, k.bob.group->group_id()).value();
  EXPECT_EQ(reloaded.unprotect(parse(message)).error(), Error::kGenerationTooOld);
  EXPECT_TRUE(reloaded.unprotect(parse(k.frame(2, k.carol.signer, ApplicationData{Bytes{'c'}}))));
}

TEST(ForwardSecrecy, PastEpochKeepsOnlyItsApplicationKeysAndRemovedMemberKeepsNothing) {
  KnownEpoch k;
  // carol moves the group on; bob keeps epoch 4 as his past epoch, for late application messages only.
  auto created = k.carol.group->commit({}, kNoPsks, kNow).value();
  Group bob = k.bob.group->handle_commit(parse(created.commit_message), kNoPsks, kNow).value();
  const InMemoryStorage past = saved(bob);
  // (Its secret tree still holds what no late message has used yet, down from the root.)
  for (const auto* deleted :
       {&k.epoch.secrets.membership_key, &k.epoch.secrets.init_secret, &k.epoch.secrets.exporter_secret})
    EXPECT_FALSE(stored_anywhere(past, *deleted));
  const Bytes late = k.frame(0, k.alice.signer, ApplicationData{Bytes{'l'}});
  EXPECT_EQ(bob.unprotect(parse(late))->data, Bytes{'l'});
  const Bytes late_proposal = k.frame(0, k.alice.signer, Proposal{Remove{2}});
  EXPECT_FALSE(bob.handle_proposal(parse(late_proposal)));

  // carol removes bob: his state keeps no secret of any epoch, nor his private keys.
  Group carol = *created.next;
  CommitOptions remove;
  remove.proposals = {Proposal{Remove{1}}};
  auto removal = carol.commit(remove, kNoPsks, kNow).value();
  Group removed = bob.handle_commit(parse(removal.commit_message), kNoPsks, kNow).value();
  EXPECT_FALSE(removed.active());
  const InMemoryStorage gone = saved(removed);
  for (const auto* secret : {&k.epoch.secrets.sender_data_secret, &k.epoch.secrets.exporter_secret,
                             &k.epoch.secrets.resumption_psk, &k.epoch.secrets.epoch_authenticator})
    EXPECT_FALSE(stored_anywhere(gone, *secret));
  EXPECT_FALSE(stored_anywhere(gone, k.bob.bundle.encryption_private_key));
  EXPECT_TRUE(removed.epoch_authenticator().empty());
  EXPECT_EQ(removed.export_secret(as_bytes("x"), {}, 16).error(), Error::kGroupInactive);
  EXPECT_EQ(removed.unprotect(parse(late)).error(), Error::kGroupInactive);
}

}  // namespace
}  // namespace mls
