// tree-validation and tree-operations.

#include <gtest/gtest.h>

#include <functional>

#include "mls/codec.h"
#include "mls/ratchet_tree.h"
#include "mls/tests/vectors.h"

namespace mls {
namespace {

using testing::hex_field;

// Uses EXPECT because a fatal assertion can't return from a function with a result. After a
// failure the caller gets an empty tree and carries on, so later mismatches in the same entry may
// only follow from this one.
RatchetTree tree_from(const Bytes& bytes) {
  auto nodes = decode<RatchetTreeNodes>(bytes);
  EXPECT_TRUE(nodes) << "tree does not decode";
  if (!nodes) return {};
  auto tree = RatchetTree::from_nodes(*nodes);
  EXPECT_TRUE(tree) << "tree shape refused";
  return tree ? *tree : RatchetTree{};
}

TEST(VectorFile, TreeValidation) {
  testing::for_each_vector("tree-validation.json", [](const nlohmann::json& e) {
    const RatchetTree tree = tree_from(hex_field(e, "tree"));
    const Bytes group_id = hex_field(e, "group_id");
    const auto& hashes = e.at("tree_hashes");
    const auto& resolutions = e.at("resolutions");
    // There is one hash per node, leaves and parents together: four leaves make 2 * 4 - 1 = 7. The
    // loop below takes its bound from the hashes, so a wrong count has to stop the entry here.
    ASSERT_EQ(hashes.size(), tree_math::node_width(tree.n_leaves()));
    for (NodeIndex n = 0; n < hashes.size(); ++n) {
      EXPECT_BYTES_EQ("tree_hashes[" + std::to_string(n) + "]", tree.tree_hash(n),
                      testing::from_hex(hashes[n].get<std::string>()));
      EXPECT_EQ(tree.resolution(n), resolutions[n].get<std::vector<NodeIndex>>()) << "field resolutions[" << n << "]";
    }
    EXPECT_TRUE(tree.verify_parent_hashes()) << "field tree (parent hashes)";
    // The group id and leaf index are passed because RFC 9420 has the signatures of leaf nodes
    // from updates and commits cover both.
    for (LeafIndex l : tree.members())
      EXPECT_TRUE(verify_leaf_node_signature(*tree.leaf(l), group_id, l)) << "field tree (signature of leaf " << l << ")";
  });
}

TEST(VectorFile, TreeOperations) {
  testing::for_each_vector("tree-operations.json", [](const nlohmann::json& e) {
    RatchetTree tree = tree_from(hex_field(e, "tree_before"));
    // Hashing before the change also means that a hash kept from this call would show up as a
    // wrong tree_hash_after.
    EXPECT_BYTES_EQ("tree_hash_before", tree.tree_hash(), hex_field(e, "tree_hash_before"));
    // Copies share their nodes until one changes: the change must not reach the copy.
    const RatchetTree before = tree;
    auto proposal = decode<Proposal>(hex_field(e, "proposal"));
    ASSERT_TRUE(proposal) << "field proposal";
    // Only an update needs the sender, as it replaces the sender's own leaf. A remove names its
    // leaf, and an add lets the tree choose the place, which tree_after then checks.
    const auto sender = e.at("proposal_sender").get<LeafIndex>();
    if (auto* add = std::get_if<Add>(&proposal->value)) {
      tree.add_leaf(add->key_package.leaf_node);
    } else if (auto* update = std::get_if<Update>(&proposal->value)) {
      ASSERT_TRUE(tree.update_leaf(sender, update->leaf_node));
    } else if (auto* remove = std::get_if<Remove>(&proposal->value)) {
      ASSERT_TRUE(tree.remove_leaf(remove->removed));
    } else {
      FAIL() << "unexpected proposal type " << proposal->type();
    }
    EXPECT_BYTES_EQ("tree_after", encode(tree.to_nodes()), hex_field(e, "tree_after"));
    EXPECT_BYTES_EQ("tree_hash_after", tree.tree_hash(), hex_field(e, "tree_hash_after"));
    EXPECT_BYTES_EQ("tree_before (copy)", encode(before.to_nodes()), hex_field(e, "tree_before"));
    EXPECT_BYTES_EQ("tree_hash_before (copy)", before.tree_hash(), hex_field(e, "tree_hash_before"));
  });
}

TEST(RatchetTree, ChangesThroughMutableNodesStayInTheirCopy) {
  testing::for_each_vector("tree-validation.json", [](const nlohmann::json& e) {
    const RatchetTree original = tree_from(hex_field(e, "tree"));
    const Bytes hash = original.tree_hash();
    RatchetTree copy = original;
    // Every member's leaf is altered, so a node still shared with the original would show the
    // extra byte there.
    for (LeafIndex l : copy.members()) copy.mutable_leaf(l)->signature_key.push_back(0x01);
    // Parents sit at the odd node indices. A blank one gives a null pointer and is skipped.
    for (NodeIndex n = 1; n < tree_math::node_width(copy.n_leaves()); n += 2)
      if (ParentNode* p = copy.mutable_parent(n)) p->parent_hash.push_back(0x02);
    EXPECT_BYTES_EQ("tree (original)", encode(original.to_nodes()), hex_field(e, "tree"));
    EXPECT_BYTES_EQ("tree hash (original)", original.tree_hash(), hash);
    // The copy must give a new hash after writes through the pointers, not one carried over from
    // the original.
    EXPECT_FALSE(copy.tree_hash() == hash);
    EXPECT_FALSE(copy == original);
  });
}

// Every case changes a tree without duplicates and expects the same answer from the check limited
// to the changed nodes and from the check of the whole tree. That holds because any clash must
// then involve a changed node.
TEST(RatchetTree, KeysUniqueAtFindsAChangedNodesKeysAnywhereInTheTree) {
  // A key is one byte repeated 32 times, so keys are equal exactly when their bytes are.
  const auto key = [](int b) { return Bytes(32, static_cast<std::uint8_t>(b)); };
  struct Case {
    const char* what;
    // Takes leaf indices through mutable_leaf but node indices through mutable_parent.
    std::function<void(RatchetTree&)> change;
    // These are node indices: leaf 2 is listed as node 4.
    std::vector<NodeIndex> changed;
    // Encryption keys and signature keys are compared apart. Leaf 0 may have the signature key
    // 0x12, which is the encryption key of node 2, but not 0x46, which is the signature key of
    // node 6.
    bool unique;
  } cases[] = {
      {"every key distinct", [](RatchetTree&) {}, {0, 1, 3}, true},
      {"a leaf's encryption key at a parent", [&](RatchetTree& t) { t.mutable_leaf(2)->encryption_key = key(0x11); },
       {4}, false},
      {"a parent's key at a leaf", [&](RatchetTree& t) { t.mutable_parent(3)->encryption_key = key(0x16); }, {3},
       false},
      {"a signature key at another leaf", [&](RatchetTree& t) { t.mutable_leaf(0)->signature_key = key(0x46); }, {0},
       false},
      {"a signature key equal to an encryption key", [&](RatchetTree& t) { t.mutable_leaf(0)->signature_key = key(0x12); },
       {0}, true},
      {"two changed nodes alike", [&](RatchetTree& t) { t.mutable_parent(1)->encryption_key = key(0x13); }, {1, 3},
       false},
      {"a key of another length", [&](RatchetTree& t) { t.mutable_parent(5)->encryption_key = Bytes(33, 0x11); }, {5},
       true},
      {"a blank node", [&](RatchetTree& t) { t.set_parent(5, std::nullopt); }, {5}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Four leaves and the three parents above them.
    RatchetTreeNodes nodes;
    for (NodeIndex n = 0; n < 7; ++n) {
      if (n % 2 == 0) {
        LeafNode leaf;
        // Node n gets encryption key 0x10 + n, and a leaf also gets signature key 0x40 + n. Thus
        // 0x11 belongs to parent 1, 0x13 to parent 3 and 0x16 to leaf 3 at node 6, which are the
        // values the cases copy.
        leaf.encryption_key = key(0x10 + static_cast<int>(n));
        leaf.signature_key = key(0x40 + static_cast<int>(n));
        nodes.push_back(Node{leaf});
      } else {
        ParentNode parent;
        parent.encryption_key = key(0x10 + static_cast<int>(n));
        nodes.push_back(Node{parent});
      }
    }
    // The tree is built anew for each case, so no change reaches the next one.
    RatchetTree tree = RatchetTree::from_nodes(nodes).value();
    c.change(tree);
    EXPECT_EQ(tree.keys_unique_at(c.changed), c.unique);
    EXPECT_EQ(tree.keys_unique(), c.unique);
  }
}

TEST(RatchetTree, RefusesMalformedNodeLists) {
  // Default nodes are enough, since these lists are refused for their shape and not for what the
  // nodes contain.
  LeafNode leaf;
  ParentNode parent;
  const RatchetTreeNodes cases[] = {
      {},                                                   // empty
      {Node{leaf}, std::nullopt},                           // even length
      {Node{leaf}, std::nullopt, std::nullopt},             // trailing blank
      {Node{parent}},                                       // parent at a leaf position
      {Node{leaf}, Node{leaf}, Node{leaf}},                 // leaf at a parent position
  };
  for (const auto& nodes : cases) EXPECT_FALSE(RatchetTree::from_nodes(nodes));
}

}  // namespace
}  // namespace mls
