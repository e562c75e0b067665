#pragma once
// The secret tree of an epoch (RFC 9420 §9): one secret per node derived from encryption_secret downwards,
// and per leaf two sender ratchets (handshake and application) that yield one key and nonce per generation.
//
// Secrets are derived on first use and deleted as soon as nothing more can be derived from them: a parent's
// secret once both children hold theirs, a leaf's once its ratchets start, a ratchet secret once the next
// one exists, and a generation's key once it was handed out. A generation therefore decrypts once.
// Received generations may arrive out of order within RatchetConfig's limits.
//
// Not thread-safe: one SecretTree belongs to one group state.

#include <cstdint>
#include <map>
#include <optional>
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

 private:
  Result<KeyAndNonce> derive_current() const;
  Result<void> advance();
};

class SecretTree {
 public:
  SecretTree() = default;
  SecretTree(BytesView encryption_secret, std::uint32_t n_leaves, RatchetConfig config = {});

  /// The next key of a sender for the content type (application, or handshake for proposals and commits).
  Result<KeyAndNonce> next(LeafIndex sender, ContentType type);
  /// The key of a received message; each generation can be taken once.
  Result<KeyAndNonce> take(LeafIndex sender, ContentType type, std::uint32_t generation);

  std::uint32_t n_leaves() const { return n_leaves_; }
  const RatchetConfig& config() const { return config_; }

 private:
  friend struct StateCodec;
  struct LeafRatchets {
    SenderRatchet handshake;
    SenderRatchet application;
  };
  Result<LeafRatchets*> ratchets(LeafIndex leaf);

  std::uint32_t n_leaves_ = 0;
  RatchetConfig config_;
  std::vector<SecretBytes> node_secrets_;  // empty where not derived yet or already consumed
  std::vector<std::optional<LeafRatchets>> leaves_;
};

/// The key and nonce protecting a PrivateMessage's sender data, from the start of its ciphertext.
Result<KeyAndNonce> sender_data_key_nonce(BytesView sender_data_secret, BytesView ciphertext);

}  // namespace mls
