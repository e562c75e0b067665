#pragma once
// The ratchet tree of a group (RFC 9420 §7) in array form: leaves at even node indices, parents at odd ones,
// blanks as empty slots, always a power of two leaves wide. Offers the tree's structure (resolution,
// filtered direct path), its changes (add at the leftmost blank, update, remove with truncation), tree hashes
// (§7.8) with a per-node cache, and parent hash computation and verification (§7.9).
//
// Copying is cheap: the copies share their nodes until one of them changes a node, which it then copies
// for itself (copy on write), and the hash cache holds fixed-size hashes. A commit therefore copies the
// group's tree without copying its members' leaves.
//
// Not thread-safe: one tree is used by one thread at a time (copies may go to other threads).

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "mls/bytes.h"
#include "mls/crypto.h"
#include "mls/error.h"
#include "mls/messages.h"
#include "mls/tree_math.h"

namespace mls {

class RatchetTree {
 public:
  RatchetTree() = default;
  /// A tree of one member.
  explicit RatchetTree(LeafNode first);
  /// Reads the serialized node list (trailing blanks omitted): the list must be non-empty, end with a
  /// non-blank node and hold leaves and parents at their positions.
  static Result<RatchetTree> from_nodes(const RatchetTreeNodes& nodes);
  /// The node list with trailing blanks omitted.
  RatchetTreeNodes to_nodes() const;

  std::uint32_t n_leaves() const { return n_leaves_; }
  NodeIndex root() const { return tree_math::root(n_leaves_); }
  bool is_blank(NodeIndex n) const { return n >= nodes_.size() || !nodes_[n]; }
  const LeafNode* leaf(LeafIndex l) const;
  const ParentNode* parent_node(NodeIndex n) const;
  LeafNode* mutable_leaf(LeafIndex l);
  ParentNode* mutable_parent(NodeIndex n);
  /// The leaf indices of all members, in order.
  std::vector<LeafIndex> members() const;

  /// The resolution of a node, optionally leaving out some leaves (by leaf index).
  std::vector<NodeIndex> resolution(NodeIndex n, const std::set<LeafIndex>& exclude = {}) const;
  /// The direct path of a leaf without the nodes whose copath child has an empty resolution.
  std::vector<NodeIndex> filtered_direct_path(LeafIndex l) const;
  /// The copath child of each node of filtered_direct_path, in the same order.
  std::vector<NodeIndex> filtered_copath(LeafIndex l) const;

  /// Puts a new member at the leftmost blank leaf (extending the tree when there is none) and records it as
  /// unmerged on its non-blank ancestors.
  LeafIndex add_leaf(LeafNode leaf);
  /// Replaces a member's leaf and blanks its direct path.
  Result<void> update_leaf(LeafIndex l, LeafNode leaf);
  /// Blanks a member's leaf and direct path, then drops the right half of the tree while it is all blank.
  Result<void> remove_leaf(LeafIndex l);
  /// Sets a parent node (as a commit's path does); nullopt blanks it.
  void set_parent(NodeIndex n, std::optional<ParentNode> p);
  void set_leaf(LeafIndex l, std::optional<LeafNode> leaf);

  Bytes tree_hash() const { return tree_hash(root()); }
  Bytes tree_hash(NodeIndex n) const;
  /// The parent hash a child of p carries when s is p's other child (the original sibling).
  Bytes parent_hash(NodeIndex p, NodeIndex s) const;
  /// Every non-blank parent is covered by a valid parent-hash link from one child's resolution: a node D of
  /// the resolution of child C carries the parent hash of P with C's sibling, and the rest of C's resolution
  /// is exactly P's unmerged leaves below C (§7.9.2).
  bool verify_parent_hashes() const;
  /// Every unmerged_leaves entry names a member below its node, listed as unmerged at every non-blank node
  /// between the two (§7.9.2, §12.4.3.1).
  bool unmerged_leaves_valid() const;

  /// No two members share a signature key and no two non-blank nodes an encryption key (§7.3, §12.4.3.1).
  bool keys_unique() const;
  /// Member l's signature key and encryption key appear at no other member (for a leaf a commit adds or
  /// replaces; the rest of the tree is already known to be unique).
  bool leaf_keys_unique(LeafIndex l) const;
  /// The keys of the given nodes (signature keys of leaves, encryption keys of every non-blank node) appear
  /// at no other node: the check after a commit changes those nodes, the rest of the tree being already
  /// known to be unique. One pass over the tree, where keys_unique hashes every key.
  bool keys_unique_at(const std::vector<NodeIndex>& changed) const;

  /// Computes and sets the parent hashes along a leaf's filtered direct path, from the root down, as a
  /// commit's sender does; returns the parent hash its leaf node must carry.
  Bytes set_path_parent_hashes(LeafIndex l);

  bool operator==(const RatchetTree& o) const;

 private:
  /// A tree hash as the cache keeps it.
  struct CachedHash {
    bool valid = false;
    std::array<std::uint8_t, kHashLength> value{};
  };

  Bytes hash_with_exclusions(NodeIndex n, const std::set<LeafIndex>& exclude) const;
  void invalidate(NodeIndex n);
  void resize_leaves(std::uint32_t n_leaves);
  /// Node n for changing it: copied first when another tree shares it.
  Node& writable(NodeIndex n);

  std::uint32_t n_leaves_ = 0;
  std::vector<std::shared_ptr<Node>> nodes_;  // null where blank; shared between copies until written
  mutable std::vector<CachedHash> hash_cache_;
};

/// The bytes a leaf node's signature covers (LeafNodeTBS); group id and leaf index count for leaves made by
/// an update or a commit.
Bytes leaf_node_tbs(const LeafNode& leaf, BytesView group_id, LeafIndex leaf_index);
/// Checks a leaf node's signature with its own signature key.
bool verify_leaf_node_signature(const LeafNode& leaf, BytesView group_id, LeafIndex leaf_index);

}  // namespace mls
