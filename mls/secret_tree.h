#pragma once
// The secret tree of an epoch (RFC 9420 §9): one secret per node derived from encryption_secret downwards,
// and per leaf two sender ratchets (handshake and application) that yield one key and nonce per generation.
//
// Secrets are derived on first use and deleted as soon as nothing more can be derived from them: a parent's
// secret once both children hold theirs, a leaf's once its ratchets start, a ratchet secret once the next
// one exists, and a generation's key once it was handed out. A generation therefore decrypts once.
// Received generations may arrive out of order within RatchetConfig's limits.
//
// The tree is stored in parts (see StateCodec): its layout (the node secrets and which leaves hold ratchets)
// and one record per sender ratchet. It notes what changed since it was last stored (mark_saved), so that
// a message writes back only the ratchet it moved.
//
// Not thread-safe: one SecretTree belongs to one group state.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "mls/bytes.h"
#include "mls/error.h"
#include "mls/messages.h"
#include "mls/tree_math.h"

namespace mls {

struct RatchetConfig {
  /// How many generations below the newest one received stay decryptable.
  std::uint32_t out_of_order_tolerance = 5;
  /// How far past the next expected generation a message may jump.
  std::uint32_t maximum_forward_distance = 1000;
  bool operator==(const RatchetConfig&) const = default;
};

struct KeyAndNonce {
  SecretBytes key;
  SecretBytes nonce;
  std::uint32_t generation = 0;
};

class SenderRatchet {
 public:
  SenderRatchet() = default;
  explicit SenderRatchet(SecretBytes secret) : secret_(std::move(secret)) {}

  /// The key of the next generation, for sending.
  Result<KeyAndNonce> next();
  /// The key of a received generation, consumed by this call.
  Result<KeyAndNonce> take(std::uint32_t generation, const RatchetConfig& config);
  std::uint32_t next_generation() const { return generation_; }

  // Stored form.
  SecretBytes secret_;
  std::uint32_t generation_ = 0;
  std::map<std::uint32_t, KeyAndNonce> skipped_;
};

class SecretTree {
 public:
  struct LeafRatchets {
    SenderRatchet handshake;
    SenderRatchet application;
  };

  /// The key of a received generation with the change of the tree that consuming it makes. Nothing changes
  /// until consume() applies it: a message that fails to decrypt or to authenticate costs no key.
  struct Received {
    KeyAndNonce key;
    LeafIndex leaf = 0;
    std::vector<std::pair<NodeIndex, SecretBytes>> node_secrets;  // new node values, empty where deleted
    LeafRatchets ratchets;                                         // the leaf's ratchets once consumed
    bool handshake = false;                                        // which of them the key came from
  };

  SecretTree() = default;
  SecretTree(BytesView encryption_secret, std::uint32_t n_leaves, RatchetConfig config = {});

  /// The next key of a sender for the content type (application, or handshake for proposals and commits).
  Result<KeyAndNonce> next(LeafIndex sender, ContentType type);
  /// The key of a received message, and what consuming it changes; the tree itself stays as it is.
  Result<Received> receive(LeafIndex sender, ContentType type, std::uint32_t generation) const;
  /// Applies a consumption given by receive() on this tree, unchanged since.
  void consume(Received received);
  /// receive() and consume() at once: each generation can be taken once.
  Result<KeyAndNonce> take(LeafIndex sender, ContentType type, std::uint32_t generation);

  /// Deletes the handshake ratchets and derives none from now on: what a past epoch keeps to read late
  /// application messages.
  void keep_application_only();
  bool application_only() const { return application_only_; }
  /// Wipes every node secret and ratchet, keeping the shape: the tree yields no key at all any more, as
  /// if every generation had been taken.
  void forget_keys();

  std::uint32_t n_leaves() const { return n_leaves_; }
  const RatchetConfig& config() const { return config_; }

  /// Whether the layout changed since mark_saved: a leaf's ratchets derived, the handshake ratchets dropped,
  /// or the tree new.
  bool layout_unsaved() const { return layout_unsaved_; }
  /// The ratchets moved since mark_saved, as (leaf, handshake).
  const std::set<std::pair<LeafIndex, bool>>& unsaved_ratchets() const { return unsaved_ratchets_; }
  /// Forgets what changed: the stored tree is this one now.
  void mark_saved() {
    layout_unsaved_ = false;
    unsaved_ratchets_.clear();
  }

 private:
  friend struct StateCodec;
  /// The ratchets of a leaf as they are or as deriving them would make them; the node secrets deriving
  /// changes go to `changes`.
  Result<LeafRatchets> derive_ratchets(LeafIndex leaf, std::vector<std::pair<NodeIndex, SecretBytes>>& changes) const;

  std::uint32_t n_leaves_ = 0;
  RatchetConfig config_;
  bool application_only_ = false;
  std::vector<SecretBytes> node_secrets_;  // empty where not derived yet or already consumed
  std::vector<std::optional<LeafRatchets>> leaves_;
  bool layout_unsaved_ = true;
  std::set<std::pair<LeafIndex, bool>> unsaved_ratchets_;
};

/// The key and nonce protecting a PrivateMessage's sender data, from the start of its ciphertext.
Result<KeyAndNonce> sender_data_key_nonce(BytesView sender_data_secret, BytesView ciphertext);

}  // namespace mls
