#pragma once
// Index arithmetic of the array form of a left-balanced binary tree (RFC 9420 Appendix C). Leaves sit at even
// node indices (leaf L is node 2L), parents at odd ones; a tree of n leaves has 2n - 1 nodes, and MLS keeps
// n a power of two. Relatives that do not exist (children of a leaf, the parent of the root) are nullopt.

#include <cstdint>
#include <optional>
#include <vector>

namespace mls {

using NodeIndex = std::uint32_t;
using LeafIndex = std::uint32_t;

namespace tree_math {

constexpr NodeIndex leaf_to_node(LeafIndex l) { return 2 * l; }
constexpr LeafIndex node_to_leaf(NodeIndex n) { return n / 2; }
constexpr bool is_leaf(NodeIndex x) { return (x & 1) == 0; }

/// Number of trailing one bits: 0 for leaves.
constexpr std::uint32_t level(NodeIndex x) {
  std::uint32_t k = 0;
  while ((x >> k) & 1) ++k;
  return k;
}
/// Nodes of a tree of n leaves.
constexpr std::uint32_t node_width(std::uint32_t n_leaves) { return n_leaves == 0 ? 0 : 2 * (n_leaves - 1) + 1; }
/// The root of a tree of n leaves (n >= 1).
NodeIndex root(std::uint32_t n_leaves);
std::optional<NodeIndex> left(NodeIndex x);
std::optional<NodeIndex> right(NodeIndex x);
std::optional<NodeIndex> parent(NodeIndex x, std::uint32_t n_leaves);
std::optional<NodeIndex> sibling(NodeIndex x, std::uint32_t n_leaves);
/// The parents from x's parent up to the root.
std::vector<NodeIndex> direct_path(NodeIndex x, std::uint32_t n_leaves);
/// The siblings of x and of each node of its direct path but the root.
std::vector<NodeIndex> copath(NodeIndex x, std::uint32_t n_leaves);
/// The lowest node whose subtree holds both x and y.
NodeIndex common_ancestor(NodeIndex x, NodeIndex y);

}  // namespace tree_math
}  // namespace mls
