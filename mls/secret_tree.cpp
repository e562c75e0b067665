#include "mls/secret_tree.h"

#include <algorithm>

#include "mls/crypto.h"
#include "mls/labeled.h"

namespace mls {

Result<KeyAndNonce> SenderRatchet::derive_current() const {
  auto key = derive_tree_secret(secret_, "key", generation_, kAeadKeyLength);
  if (!key) return unexpected(key.error());
  auto nonce = derive_tree_secret(secret_, "nonce", generation_, kAeadNonceLength);
  if (!nonce) return unexpected(nonce.error());
  return KeyAndNonce{std::move(*key), std::move(*nonce), generation_};
}

Result<void> SenderRatchet::advance() {
  if (generation_ == UINT32_MAX) return unexpected(Error::kGenerationTooFar);
  auto next = derive_tree_secret(secret_, "secret", generation_, kHashLength);
  if (!next) return unexpected(next.error());
  secret_ = std::move(*next);
  ++generation_;
  return {};
}

Result<KeyAndNonce> SenderRatchet::next() {
  auto current = derive_current();
  if (!current) return current;
  if (auto r = advance(); !r) return unexpected(r.error());
  return current;
}

Result<KeyAndNonce> SenderRatchet::take(std::uint32_t generation, const RatchetConfig& config) {
  if (generation < generation_) {
    auto it = skipped_.find(generation);
    if (it == skipped_.end()) return unexpected(Error::kGenerationTooOld);
    KeyAndNonce out = std::move(it->second);
    skipped_.erase(it);
    return out;
  }
  if (generation - generation_ > config.maximum_forward_distance) return unexpected(Error::kGenerationTooFar);
  while (generation_ < generation) {
    auto skipped = derive_current();
    if (!skipped) return unexpected(skipped.error());
    skipped_.emplace(generation_, std::move(*skipped));
    if (auto r = advance(); !r) return unexpected(r.error());
  }
  auto out = next();
  if (!out) return out;
  // Keep only the skipped keys within the tolerance below the newest generation received.
  const std::uint32_t floor = generation > config.out_of_order_tolerance ? generation - config.out_of_order_tolerance : 0;
  skipped_.erase(skipped_.begin(), skipped_.lower_bound(floor));
  return out;
}

SecretTree::SecretTree(BytesView encryption_secret, std::uint32_t n_leaves, RatchetConfig config)
    : n_leaves_(n_leaves), config_(config), node_secrets_(tree_math::node_width(n_leaves)), leaves_(n_leaves) {
  if (n_leaves_ != 0) node_secrets_[tree_math::root(n_leaves_)] = to_secret(encryption_secret);
}

Result<SecretTree::LeafRatchets*> SecretTree::ratchets(LeafIndex leaf) {
  if (leaf >= n_leaves_) return unexpected(Error::kInvalidLeaf);
  if (leaves_[leaf]) return &*leaves_[leaf];

  // Find the nearest ancestor that still holds a secret, then derive down towards the leaf, deleting each
  // secret once both its children hold theirs.
  const NodeIndex target = tree_math::leaf_to_node(leaf);
  std::vector<NodeIndex> path{target};
  for (auto p = tree_math::parent(target, n_leaves_); p; p = tree_math::parent(*p, n_leaves_)) path.push_back(*p);
  auto start = std::find_if(path.begin(), path.end(), [&](NodeIndex n) { return !node_secrets_[n].empty(); });
  if (start == path.end()) return unexpected(Error::kGenerationTooOld);  // this leaf's secrets are gone
  for (auto it = start; it != path.begin(); --it) {
    const NodeIndex node = *it;
    auto left = expand_with_label(node_secrets_[node], "tree", as_bytes("left"), kHashLength);
    if (!left) return unexpected(left.error());
    auto right = expand_with_label(node_secrets_[node], "tree", as_bytes("right"), kHashLength);
    if (!right) return unexpected(right.error());
    node_secrets_[*tree_math::left(node)] = std::move(*left);
    node_secrets_[*tree_math::right(node)] = std::move(*right);
    node_secrets_[node] = SecretBytes();
  }
  SecretBytes& leaf_secret = node_secrets_[target];
  auto handshake = expand_with_label(leaf_secret, "handshake", {}, kHashLength);
  if (!handshake) return unexpected(handshake.error());
  auto application = expand_with_label(leaf_secret, "application", {}, kHashLength);
  if (!application) return unexpected(application.error());
  leaf_secret = SecretBytes();
  leaves_[leaf] = LeafRatchets{SenderRatchet(std::move(*handshake)), SenderRatchet(std::move(*application))};
  return &*leaves_[leaf];
}

namespace {
bool is_handshake(ContentType type) { return type != ContentType::kApplication; }
}  // namespace

Result<KeyAndNonce> SecretTree::next(LeafIndex sender, ContentType type) {
  auto r = ratchets(sender);
  if (!r) return unexpected(r.error());
  return is_handshake(type) ? (*r)->handshake.next() : (*r)->application.next();
}

Result<KeyAndNonce> SecretTree::take(LeafIndex sender, ContentType type, std::uint32_t generation) {
  auto r = ratchets(sender);
  if (!r) return unexpected(r.error());
  return is_handshake(type) ? (*r)->handshake.take(generation, config_)
                            : (*r)->application.take(generation, config_);
}

Result<KeyAndNonce> sender_data_key_nonce(BytesView sender_data_secret, BytesView ciphertext) {
  const BytesView sample = ciphertext.first(std::min(ciphertext.size(), kHashLength));
  auto key = expand_with_label(sender_data_secret, "key", sample, kAeadKeyLength);
  if (!key) return unexpected(key.error());
  auto nonce = expand_with_label(sender_data_secret, "nonce", sample, kAeadNonceLength);
  if (!nonce) return unexpected(nonce.error());
  return KeyAndNonce{std::move(*key), std::move(*nonce), 0};
}

}  // namespace mls
