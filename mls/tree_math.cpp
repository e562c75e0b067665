/*
 * Finds a node's relatives from the bits of its index, with no stored links. The trailing one bits
 * give the height, and direct_path and copath climb until parent or sibling returns nullopt.
 */
#include "mls/tree_math.h"

namespace mls::tree_math {

NodeIndex root(std::uint32_t n_leaves) {
  const std::uint32_t w = node_width(n_leaves);
  std::uint32_t p = 1;
  while ((p << 1) <= w) p <<= 1;  // largest power of two not above w
  return p - 1;
}

std::optional<NodeIndex> left(NodeIndex x) {
  const auto k = level(x);
  if (k == 0) return std::nullopt;
  return x ^ (NodeIndex{1} << (k - 1));
}

std::optional<NodeIndex> right(NodeIndex x) {
  const auto k = level(x);
  if (k == 0) return std::nullopt;
  return x ^ (NodeIndex{3} << (k - 1));
}

std::optional<NodeIndex> parent(NodeIndex x, std::uint32_t n_leaves) {
  if (x >= node_width(n_leaves) || x == root(n_leaves)) return std::nullopt;
  const auto k = level(x);
  // b is 1 for a right child: x = 5 has k = 1 and b = 1, so 7 ^ 4 gives 3.
  const NodeIndex b = (x >> (k + 1)) & 1;
  return (x | (NodeIndex{1} << k)) ^ (b << (k + 1));
}

std::optional<NodeIndex> sibling(NodeIndex x, std::uint32_t n_leaves) {
  auto p = parent(x, n_leaves);
  if (!p) return std::nullopt;
  return x < *p ? right(*p) : left(*p);
}

std::vector<NodeIndex> direct_path(NodeIndex x, std::uint32_t n_leaves) {
  std::vector<NodeIndex> out;
  for (auto p = parent(x, n_leaves); p; p = parent(*p, n_leaves)) out.push_back(*p);
  return out;
}

std::vector<NodeIndex> copath(NodeIndex x, std::uint32_t n_leaves) {
  std::vector<NodeIndex> out;
  for (NodeIndex n = x; auto s = sibling(n, n_leaves); n = *parent(n, n_leaves)) out.push_back(*s);
  return out;
}

NodeIndex common_ancestor(NodeIndex x, NodeIndex y) {
  const std::uint32_t lx = level(x) + 1, ly = level(y) + 1;
  // Handles equal nodes and a node inside the other's subtree. The loop below needs x != y, or k -
  // 1 would wrap.
  if (lx <= ly && (x >> ly) == (y >> ly)) return y;
  if (ly <= lx && (x >> lx) == (y >> lx)) return x;
  // Shift off the bits below the first one in which the two differ.
  std::uint32_t k = 0;
  while (x != y) {
    x >>= 1;
    y >>= 1;
    ++k;
  }
  // For nodes 0 and 4, k ends at 3 and x at 0, giving 0 + 4 - 1 = 3.
  return (x << k) + (NodeIndex{1} << (k - 1)) - 1;
}

}  // namespace mls::tree_math
