/*
 * Keeps an MLS ratchet tree as a flat array, leaves at even indices and parents at odd ones, where
 * a null pointer is a blank node. Node objects may be shared between copies of a tree, so a write
 * either puts a new object in the slot or goes through writable(), which clones a shared one. Tree
 * hashes are cached per node, and a change must clear the entries from that node up to the root.
 * Membership edits build on this storage, while resolutions, filtered paths and hashes feed the
 * parent hash chain and the checks on a tree's keys and structure.
 */
#include "mls/ratchet_tree.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "mls/codec.h"
#include "mls/crypto.h"
#include "mls/labeled.h"

namespace mls {

namespace tm = tree_math;

namespace {
std::shared_ptr<Node> make_node(Node node) { return std::make_shared<Node>(std::move(node)); }
}  // namespace

RatchetTree::RatchetTree(LeafNode first) {
  resize_leaves(1);
  nodes_[0] = make_node(Node{std::move(first)});
}

// Drops the whole hash cache, since a new width changes the root and the parent links. Slots that
// survive the resize keep their nodes, so callers that rebuild the array move nodes_ out first and
// start from blank slots.
void RatchetTree::resize_leaves(std::uint32_t n_leaves) {
  n_leaves_ = n_leaves;
  nodes_.resize(tm::node_width(n_leaves));
  hash_cache_.assign(nodes_.size(), CachedHash{});
}

// Copy on write: a node with other owners is cloned into this tree's slot before it is changed, so
// the other trees keep the old content. The slot must not be blank. The hash cache is not touched
// here; callers invalidate.
Node& RatchetTree::writable(NodeIndex n) {
  std::shared_ptr<Node>& node = nodes_[n];
  if (node.use_count() > 1) {
    node = std::make_shared<Node>(*node);
  } else {
    // The other copies that shared the node have let it go; what they did with it happens before this.
    std::atomic_thread_fence(std::memory_order_acquire);
  }
  return *node;
}

bool RatchetTree::operator==(const RatchetTree& o) const {
  if (nodes_.size() != o.nodes_.size()) return false;
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    if (!nodes_[i] != !o.nodes_[i]) return false;
    // Two trees that share a node object skip the deep comparison, which makes comparing a tree
    // with a lightly edited copy cheap.
    if (nodes_[i] && nodes_[i] != o.nodes_[i] && !(*nodes_[i] == *o.nodes_[i])) return false;
  }
  return true;
}

// Takes the list form without its trailing blanks: an odd count whose last entry is present, so
// the list ends on a leaf position. The width is rounded up to a power of two leaves: 5 nodes give
// 4 leaves and 7 slots, with slots 5 and 6 blank.
Result<RatchetTree> RatchetTree::from_nodes(const RatchetTreeNodes& nodes) {
  if (nodes.empty() || nodes.size() % 2 == 0 || !nodes.back()) return unexpected(Error::kInvalidNode);
  // Caps the tree at 2^30 leaves, so the doubling below stops before leaves can overflow 32 bits.
  if (nodes.size() > tm::node_width(std::uint32_t{1} << 30)) return unexpected(Error::kInvalidNode);
  std::uint32_t leaves = 1;
  while (tm::node_width(leaves) < nodes.size()) leaves *= 2;
  RatchetTree t;
  t.resize_leaves(leaves);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (!nodes[i]) continue;
    const bool leaf = std::holds_alternative<LeafNode>(nodes[i]->value);
    // The kind of a node must match its position. Later code relies on this when it calls
    // std::get<ParentNode> on any filled odd slot.
    if (leaf != tm::is_leaf(static_cast<NodeIndex>(i))) return unexpected(Error::kInvalidNode);
    t.nodes_[i] = make_node(*nodes[i]);
  }
  return t;
}

// Cuts the blanks off the right end, the form from_nodes expects. A tree with no filled node gives
// an empty list, which from_nodes refuses.
RatchetTreeNodes RatchetTree::to_nodes() const {
  std::size_t end = nodes_.size();
  while (end > 0 && !nodes_[end - 1]) --end;
  RatchetTreeNodes out(end);
  for (std::size_t i = 0; i < end; ++i)
    if (nodes_[i]) out[i] = *nodes_[i];
  return out;
}

const LeafNode* RatchetTree::leaf(LeafIndex l) const {
  const NodeIndex n = tm::leaf_to_node(l);
  if (l >= n_leaves_ || !nodes_[n]) return nullptr;
  return std::get_if<LeafNode>(&nodes_[n]->value);
}

const ParentNode* RatchetTree::parent_node(NodeIndex n) const {
  if (n >= nodes_.size() || !nodes_[n]) return nullptr;
  return std::get_if<ParentNode>(&nodes_[n]->value);
}

// The cached hashes are cleared when the pointer is handed out, not when it is written through.
// Finish the writes before the next hash or copy of the tree, and fetch a new pointer afterwards;
// otherwise the cache goes stale or the write reaches a shared node.
LeafNode* RatchetTree::mutable_leaf(LeafIndex l) {
  if (l >= n_leaves_) return nullptr;
  const NodeIndex n = tm::leaf_to_node(l);
  if (!nodes_[n] || !std::holds_alternative<LeafNode>(nodes_[n]->value)) return nullptr;
  invalidate(n);
  return &std::get<LeafNode>(writable(n).value);
}

ParentNode* RatchetTree::mutable_parent(NodeIndex n) {
  if (n >= nodes_.size() || !nodes_[n] || !std::holds_alternative<ParentNode>(nodes_[n]->value)) return nullptr;
  invalidate(n);
  return &std::get<ParentNode>(writable(n).value);
}

std::vector<LeafIndex> RatchetTree::members() const {
  std::vector<LeafIndex> out;
  for (LeafIndex l = 0; l < n_leaves_; ++l)
    if (nodes_[tm::leaf_to_node(l)]) out.push_back(l);
  return out;
}

// Depth-first walk, left to right, that stops at filled nodes. A filled parent yields itself and
// then its unmerged leaves; a blank one is replaced by its children. With leaves 0 and 1 filled
// under blank node 1, and node 5 filled with leaf 3 unmerged, the blank root 3 resolves to nodes
// 0, 2, 5, 6. The exclusion set removes leaves but never a parent.
std::vector<NodeIndex> RatchetTree::resolution(NodeIndex n, const std::set<LeafIndex>& exclude) const {
  std::vector<NodeIndex> out;
  std::vector<NodeIndex> stack{n};
  while (!stack.empty()) {
    const NodeIndex x = stack.back();
    stack.pop_back();
    if (x >= nodes_.size()) continue;
    if (nodes_[x]) {
      if (tm::is_leaf(x)) {
        if (!exclude.count(tm::node_to_leaf(x))) out.push_back(x);
        continue;
      }
      out.push_back(x);
      for (auto u : std::get<ParentNode>(nodes_[x]->value).unmerged_leaves)
        if (!exclude.count(u)) out.push_back(tm::leaf_to_node(u));
      continue;
    }
    if (tm::is_leaf(x)) continue;
    stack.push_back(*tm::right(x));  // left first on the next pop
    stack.push_back(*tm::left(x));
  }
  return out;
}

// Skips a parent when the child off the path resolves to nothing, as nobody there could receive a
// path secret. Must apply the same test as filtered_copath, because set_path_parent_hashes pairs
// the two lists by index.
std::vector<NodeIndex> RatchetTree::filtered_direct_path(LeafIndex l) const {
  std::vector<NodeIndex> out;
  NodeIndex child = tm::leaf_to_node(l);
  for (auto p = tm::parent(child, n_leaves_); p; child = *p, p = tm::parent(*p, n_leaves_)) {
    const NodeIndex sib = *tm::sibling(child, n_leaves_);
    if (!resolution(sib).empty()) out.push_back(*p);
  }
  return out;
}

std::vector<NodeIndex> RatchetTree::filtered_copath(LeafIndex l) const {
  std::vector<NodeIndex> out;
  NodeIndex child = tm::leaf_to_node(l);
  for (auto p = tm::parent(child, n_leaves_); p; child = *p, p = tm::parent(*p, n_leaves_)) {
    const NodeIndex sib = *tm::sibling(child, n_leaves_);
    if (!resolution(sib).empty()) out.push_back(sib);
  }
  return out;
}

// A parent's hash covers its children's hashes, so a change at n makes each ancestor stale as
// well. Hashes of subtrees beside the path stay valid.
void RatchetTree::invalidate(NodeIndex n) {
  if (n >= hash_cache_.size()) return;
  hash_cache_[n].valid = false;
  for (auto p = tm::parent(n, n_leaves_); p; p = tm::parent(*p, n_leaves_)) hash_cache_[*p].valid = false;
}

// Installs a new object instead of writing into the old one, so trees that share the old node are
// unaffected. A leaf index or one past the end is ignored without an error.
void RatchetTree::set_parent(NodeIndex n, std::optional<ParentNode> p) {
  if (n >= nodes_.size() || tm::is_leaf(n)) return;
  if (p) {
    nodes_[n] = make_node(Node{std::move(*p)});
  } else {
    nodes_[n].reset();
  }
  invalidate(n);
}

// Changes the one slot and leaves the parents' keys and unmerged lists alone, unlike add_leaf,
// update_leaf and remove_leaf.
void RatchetTree::set_leaf(LeafIndex l, std::optional<LeafNode> leaf) {
  if (l >= n_leaves_) return;
  const NodeIndex n = tm::leaf_to_node(l);
  if (leaf) {
    nodes_[n] = make_node(Node{std::move(*leaf)});
  } else {
    nodes_[n].reset();
  }
  invalidate(n);
}

// Takes the leftmost blank leaf, or doubles the tree when there is none. With 4 full leaves the
// new one gets index 4: the tree grows to 8 leaves and 15 slots, the old nodes stay at 0 to 6, and
// the leaf goes to slot 8.
LeafIndex RatchetTree::add_leaf(LeafNode leaf) {
  LeafIndex l = 0;
  while (l < n_leaves_ && nodes_[tm::leaf_to_node(l)]) ++l;
  if (l == n_leaves_) {
    // Doubling keeps the old tree as the left subtree; the new slots start blank.
    auto old_nodes = std::move(nodes_);
    resize_leaves(n_leaves_ == 0 ? 1 : n_leaves_ * 2);
    for (std::size_t i = 0; i < old_nodes.size(); ++i) nodes_[i] = std::move(old_nodes[i]);
  }
  const NodeIndex n = tm::leaf_to_node(l);
  nodes_[n] = make_node(Node{std::move(leaf)});
  invalidate(n);
  for (auto p : tm::direct_path(n, n_leaves_)) {
    // The new member does not know the private keys of the filled parents above it, so each lists
    // it as unmerged. Blank parents return null and need no entry, since their resolution already
    // descends to the leaf.
    if (auto* parent = mutable_parent(p)) parent->unmerged_leaves.push_back(l);
  }
  return l;
}

Result<void> RatchetTree::update_leaf(LeafIndex l, LeafNode leaf) {
  if (!this->leaf(l)) return unexpected(Error::kInvalidLeaf);
  const NodeIndex n = tm::leaf_to_node(l);
  nodes_[n] = make_node(Node{std::move(leaf)});
  // This clears the cached hashes of the whole direct path, so blanking those parents next needs
  // no further invalidation.
  invalidate(n);
  for (auto p : tm::direct_path(n, n_leaves_)) nodes_[p].reset();
  return {};
}

// Blanks the leaf and its direct path, whose secrets the removed member may know, then shrinks the
// tree. If leaf 5 goes from an 8-leaf tree that then holds just leaves 0 and 1, the width falls to
// 4 and then 2. Removing the last member leaves one blank leaf.
Result<void> RatchetTree::remove_leaf(LeafIndex l) {
  if (!leaf(l)) return unexpected(Error::kInvalidLeaf);
  const NodeIndex n = tm::leaf_to_node(l);
  nodes_[n].reset();
  invalidate(n);
  for (auto p : tm::direct_path(n, n_leaves_)) nodes_[p].reset();
  // Truncate: while the right half holds no member, drop it.
  while (n_leaves_ > 1) {
    bool right_blank = true;
    for (LeafIndex i = n_leaves_ / 2; i < n_leaves_ && right_blank; ++i)
      right_blank = !nodes_[tm::leaf_to_node(i)];
    if (!right_blank) break;
    auto old_nodes = std::move(nodes_);
    resize_leaves(n_leaves_ / 2);
    for (std::size_t i = 0; i < nodes_.size(); ++i) nodes_[i] = std::move(old_nodes[i]);
  }
  return {};
}

namespace {

void write_optional_leaf(Writer& w, const LeafNode* leaf) {
  w.u8(leaf ? 1 : 0);
  if (leaf) tls_write(w, *leaf);
}

}  // namespace

// Hashes the subtree as if the excluded leaves had never been added: they count as blank and are
// dropped from the unmerged lists. Only results without exclusions use the cache, so a call with
// exclusions rehashes the whole subtree. n must be within the tree.
Bytes RatchetTree::hash_with_exclusions(NodeIndex n, const std::set<LeafIndex>& exclude) const {
  const bool cacheable = exclude.empty();
  if (cacheable && hash_cache_[n].valid) return Bytes(hash_cache_[n].value.begin(), hash_cache_[n].value.end());
  Writer w;
  if (tm::is_leaf(n)) {
    // struct { uint32 leaf_index; optional<LeafNode> leaf_node; } LeafNodeHashInput;
    const LeafIndex l = tm::node_to_leaf(n);
    const LeafNode* node = exclude.count(l) ? nullptr : leaf(l);
    tls_write(w, NodeType::kLeaf);
    // The index is hashed even for a blank or excluded leaf, so blank leaves at different
    // positions hash differently.
    w.u32(l);
    write_optional_leaf(w, node);
  } else {
    // struct { optional<ParentNode> parent_node; opaque left_hash<V>; opaque right_hash<V>; } ParentNodeHashInput;
    tls_write(w, NodeType::kParent);
    const ParentNode* p = parent_node(n);
    w.u8(p ? 1 : 0);
    if (p) {
      if (exclude.empty()) {
        tls_write(w, *p);
      } else {
        ParentNode filtered = *p;
        std::erase_if(filtered.unmerged_leaves, [&](LeafIndex u) { return exclude.count(u) != 0; });
        tls_write(w, filtered);
      }
    }
    w.opaque(hash_with_exclusions(*tm::left(n), exclude));
    w.opaque(hash_with_exclusions(*tm::right(n), exclude));
  }
  Bytes h = sha256(w.bytes());
  if (cacheable) {
    std::copy(h.begin(), h.end(), hash_cache_[n].value.begin());
    hash_cache_[n].valid = true;
  }
  return h;
}

Bytes RatchetTree::tree_hash(NodeIndex n) const { return hash_with_exclusions(n, {}); }

// s is the child of p on the side away from the node that will store the result. Leaves unmerged
// at p were added after its key was set, so leaving them out gives the sibling hash of that time,
// and the value survives later adds. A blank p gives an empty result.
Bytes RatchetTree::parent_hash(NodeIndex p, NodeIndex s) const {
  // struct { HPKEPublicKey encryption_key; opaque parent_hash<V>; opaque original_sibling_tree_hash<V>; }
  // ParentHashInput;
  const ParentNode* node = parent_node(p);
  if (!node) return {};
  const std::set<LeafIndex> unmerged(node->unmerged_leaves.begin(), node->unmerged_leaves.end());
  Writer w;
  w.opaque(node->encryption_key);
  w.opaque(node->parent_hash);
  w.opaque(hash_with_exclusions(s, unmerged));
  return sha256(w.bytes());
}

namespace {
// A leaf carries a parent hash only if a commit produced it; for other sources the field is not on
// the wire, so null is returned. The pointer refers into the tree.
const Bytes* node_parent_hash(const RatchetTree& t, NodeIndex n) {
  if (tm::is_leaf(n)) {
    const LeafNode* l = t.leaf(tm::node_to_leaf(n));
    return (l && l->leaf_node_source == LeafNodeSource::kCommit) ? &l->parent_hash : nullptr;
  }
  const ParentNode* p = t.parent_node(n);
  return p ? &p->parent_hash : nullptr;
}
}  // namespace

namespace {
// Whether a list of keys holds one twice.
bool has_repeat(const std::vector<const Bytes*>& keys) {
  std::unordered_set<std::string_view> seen;
  seen.reserve(keys.size());
  for (const Bytes* k : keys)
    if (!seen.insert(std::string_view(reinterpret_cast<const char*>(k->data()), k->size())).second) return true;
  return false;
}
}  // namespace

// Signature keys are compared among leaves, encryption keys across leaves and parents together.
// The two kinds are not compared with each other.
bool RatchetTree::keys_unique() const {
  std::vector<const Bytes*> signature_keys;
  std::vector<const Bytes*> encryption_keys;
  for (const auto& node : nodes_) {
    if (!node) continue;
    if (const auto* leaf = std::get_if<LeafNode>(&node->value)) {
      signature_keys.push_back(&leaf->signature_key);
      encryption_keys.push_back(&leaf->encryption_key);
    } else {
      encryption_keys.push_back(&std::get<ParentNode>(node->value).encryption_key);
    }
  }
  return !has_repeat(signature_keys) && !has_repeat(encryption_keys);
}

// Compares one leaf with the other leaves only; encryption keys of parents are not looked at. A
// blank or out-of-range leaf counts as unique.
bool RatchetTree::leaf_keys_unique(LeafIndex l) const {
  const LeafNode* subject = leaf(l);
  if (!subject) return true;
  for (LeafIndex other = 0; other < n_leaves_; ++other) {
    if (other == l) continue;
    const LeafNode* o = leaf(other);
    if (o && (o->signature_key == subject->signature_key || o->encryption_key == subject->encryption_key))
      return false;
  }
  return true;
}

namespace {
// A key with its first bytes packed into one word, so that a pass over the tree compares words and looks at
// the whole key only where the words agree.
struct KeyProbe {
  NodeIndex node;
  std::uint64_t head;
  const Bytes* key;
};

// Packs up to seven key bytes and the low byte of the length; for a 32-byte key the value ORed
// into the top byte is 0x20. Equal keys give equal heads, so differing heads prove the keys
// differ, while equal heads still need the full comparison.
std::uint64_t key_head(const Bytes& key) {
  std::uint64_t head = 0;
  if (!key.empty()) std::memcpy(&head, key.data(), std::min<std::size_t>(key.size(), 7));
  return head | (std::uint64_t{key.size() & 0xFF} << 56);
}

bool held_by(const std::vector<KeyProbe>& probes, NodeIndex n, const Bytes& key) {
  const std::uint64_t head = key_head(key);
  for (const KeyProbe& p : probes)
    if (p.head == head && p.node != n && *p.key == key) return true;
  return false;
}
}  // namespace

// Finds repeats that involve at least one changed node, two changed nodes included. A repeat
// between two unchanged nodes goes unseen, so the result speaks for the whole tree only if the
// rest was already unique.
bool RatchetTree::keys_unique_at(const std::vector<NodeIndex>& changed) const {
  std::vector<KeyProbe> signature_keys;
  std::vector<KeyProbe> encryption_keys;
  for (NodeIndex c : changed) {
    if (c >= nodes_.size() || !nodes_[c]) continue;
    if (const auto* leaf = std::get_if<LeafNode>(&nodes_[c]->value)) {
      signature_keys.push_back({c, key_head(leaf->signature_key), &leaf->signature_key});
      encryption_keys.push_back({c, key_head(leaf->encryption_key), &leaf->encryption_key});
    } else {
      const Bytes& key = std::get<ParentNode>(nodes_[c]->value).encryption_key;
      encryption_keys.push_back({c, key_head(key), &key});
    }
  }
  // Each filled changed node adds an encryption key, so an empty list means there are no signature
  // keys to check either.
  if (encryption_keys.empty()) return true;
  for (NodeIndex n = 0; n < nodes_.size(); ++n) {
    if (!nodes_[n]) continue;
    if (const auto* leaf = std::get_if<LeafNode>(&nodes_[n]->value)) {
      if (held_by(encryption_keys, n, leaf->encryption_key) || held_by(signature_keys, n, leaf->signature_key))
        return false;
    } else if (held_by(encryption_keys, n, std::get<ParentNode>(nodes_[n]->value).encryption_key)) {
      return false;
    }
  }
  return true;
}

namespace {
// Whether node x lies in the subtree of node top.
bool in_subtree(NodeIndex x, NodeIndex top) {
  // A subtree at level k spans 2^k - 1 slots on each side of its top: node 5 at level 1 covers 4
  // to 6, node 3 at level 2 covers 0 to 6.
  const NodeIndex half = (NodeIndex{1} << tm::level(top)) - 1;
  return x + half >= top && x <= top + half;
}
}  // namespace

// Each filled parent p needs a node d, in the resolution of one of its children, that stores p's
// parent hash. The rest of that resolution must be exactly p's unmerged leaves under that child.
// For p = 3 with leaf 1 unmerged, left child 1 may resolve to nodes 1 and 2: node 1 carries the
// hash, and node 2 is the leaf that accounts for the rest.
bool RatchetTree::verify_parent_hashes() const {
  for (NodeIndex p = 1; p < nodes_.size(); p += 2) {
    const ParentNode* node = parent_node(p);
    if (!node) continue;
    bool covered = false;
    for (auto [child, sibling] : {std::pair{*tm::left(p), *tm::right(p)}, std::pair{*tm::right(p), *tm::left(p)}}) {
      std::set<NodeIndex> unmerged_below;
      for (LeafIndex u : node->unmerged_leaves)
        if (in_subtree(tm::leaf_to_node(u), child)) unmerged_below.insert(tm::leaf_to_node(u));
      const std::vector<NodeIndex> res = resolution(child);
      const Bytes expected = parent_hash(p, sibling);
      for (NodeIndex d : res) {
        const Bytes* ph = node_parent_hash(*this, d);
        if (!ph || *ph != expected) continue;
        std::set<NodeIndex> rest(res.begin(), res.end());
        rest.erase(d);
        if (rest == unmerged_below) covered = true;
      }
      if (covered) break;
    }
    if (!covered) return false;
  }
  return true;
}

// An unmerged leaf must be filled, lie below the parent that lists it, and be listed by each
// filled parent in between. A lower parent that omitted it would claim the leaf knows its key
// while the parent above says otherwise.
bool RatchetTree::unmerged_leaves_valid() const {
  for (NodeIndex p = 1; p < nodes_.size(); p += 2) {
    const ParentNode* node = parent_node(p);
    if (!node) continue;
    for (LeafIndex u : node->unmerged_leaves) {
      if (!leaf(u) || !in_subtree(tm::leaf_to_node(u), p)) return false;
      for (auto a = tm::parent(tm::leaf_to_node(u), n_leaves_); a && *a != p; a = tm::parent(*a, n_leaves_)) {
        const ParentNode* between = parent_node(*a);
        if (between && std::find(between->unmerged_leaves.begin(), between->unmerged_leaves.end(), u) ==
                           between->unmerged_leaves.end())
          return false;
      }
    }
  }
  return true;
}

// The path parents must already hold their new keys. For path 1, 3, node 3 gets an empty
// parent_hash, node 1 gets the hash of node 3, and the hash of node 1 is returned for the caller
// to store in the leaf. An empty path returns an empty value.
Bytes RatchetTree::set_path_parent_hashes(LeafIndex l) {
  const auto path = filtered_direct_path(l);
  const auto copath = filtered_copath(l);
  // From the root down: each node's parent_hash is the hash of the node above it in the filtered path.
  Bytes above;
  for (std::size_t i = path.size(); i-- > 0;) {
    if (auto* p = mutable_parent(path[i])) p->parent_hash = above;
    // Must follow the assignment above, because the hash covers the node's own parent_hash field.
    above = parent_hash(path[i], copath[i]);
  }
  return above;
}

Bytes leaf_node_tbs(const LeafNode& leaf, BytesView group_id, LeafIndex leaf_index) {
  Writer w;
  write_leaf_node_content(w, leaf);
  // A key package's leaf is signed before its owner knows which group or position it will get, so
  // those two are left out and the arguments ignored. Update and commit leaves are bound to both,
  // so their signature fails in another group or at another index.
  if (leaf.leaf_node_source != LeafNodeSource::kKeyPackage) {
    w.opaque(group_id);
    w.u32(leaf_index);
  }
  return std::move(w).take();
}

bool verify_leaf_node_signature(const LeafNode& leaf, BytesView group_id, LeafIndex leaf_index) {
  return verify_with_label(leaf.signature_key, "LeafNodeTBS", leaf_node_tbs(leaf, group_id, leaf_index),
                           leaf.signature);
}

}  // namespace mls
