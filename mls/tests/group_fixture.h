#pragma once
// Members and groups shared by the group tests: members with key packages valid at any time, a group of three
// built through the group API, and groups entered through a Welcome made by hand, whose epoch secrets the
// test knows, so that it can frame messages of any sender under any signature.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "mls/codec.h"
#include "mls/framing.h"
#include "mls/group.h"
#include "mls/labeled.h"
#include "mls/transcript.h"

namespace mls::fixture {

class NoPsks : public PskStore {
 public:
  std::optional<SecretBytes> external_psk(BytesView) const override { return std::nullopt; }
};
inline const NoPsks kNoPsks;
// The time of every commit here; the key packages are valid from 0 to the end of time.
inline constexpr std::uint64_t kNow = 1'700'000'000;

struct Member {
  std::string name;
  SigningKey signer = SigningKey::generate();
  KeyPackageBundle bundle;
  std::optional<Group> group;

  explicit Member(std::string n, Capabilities capabilities = default_capabilities()) : name(std::move(n)) {
    remake(std::move(capabilities));
  }
  // A fresh key package under this member's signature key.
  void remake(Capabilities capabilities = default_capabilities(), Lifetime lifetime = {0, UINT64_MAX}) {
    KeyPackageOptions options;
    options.credential = Credential::basic(Bytes(name.begin(), name.end()));
    options.capabilities = std::move(capabilities);
    options.lifetime = lifetime;
    bundle = create_key_package(signer, options).value();
  }
};

inline MlsMessage parse(const Bytes& b) { return decode<MlsMessage>(b).value(); }

inline Bytes read(Member& m, const Bytes& message) {
  auto r = m.group->unprotect(parse(message));
  EXPECT_TRUE(r) << m.name << ": " << error_text(r.error());
  return r ? r->data : Bytes{};
}

/// Every record a group writes, for comparing states.
inline InMemoryStorage saved(const Group& g) {
  InMemoryStorage s;
  EXPECT_TRUE(g.save(s));
  return s;
}

// alice creates the group and adds bob and carol with one commit; both join from the Welcome.
struct ThreeMembers {
  Member alice{"alice"}, bob{"bob"}, carol{"carol"};
  ThreeMembers() {
    alice.group = Group::create({'g'}, alice.signer, alice.bundle).value();
    CommitOptions add;
    add.proposals = {Proposal{Add{bob.bundle.key_package}}, Proposal{Add{carol.bundle.key_package}}};
    auto created = alice.group->commit(add, kNoPsks, kNow).value();
    alice.group = *created.next;
    const auto welcome = std::get<Welcome>(parse(*created.welcome).message);
    bob.group = Group::join(welcome, bob.bundle, bob.signer, kNoPsks).value();
    carol.group = Group::join(welcome, carol.bundle, carol.signer, kNoPsks).value();
  }
  // Commits at `by`, merges it there and has every other active member handle it.
  void commit_and_deliver(Member& by, CommitOptions options, std::vector<Member*> others) {
    auto created = by.group->commit(options, kNoPsks, kNow);
    ASSERT_TRUE(created) << error_text(created.error());
    for (Member* m : others) {
      auto next = m->group->handle_commit(parse(created->commit_message), kNoPsks, kNow);
      ASSERT_TRUE(next) << m->name << ": " << error_text(next.error());
      m->group = std::move(*next);
    }
    by.group = *created->next;
  }
};

/// A Welcome made by hand with the epoch it opens, whose secrets follow from a fixed joiner secret.
struct ForgedEpoch {
  Welcome welcome;
  GroupContext context;
  EpochSecrets secrets;
};

// A Welcome into the group `context` with ratchet tree `tree`, signed by the member at signer_leaf, for every
// key package in `joiners`: made by hand, so that it can carry trees and contexts that a member's commit
// would refuse to make.
inline ForgedEpoch forge_epoch(GroupContext context, const RatchetTree& tree, LeafIndex signer_leaf,
                               const SigningKey& signer, const std::vector<const KeyPackage*>& joiners) {
  context.tree_hash = tree.tree_hash();
  const SecretBytes joiner_secret(kHashLength, 0x4a);
  const SecretBytes psk_secret = resolve_psk_secret({}, kNoPsks).value();
  auto secrets = derive_epoch_secrets_from_joiner(joiner_secret, psk_secret, context).value();
  const Bytes tag = confirmation_tag(secrets.confirmation_key, context.confirmed_transcript_hash);
  const auto info = sign_group_info(context, {{extension_type::kRatchetTree, encode(tree.to_nodes())}}, tag,
                                    signer_leaf, signer)
                        .value();
  const auto key = derive_welcome_key(secrets.welcome_secret).value();
  Welcome w;
  w.encrypted_group_info = aead_seal(key.key, key.nonce, {}, encode(info)).value();
  const GroupSecrets gs{joiner_secret, std::nullopt, {}};
  for (const KeyPackage* joiner : joiners)
    w.secrets.push_back({make_key_package_ref(encode(*joiner)),
                         encrypt_with_label(joiner->init_key, "Welcome", w.encrypted_group_info, encode(gs)).value()});
  return {std::move(w), std::move(context), std::move(secrets)};
}

inline Welcome forge_welcome(GroupContext context, const RatchetTree& tree, LeafIndex signer_leaf,
                             const SigningKey& signer, const KeyPackage& joiner) {
  return forge_epoch(std::move(context), tree, signer_leaf, signer, {&joiner}).welcome;
}

// alice (leaf 0), bob (1) and carol (2) at epoch 4 of a group whose secrets the test knows: bob and carol
// joined from a Welcome made by hand; alice exists only as her keys.
struct KnownEpoch {
  Member alice{"alice"}, bob{"bob"}, carol{"carol"};
  ForgedEpoch epoch;
  KnownEpoch() {
    RatchetTree tree(alice.bundle.key_package.leaf_node);
    tree.add_leaf(bob.bundle.key_package.leaf_node);
    tree.add_leaf(carol.bundle.key_package.leaf_node);
    GroupContext context;
    context.group_id = {'k'};
    context.epoch = 4;
    context.confirmed_transcript_hash = Bytes(kHashLength, 0x11);
    epoch = forge_epoch(context, tree, 0, alice.signer, {&bob.bundle.key_package, &carol.bundle.key_package});
    bob.group = Group::join(epoch.welcome, bob.bundle, bob.signer, kNoPsks).value();
    carol.group = Group::join(epoch.welcome, carol.bundle, carol.signer, kNoPsks).value();
  }
  /// A PrivateMessage of epoch 4 that names `sender` and is signed with `signer` (anyone's key), at the
  /// sender's generation 0 of the given content type.
  Bytes frame(LeafIndex sender, const SigningKey& signer, std::variant<ApplicationData, Proposal, Commit> content) const {
    SecretTree tree(epoch.secrets.encryption_secret, bob.group->tree().n_leaves());
    FramedContent fc{epoch.context.group_id, epoch.context.epoch, Sender::member(sender), {}, std::move(content)};
    auto ac = sign_content(WireFormat::kPrivateMessage, std::move(fc), epoch.context, signer).value();
    auto pm = protect_private(ac, tree, epoch.secrets.sender_data_secret, 0).value();
    return encode(MlsMessage{kProtocolVersionMls10, std::move(pm)});
  }
};

}  // namespace mls::fixture
