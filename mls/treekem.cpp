/*
 * Renews the keys along one member's path through the ratchet tree and lets other members recover
 * them. The sender calls create_path, then encrypt_path; a receiver merges the public path first
 * and then runs decrypt_path on the merged tree, which passes the recovered secret to
 * learn_path_from. One chain of secrets runs upward, and the step past the last node gives the
 * commit secret. Both sides must therefore agree on the filtered path, the resolution order and
 * the excluded new members.
 */
#include "mls/treekem.h"

#include <algorithm>

#include "mls/hpke.h"
#include "mls/labeled.h"

namespace mls {

namespace tm = tree_math;

namespace {

// Null means the tree holds no node at n; prune then drops the key, and the path functions fail
// with kBadPath.
const Bytes* node_public_key(const RatchetTree& tree, NodeIndex n) {
  if (tm::is_leaf(n)) {
    const LeafNode* l = tree.leaf(tm::node_to_leaf(n));
    return l ? &l->encryption_key : nullptr;
  }
  const ParentNode* p = tree.parent_node(n);
  return p ? &p->encryption_key : nullptr;
}

constexpr std::string_view kPathLabel = "UpdatePathNode";

}  // namespace

void TreePrivateKeys::prune(const RatchetTree& tree) {
  std::erase_if(nodes, [&](const auto& entry) {
    const Bytes* pub = node_public_key(tree, entry.first);
    return pub == nullptr || *pub != entry.second.public_key;
  });
}

Result<KemKeyPair> node_key_pair(BytesView path_secret) {
  // This label differs from the "path" label that derives the next secret, so a node's key pair
  // does not reveal the secrets above it.
  auto node_secret = derive_secret(path_secret, "node");
  if (!node_secret) return unexpected(node_secret.error());
  return hpke_derive_key_pair(*node_secret);
}

Result<CreatedPath> create_path(RatchetTree& tree, LeafIndex sender, const LeafNode& leaf_template,
                                const SigningKey& signer, BytesView group_id, TreePrivateKeys& keys) {
  if (!tree.leaf(sender)) return unexpected(Error::kInvalidLeaf);
  const auto path = tree.filtered_direct_path(sender);
  CreatedPath out;
  const Bytes leaf_secret_bytes = random_bytes(kHashLength);
  SecretBytes secret = to_secret(leaf_secret_bytes);
  auto leaf_kp = node_key_pair(secret);
  if (!leaf_kp) return unexpected(leaf_kp.error());

  std::vector<KemKeyPair> path_keys;
  // For a path of two nodes, the random s0 keys the leaf, s1 and s2 key the nodes, and s3 becomes
  // the commit secret. s0 stays out of path_secrets, so path_secrets[i] belongs to path[i].
  for (std::size_t i = 0; i < path.size(); ++i) {
    auto next = derive_secret(secret, "path");
    if (!next) return unexpected(next.error());
    secret = std::move(*next);
    auto kp = node_key_pair(secret);
    if (!kp) return unexpected(kp.error());
    path_keys.push_back(std::move(*kp));
    out.path_secrets.push_back(secret);
  }
  auto commit_secret = derive_secret(secret, "path");
  if (!commit_secret) return unexpected(commit_secret.error());
  out.commit_secret = std::move(*commit_secret);

  // Nodes the filter left out must end up blank, so the whole direct path is cleared before the
  // filtered nodes are filled.
  for (auto p : tm::direct_path(tm::leaf_to_node(sender), tree.n_leaves())) tree.set_parent(p, std::nullopt);
  for (std::size_t i = 0; i < path.size(); ++i) tree.set_parent(path[i], ParentNode{path_keys[i].public_key, {}, {}});

  LeafNode leaf = leaf_template;
  leaf.encryption_key = leaf_kp->public_key;
  leaf.leaf_node_source = LeafNodeSource::kCommit;
  leaf.lifetime = {};
  // Needs the new parents in place, and must precede signing because the signature is made over
  // the leaf's contents at that point.
  leaf.parent_hash = tree.set_path_parent_hashes(sender);
  leaf.signature_key = signer.public_key();
  auto sig = sign_with_label(signer, "LeafNodeTBS", leaf_node_tbs(leaf, group_id, sender));
  if (!sig) return unexpected(sig.error());
  leaf.signature = std::move(*sig);
  out.path.leaf_node = leaf;
  tree.set_leaf(sender, std::move(leaf));

  // Private keys are stored only after signing has succeeded, so an error return leaves keys
  // unchanged.
  keys.nodes[tm::leaf_to_node(sender)] = std::move(*leaf_kp);
  for (std::size_t i = 0; i < path.size(); ++i) {
    out.path.nodes.push_back(UpdatePathNode{path_keys[i].public_key, {}});
    keys.nodes[path[i]] = std::move(path_keys[i]);
  }
  // Drops keys held for nodes just blanked. The new leaf must already be in the tree, or its own
  // key would go as a mismatch.
  keys.prune(tree);
  return out;
}

Result<void> encrypt_path(const RatchetTree& tree, LeafIndex sender, CreatedPath& created,
                          const std::set<LeafIndex>& new_members, BytesView provisional_context) {
  const auto copath = tree.filtered_copath(sender);
  if (copath.size() != created.path.nodes.size()) return unexpected(Error::kBadPath);
  for (std::size_t i = 0; i < copath.size(); ++i) {
    auto& cts = created.path.nodes[i].encrypted_path_secret;
    // Lets a repeated call replace the ciphertexts instead of adding to them.
    cts.clear();
    // decrypt_path picks its ciphertext by position, so this order matters: with resolution {1,
    // 4}, the holder of node 4's key reads cts[1].
    for (NodeIndex r : tree.resolution(copath[i], new_members)) {
      const Bytes* pub = node_public_key(tree, r);
      if (!pub) return unexpected(Error::kBadPath);
      auto ct = encrypt_with_label(*pub, kPathLabel, provisional_context, created.path_secrets[i]);
      if (!ct) return unexpected(ct.error());
      cts.push_back(std::move(*ct));
    }
  }
  return {};
}

namespace {
// Shared body of both merges; a nullopt verify_in_group skips the signature check alone.
Result<void> merge_checked_path(RatchetTree& tree, LeafIndex sender, const UpdatePath& path,
                                std::optional<BytesView> verify_in_group) {
  if (!tree.leaf(sender)) return unexpected(Error::kInvalidLeaf);
  const auto fdp = tree.filtered_direct_path(sender);
  if (fdp.size() != path.nodes.size()) return unexpected(Error::kBadPath);
  const LeafNode& leaf = path.leaf_node;
  if (leaf.leaf_node_source != LeafNodeSource::kCommit) return unexpected(Error::kBadPath);
  if (verify_in_group && !verify_leaf_node_signature(leaf, *verify_in_group, sender))
    return unexpected(Error::kBadSignature);

  // Follows the order of create_path, so that the parent hash computed below can equal the one the
  // sender signed into its leaf.
  for (auto p : tm::direct_path(tm::leaf_to_node(sender), tree.n_leaves())) tree.set_parent(p, std::nullopt);
  for (std::size_t i = 0; i < fdp.size(); ++i) tree.set_parent(fdp[i], ParentNode{path.nodes[i].encryption_key, {}, {}});
  if (tree.set_path_parent_hashes(sender) != leaf.parent_hash) return unexpected(Error::kBadParentHash);
  tree.set_leaf(sender, leaf);
  return {};
}
}  // namespace

Result<void> merge_path(RatchetTree& tree, LeafIndex sender, const UpdatePath& path, BytesView group_id) {
  return merge_checked_path(tree, sender, path, group_id);
}

Result<void> merge_validated_path(RatchetTree& tree, LeafIndex sender, const UpdatePath& path) {
  return merge_checked_path(tree, sender, path, std::nullopt);
}

Result<SecretBytes> learn_path_from(const RatchetTree& tree, NodeIndex start, BytesView path_secret,
                                    TreePrivateKeys& keys) {
  // A blank start fails the key comparison below. Blank nodes above it use up no step of the
  // secret chain, matching create_path.
  std::vector<NodeIndex> nodes{start};
  for (auto p : tm::direct_path(start, tree.n_leaves()))
    if (!tree.is_blank(p)) nodes.push_back(p);
  SecretBytes secret = to_secret(path_secret);
  // Collected apart from keys, so that a mismatch higher up leaves keys untouched.
  std::map<NodeIndex, KemKeyPair> learned;
  for (NodeIndex n : nodes) {
    auto kp = node_key_pair(secret);
    if (!kp) return unexpected(kp.error());
    const Bytes* pub = node_public_key(tree, n);
    if (!pub || *pub != kp->public_key) return unexpected(Error::kBadPath);
    learned[n] = std::move(*kp);
    auto next = derive_secret(secret, "path");
    if (!next) return unexpected(next.error());
    secret = std::move(*next);
  }
  for (auto& [n, kp] : learned) keys.nodes[n] = std::move(kp);
  return secret;
}

Result<SecretBytes> decrypt_path(const RatchetTree& merged_tree, LeafIndex sender, LeafIndex self,
                                 const UpdatePath& path, const std::set<LeafIndex>& new_members,
                                 BytesView provisional_context, TreePrivateKeys& keys,
                                 SecretBytes* path_secret_out) {
  const auto fdp = merged_tree.filtered_direct_path(sender);
  const auto copath = merged_tree.filtered_copath(sender);
  if (fdp.size() != path.nodes.size()) return unexpected(Error::kBadPath);
  // This is where self's side joins the sender's path, for example node 3 for nodes 0 and 4. If
  // self is the sender, the result is its own leaf, which is not among the path's parents, so the
  // lookup fails with kBadPath.
  const NodeIndex ancestor = tm::common_ancestor(tm::leaf_to_node(self), tm::leaf_to_node(sender));
  const auto at = std::find(fdp.begin(), fdp.end(), ancestor);
  if (at == fdp.end()) return unexpected(Error::kBadPath);
  const std::size_t i = static_cast<std::size_t>(at - fdp.begin());

  const auto res = merged_tree.resolution(copath[i], new_members);
  const auto& cts = path.nodes[i].encrypted_path_secret;
  if (cts.size() != res.size()) return unexpected(Error::kBadPath);
  for (std::size_t j = 0; j < res.size(); ++j) {
    const KemKeyPair* kp = keys.find(res[j]);
    // The first node whose key is held decides: if its decryption fails, the error is returned and
    // no further node is tried.
    if (!kp) continue;
    auto secret = decrypt_with_label(*kp, kPathLabel, provisional_context, cts[j]);
    if (!secret) return unexpected(secret.error());
    if (path_secret_out) *path_secret_out = *secret;
    auto commit_secret = learn_path_from(merged_tree, fdp[i], *secret, keys);
    if (!commit_secret) return commit_secret;
    keys.prune(merged_tree);
    return commit_secret;
  }
  return unexpected(Error::kNoPrivateKey);
}

}  // namespace mls
