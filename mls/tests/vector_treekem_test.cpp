// treekem: processing the published UpdatePaths, and making our own that every other member can process.

#include <gtest/gtest.h>

#include "mls/codec.h"
#include "mls/treekem.h"
#include "mls/tests/vectors.h"

namespace mls {
namespace {

using testing::hex_field;

// Collects a member's key pairs by node index. The leaf's private key is given directly, while the
// keys of the parents it knows are derived from their path secrets.
TreePrivateKeys private_keys_of(const nlohmann::json& p) {
  TreePrivateKeys keys;
  const auto leaf = p.at("index").get<LeafIndex>();
  SecretBytes priv = to_secret(hex_field(p, "encryption_priv"));
  // Leaf 3, for example, is stored under node 6. The public half is computed, as the file gives
  // the private one.
  keys.nodes[tree_math::leaf_to_node(leaf)] = KemKeyPair{priv, x25519_public_key(priv).value()};
  for (const auto& ps : p.at("path_secrets"))
    keys.nodes[ps.at("node").get<NodeIndex>()] = node_key_pair(hex_field(ps, "path_secret")).value();
  return keys;
}

TEST(VectorFile, Treekem) {
  testing::for_each_vector("treekem.json", [](const nlohmann::json& e) {
    auto tree = RatchetTree::from_nodes(decode<RatchetTreeNodes>(hex_field(e, "ratchet_tree")).value());
    ASSERT_TRUE(tree);
    const Bytes group_id = hex_field(e, "group_id");
    GroupContext ctx;
    ctx.group_id = group_id;
    ctx.epoch = e.at("epoch").get<std::uint64_t>();
    ctx.confirmed_transcript_hash = hex_field(e, "confirmed_transcript_hash");
    const auto& privates = e.at("leaves_private");

    const auto& paths = e.at("update_paths");
    for (std::size_t u = 0; u < paths.size(); ++u) {
      SCOPED_TRACE("update_paths[" + std::to_string(u) + "]");
      const auto& up = paths[u];
      const auto sender = up.at("sender").get<LeafIndex>();
      auto path = decode<UpdatePath>(hex_field(up, "update_path"));
      ASSERT_TRUE(path) << "field update_path";
      // All the update paths of an entry start from the same tree, so each is merged into its own
      // copy and not on top of the one before.
      RatchetTree merged = *tree;
      auto merge = merge_path(merged, sender, *path, group_id);
      ASSERT_TRUE(merge) << "field update_path: " << error_text(merge.error());
      EXPECT_BYTES_EQ("tree_hash_after", merged.tree_hash(), hex_field(up, "tree_hash_after"));
      // The path secrets are encrypted under a context that already has the new tree hash. The
      // merge therefore has to come first, and with the old hash decryption would fail.
      GroupContext provisional = ctx;
      provisional.tree_hash = merged.tree_hash();
      const Bytes context_bytes = encode(provisional);
      for (std::size_t k = 0; k < privates.size(); ++k) {
        const auto self = privates[k].at("index").get<LeafIndex>();
        // The path is encrypted to the other members' side of the tree, so the sender has nothing
        // to decrypt.
        if (self == sender) continue;
        // Rebuilt for every path, so that nothing decrypt_path may store in the keys reaches the
        // next one.
        TreePrivateKeys keys = private_keys_of(privates[k]);
        SecretBytes path_secret;
        auto commit_secret = decrypt_path(merged, sender, self, *path, {}, context_bytes, keys, &path_secret);
        ASSERT_TRUE(commit_secret) << "leaf " << self << ": " << error_text(commit_secret.error());
        EXPECT_BYTES_EQ("commit_secret", *commit_secret, hex_field(up, "commit_secret"));
        const auto& expected = up.at("path_secrets")[self];  // indexed by leaf
        // A null would mean that the file gives this leaf no path secret, and reading it as a
        // string below would throw.
        ASSERT_FALSE(expected.is_null()) << "field path_secrets[" << self << "]";
        EXPECT_BYTES_EQ("path_secrets[" + std::to_string(self) + "]", path_secret,
                        testing::from_hex(expected.get<std::string>()));
      }
    }

    // Each member with private state commits a fresh path; every other one recovers its commit secret.
    for (const auto& p : privates) {
      const auto sender = p.at("index").get<LeafIndex>();
      SCOPED_TRACE("path created by leaf " + std::to_string(sender));
      const SigningKey signer = SigningKey::from_private(hex_field(p, "signature_priv")).value();
      // create_path changes this copy and my_keys. The shared tree stays as it was, since the
      // receivers below start from it.
      RatchetTree mine = *tree;
      TreePrivateKeys my_keys = private_keys_of(p);
      auto created = create_path(mine, sender, *tree->leaf(sender), signer, group_id, my_keys);
      ASSERT_TRUE(created);
      GroupContext provisional = ctx;
      // The order is fixed: create_path settles the new public keys, these give the tree hash, and
      // only then can the secrets be encrypted under the context containing it.
      provisional.tree_hash = mine.tree_hash();
      const Bytes context_bytes = encode(provisional);
      // Has to run before any receiver uses created->path, because it supplies the ciphertexts
      // that decrypt_path opens.
      ASSERT_TRUE(encrypt_path(mine, sender, *created, {}, context_bytes));
      for (const auto& q : privates) {
        const auto self = q.at("index").get<LeafIndex>();
        if (self == sender) continue;
        // Each receiver merges the path into the old tree by itself, as a real member would, and
        // does not borrow the sender's result.
        RatchetTree theirs = *tree;
        ASSERT_TRUE(merge_path(theirs, sender, created->path, group_id));
        // Both sides must reach the same tree, as its hash is part of the context that decryption
        // depends on.
        EXPECT_EQ(theirs.tree_hash(), mine.tree_hash());
        TreePrivateKeys keys = private_keys_of(q);
        auto commit_secret = decrypt_path(theirs, sender, self, created->path, {}, context_bytes, keys);
        ASSERT_TRUE(commit_secret) << "leaf " << self;
        EXPECT_EQ(*commit_secret, created->commit_secret);
      }
      // The new path has to leave a tree whose parent hashes still link up, or a later joiner
      // would refuse it.
      EXPECT_TRUE(mine.verify_parent_hashes());
    }
  });
}

}  // namespace
}  // namespace mls
