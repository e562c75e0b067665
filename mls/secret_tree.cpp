/*
 * Derives message keys by working on copies and committing them afterwards. receive copies or
 * derives a leaf's ratchets, advances the copy and returns it in a Received along with the node
 * secrets that change; consume then writes these into node_secrets_ and leaves_. next takes the
 * same route for a leaf's first use and afterwards advances the stored ratchet in place. Both
 * record what moved in unsaved_ratchets_ and layout_unsaved_, which the storage code reads to
 * decide what to write.
 */
#include "mls/secret_tree.h"

#include <algorithm>

#include "mls/crypto.h"
#include "mls/labeled.h"

namespace mls {

Result<KeyAndNonce> SenderRatchet::next() {
  // The last generation number is never handed out, so generation_ cannot wrap to 0 and repeat
  // numbers.
  if (generation_ == UINT32_MAX) return unexpected(Error::kGenerationTooFar);
  const HmacKey secret(secret_);  // the key, the nonce and the next secret all expand this one
  auto key = derive_tree_secret(secret, "key", generation_, kAeadKeyLength);
  if (!key) return unexpected(key.error());
  auto nonce = derive_tree_secret(secret, "nonce", generation_, kAeadNonceLength);
  if (!nonce) return unexpected(nonce.error());
  auto next = derive_tree_secret(secret, "secret", generation_, kHashLength);
  if (!next) return unexpected(next.error());
  KeyAndNonce out{std::move(*key), std::move(*nonce), generation_};
  // The ratchet moves only after all three derivations succeeded; a failure above leaves it at the
  // same generation with its secret intact.
  secret_ = std::move(*next);
  ++generation_;
  return out;
}

// A generation behind the ratchet can only come from skipped_, and its entry is erased as it is
// handed out, so a repeat gets kGenerationTooOld. One ahead makes the ratchet step there, keeping
// the keys it passes. An error on the way leaves those steps done, which receive tolerates because
// it works on a copy.
Result<KeyAndNonce> SenderRatchet::take(std::uint32_t generation, const RatchetConfig& config) {
  if (generation < generation_) {
    auto it = skipped_.find(generation);
    if (it == skipped_.end()) return unexpected(Error::kGenerationTooOld);
    KeyAndNonce out = std::move(it->second);
    skipped_.erase(it);
    return out;
  }
  // The subtraction cannot underflow, as smaller generations returned above. With generation_ 10
  // and a distance of 1000, generation 1010 is accepted and 1011 refused before any key is
  // derived.
  if (generation - generation_ > config.maximum_forward_distance) return unexpected(Error::kGenerationTooFar);
  while (generation_ < generation) {
    auto skipped = next();
    if (!skipped) return unexpected(skipped.error());
    const std::uint32_t g = skipped->generation;
    skipped_.emplace(g, std::move(*skipped));
  }
  auto out = next();
  if (!out) return out;
  // Keep only the skipped keys within the tolerance below the newest generation received.
  const std::uint32_t floor = generation > config.out_of_order_tolerance ? generation - config.out_of_order_tolerance : 0;
  // With a tolerance of 5, taking generation 12 gives a floor of 7: keys 7 to 11 stay if still
  // unused, older ones are deleted.
  skipped_.erase(skipped_.begin(), skipped_.lower_bound(floor));
  return out;
}

SecretTree::SecretTree(BytesView encryption_secret, std::uint32_t n_leaves, RatchetConfig config)
    : n_leaves_(n_leaves), config_(config), node_secrets_(tree_math::node_width(n_leaves)), leaves_(n_leaves) {
  if (n_leaves_ != 0) node_secrets_[tree_math::root(n_leaves_)] = to_secret(encryption_secret);
}

// Leaves the tree untouched and lists its effects in `changes`. For leaf 2 of 4 in a fresh tree
// the path is nodes 4, 5, 3: root 3 yields a secret for node 1, node 5 yields one for node 6, and
// nodes 3, 5 and 4 are listed as empty. Leaf 3 later starts directly from node 6.
Result<SecretTree::LeafRatchets> SecretTree::derive_ratchets(
    LeafIndex leaf, std::vector<std::pair<NodeIndex, SecretBytes>>& changes) const {
  if (leaf >= n_leaves_) return unexpected(Error::kInvalidLeaf);
  if (leaves_[leaf]) return *leaves_[leaf];

  // Find the nearest ancestor that still holds a secret, then derive down towards the leaf, deleting each
  // secret once both its children hold theirs.
  const NodeIndex target = tree_math::leaf_to_node(leaf);
  std::vector<NodeIndex> path{target};
  for (auto p = tree_math::parent(target, n_leaves_); p; p = tree_math::parent(*p, n_leaves_)) path.push_back(*p);
  auto start = std::find_if(path.begin(), path.end(), [&](NodeIndex n) { return !node_secrets_[n].empty(); });
  if (start == path.end()) return unexpected(Error::kGenerationTooOld);  // this leaf's secrets are gone
  SecretBytes secret = node_secrets_[*start];
  for (auto it = start; it != path.begin(); --it) {
    const NodeIndex node = *it;
    const NodeIndex towards = *(it - 1);
    const NodeIndex left_child = *tree_math::left(node);
    const HmacKey parent(secret);
    auto left = expand_with_label(parent, "tree", as_bytes("left"), kHashLength);
    if (!left) return unexpected(left.error());
    auto right = expand_with_label(parent, "tree", as_bytes("right"), kHashLength);
    if (!right) return unexpected(right.error());
    const bool go_left = towards == left_child;
    // Only the sibling's secret is moved into `changes`; the one on the path is still needed as
    // the next parent.
    changes.emplace_back(go_left ? *tree_math::right(node) : left_child, go_left ? std::move(*right) : std::move(*left));
    changes.emplace_back(node, SecretBytes());
    secret = go_left ? std::move(*left) : std::move(*right);
  }
  LeafRatchets out;
  const HmacKey leaf_secret(secret);
  if (!application_only_) {
    auto handshake = expand_with_label(leaf_secret, "handshake", {}, kHashLength);
    if (!handshake) return unexpected(handshake.error());
    out.handshake = SenderRatchet(std::move(*handshake));
  }
  auto application = expand_with_label(leaf_secret, "application", {}, kHashLength);
  if (!application) return unexpected(application.error());
  out.application = SenderRatchet(std::move(*application));
  // The leaf's node secret goes too, even when it was itself the starting point and the loop never
  // ran.
  changes.emplace_back(target, SecretBytes());
  return out;
}

namespace {
bool is_handshake(ContentType type) { return type != ContentType::kApplication; }
}  // namespace

Result<KeyAndNonce> SecretTree::next(LeafIndex sender, ContentType type) {
  if (application_only_ && is_handshake(type)) return unexpected(Error::kWrongContentType);
  if (sender >= n_leaves_) return unexpected(Error::kInvalidLeaf);
  if (!leaves_[sender]) {
    Received r;
    r.leaf = sender;
    auto ratchets = derive_ratchets(sender, r.node_secrets);
    if (!ratchets) return unexpected(ratchets.error());
    r.ratchets = std::move(*ratchets);
    // The new ratchets are stored before the key is drawn, so the step below advances the stored
    // ratchet rather than a copy.
    consume(std::move(r));
  }
  LeafRatchets& l = *leaves_[sender];
  unsaved_ratchets_.emplace(sender, is_handshake(type));
  return is_handshake(type) ? l.handshake.next() : l.application.next();
}

Result<SecretTree::Received> SecretTree::receive(LeafIndex sender, ContentType type, std::uint32_t generation) const {
  if (application_only_ && is_handshake(type)) return unexpected(Error::kWrongContentType);
  Received r;
  r.leaf = sender;
  r.handshake = is_handshake(type);
  auto ratchets = derive_ratchets(sender, r.node_secrets);
  if (!ratchets) return unexpected(ratchets.error());
  r.ratchets = std::move(*ratchets);
  auto key = is_handshake(type) ? r.ratchets.handshake.take(generation, config_)
                                : r.ratchets.application.take(generation, config_);
  if (!key) return unexpected(key.error());
  r.key = std::move(*key);
  return r;
}

// Replaces the leaf's ratchets as a whole. Applying a Received made before another one of the same
// leaf was consumed would therefore bring back the older ratchet state.
void SecretTree::consume(Received received) {
  // This must be tested before leaves_ is assigned below. On a leaf's first use the layout lists
  // it as having ratchets, so a record is due for each of them, including the one that did not
  // move.
  if (!leaves_[received.leaf]) {
    layout_unsaved_ = true;
    unsaved_ratchets_.emplace(received.leaf, false);
    if (!application_only_) unsaved_ratchets_.emplace(received.leaf, true);
  }
  unsaved_ratchets_.emplace(received.leaf, received.handshake);
  for (auto& [node, secret] : received.node_secrets) node_secrets_[node] = std::move(secret);
  leaves_[received.leaf] = std::move(received.ratchets);
}

Result<KeyAndNonce> SecretTree::take(LeafIndex sender, ContentType type, std::uint32_t generation) {
  auto r = receive(sender, type, generation);
  if (!r) return unexpected(r.error());
  KeyAndNonce key = std::move(r->key);
  consume(std::move(*r));
  return key;
}

void SecretTree::keep_application_only() {
  application_only_ = true;
  layout_unsaved_ = true;
  for (auto& l : leaves_)
    if (l) l->handshake = SenderRatchet();
  // Marks of handshake ratchets go with the ratchets. Node secrets stay, so a leaf not heard from
  // yet can still start its application ratchet.
  std::erase_if(unsaved_ratchets_, [](const auto& r) { return r.second; });
}

void SecretTree::forget_keys() {
  application_only_ = true;
  layout_unsaved_ = true;
  for (auto& n : node_secrets_) n = SecretBytes();
  // With neither ratchets nor node secrets left, derive_ratchets finds no starting point and
  // answers kGenerationTooOld.
  for (auto& l : leaves_) l.reset();
  unsaved_ratchets_.clear();
}

Result<KeyAndNonce> sender_data_key_nonce(BytesView sender_data_secret, BytesView ciphertext) {
  // A ciphertext shorter than kHashLength is used whole. The generation of 0 returned below is a
  // filler, as no ratchet is involved.
  const BytesView sample = ciphertext.first(std::min(ciphertext.size(), kHashLength));
  const HmacKey secret(sender_data_secret);
  auto key = expand_with_label(secret, "key", sample, kAeadKeyLength);
  if (!key) return unexpected(key.error());
  auto nonce = expand_with_label(secret, "nonce", sample, kAeadNonceLength);
  if (!nonce) return unexpected(nonce.error());
  return KeyAndNonce{std::move(*key), std::move(*nonce), 0};
}

}  // namespace mls
