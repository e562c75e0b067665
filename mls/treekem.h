#pragma once
// TreeKEM (RFC 9420 §7.4-7.6, §12.4.2): making an UpdatePath for a commit, applying a received one to the
// tree, and recovering the path secret it carries for this member.

#include <map>
#include <set>

#include "mls/bytes.h"
#include "mls/crypto.h"
#include "mls/error.h"
#include "mls/messages.h"
#include "mls/ratchet_tree.h"

namespace mls {

/// The HPKE key pairs of tree nodes this member holds, by node index: its own leaf and the nodes of its
/// direct path it learned the secrets of.
struct TreePrivateKeys {
  std::map<NodeIndex, KemKeyPair> nodes;

  const KemKeyPair* find(NodeIndex n) const {
    auto it = nodes.find(n);
    return it == nodes.end() ? nullptr : &it->second;
  }
  /// Drops every key whose node is blank or carries another public key.
  void prune(const RatchetTree& tree);
};

/// The key pair of a node from its path secret: DeriveKeyPair(DeriveSecret(path_secret, "node")).
Result<KemKeyPair> node_key_pair(BytesView path_secret);

struct CreatedPath {
  UpdatePath path;          // what the commit carries; its ciphertexts need the provisional GroupContext
  SecretBytes commit_secret;
  std::vector<SecretBytes> path_secrets;  // per filtered direct path node
};

/// Replaces the sender's leaf and filtered direct path with fresh keys in tree (the tree after the commit's
/// proposals), signs the new leaf, and gives the path secrets. Call encrypt_path afterwards, once the
/// provisional GroupContext (with the new tree hash) is known. `leaf_template` supplies the credential,
/// capabilities and extensions of the new leaf.
Result<CreatedPath> create_path(RatchetTree& tree, LeafIndex sender, const LeafNode& leaf_template,
                                const SigningKey& signer, BytesView group_id, TreePrivateKeys& keys);
/// Fills the encrypted path secrets of path for every copath resolution node but the excluded new members.
Result<void> encrypt_path(const RatchetTree& tree, LeafIndex sender, CreatedPath& created,
                          const std::set<LeafIndex>& new_members, BytesView provisional_context);

/// Applies a received UpdatePath to tree (the tree after the commit's proposals): checks its length, the
/// leaf's signature and the parent-hash chain, and merges it.
Result<void> merge_path(RatchetTree& tree, LeafIndex sender, const UpdatePath& path, BytesView group_id);
/// The same for a path whose leaf node the caller has validated, its signature included
/// (validate_leaf_node): the signature is not verified a second time.
Result<void> merge_validated_path(RatchetTree& tree, LeafIndex sender, const UpdatePath& path);

/// Decrypts the path secret meant for `self` and derives the commit secret, checking that every derived
/// public key matches the merged tree; learns the new private keys.
Result<SecretBytes> decrypt_path(const RatchetTree& merged_tree, LeafIndex sender, LeafIndex self,
                                 const UpdatePath& path, const std::set<LeafIndex>& new_members,
                                 BytesView provisional_context, TreePrivateKeys& keys,
                                 SecretBytes* path_secret_out = nullptr);

/// Learns the keys of the path above a node from the path secret of that node (a joiner's GroupSecrets),
/// and returns the commit secret.
Result<SecretBytes> learn_path_from(const RatchetTree& tree, NodeIndex start,
                                    BytesView path_secret, TreePrivateKeys& keys);

}  // namespace mls
