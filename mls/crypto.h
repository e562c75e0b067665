#pragma once
// The primitives of cipher suite 0x0001, MLS_128_DHKEMX25519_AES128GCM_SHA256_Ed25519: SHA-256, HMAC-SHA256,
// HKDF-SHA256, AES-128-GCM, X25519 and Ed25519. The backend is OpenSSL 3, hidden behind this header.
// Every function is safe to call from several threads at once.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>

#include "mls/bytes.h"
#include "mls/error.h"

namespace mls {

inline constexpr std::uint16_t kProtocolVersionMls10 = 1;
inline constexpr std::uint16_t kCipherSuite = 0x0001;
inline constexpr std::size_t kHashLength = 32;        // Nh, also the KDF output length
inline constexpr std::size_t kAeadKeyLength = 16;     // Nk
inline constexpr std::size_t kAeadNonceLength = 12;   // Nn
inline constexpr std::size_t kAeadTagLength = 16;
inline constexpr std::size_t kKemKeyLength = 32;      // X25519 private and public keys
inline constexpr std::size_t kSignatureKeyLength = 32;
inline constexpr std::size_t kSignatureLength = 64;
inline constexpr std::uint16_t kSignatureSchemeEd25519 = 0x0807;

Bytes sha256(BytesView data);
/// HMAC-SHA256; keys of any length.
Bytes hmac_sha256(BytesView key, BytesView data);

/// An HMAC-SHA256 key made ready once, for several MACs or expansions from one secret (a ratchet's key,
/// nonce and next secret): each use costs two hash blocks fewer than keying anew. Wiped when it goes.
class HmacKey {
 public:
  explicit HmacKey(BytesView key);
  ~HmacKey();
  HmacKey(const HmacKey&) = delete;
  HmacKey& operator=(const HmacKey&) = delete;

  /// The MAC of the concatenation of the parts, into out[0..32).
  void mac(std::initializer_list<BytesView> parts, std::uint8_t* out) const;

 private:
  static constexpr std::size_t kStateSize = 112;  // the backend's SHA-256 state, checked where it is used

 public:
  /// One MAC under the key, its data given part by part; wiped when it goes.
  class Mac {
   public:
    explicit Mac(const HmacKey& key);
    ~Mac();
    Mac(const Mac&) = delete;
    Mac& operator=(const Mac&) = delete;
    void update(BytesView part);
    /// The MAC of everything given, into out[0..32); nothing more may be given after it.
    void finish(std::uint8_t* out);

   private:
    const HmacKey& key_;
    alignas(8) std::uint8_t state_[kStateSize];
  };

 private:
  alignas(8) std::uint8_t inner_[kStateSize];
  alignas(8) std::uint8_t outer_[kStateSize];
};

SecretBytes hkdf_extract(BytesView salt, BytesView ikm);
/// HKDF-Expand with SHA-256, any info length; refuses output above 255 * 32 bytes.
Result<SecretBytes> hkdf_expand(BytesView prk, BytesView info, std::size_t length);
Result<SecretBytes> hkdf_expand(const HmacKey& prk, BytesView info, std::size_t length);
/// The same with the info given in parts, not copied together.
Result<SecretBytes> hkdf_expand(const HmacKey& prk, std::initializer_list<BytesView> info, std::size_t length);

/// AES-128-GCM; the output of seal is ciphertext || tag.
Result<Bytes> aead_seal(BytesView key, BytesView nonce, BytesView aad, BytesView plaintext);
Result<Bytes> aead_open(BytesView key, BytesView nonce, BytesView aad, BytesView ciphertext);

/// n bytes from the operating system's secure random source.
Bytes random_bytes(std::size_t n);
/// Fills `out` (at most kMaxSmallRandom bytes) from a buffer of this thread's, refilled from the same source
/// 256 bytes at a time: one call to the source costs as much as a few hundred bytes, so the small values a
/// message draws (its reuse guard) take them from here. Never for keys. The bytes handed out are wiped from
/// the buffer, and a forked child refills it before its first draw.
void random_small(std::span<std::uint8_t> out);
inline constexpr std::size_t kMaxSmallRandom = 64;

struct KemKeyPair {
  SecretBytes private_key;
  Bytes public_key;
};
KemKeyPair x25519_generate();
Result<Bytes> x25519_public_key(BytesView private_key);
/// X25519(private_key, peer_public_key); refuses the all-zero result of a small-order point.
/// `own_public_key` is private_key's own public key, which spares deriving it again (a scalar
/// multiplication as costly as the exchange itself); the result does not depend on it.
Result<SecretBytes> x25519_shared(BytesView private_key, BytesView own_public_key, BytesView peer_public_key);

/// An Ed25519 private key made ready for signing once (the public key is computed on construction).
class SigningKey {
 public:
  /// An empty key; sign() fails with kInvalidKey.
  SigningKey() = default;
  static Result<SigningKey> from_private(BytesView private_key);
  static SigningKey generate();

  Result<Bytes> sign(BytesView message) const;
  const Bytes& public_key() const { return public_key_; }
  SecretBytes private_key() const;

 private:
  struct Impl;
  SigningKey(std::shared_ptr<const Impl> impl, Bytes pub) : impl_(std::move(impl)), public_key_(std::move(pub)) {}
  std::shared_ptr<const Impl> impl_;
  Bytes public_key_;
};

/// An Ed25519 public key made ready for verifying once: a check with it spares decoding the key and setting
/// up the verification, which otherwise cost about a twentieth of each check. Copies share the key; a
/// check may run on any thread, several at once.
class VerifyingKey {
 public:
  /// An empty key; verify() is false.
  VerifyingKey() = default;
  /// The key of `public_key`; empty when it is malformed.
  explicit VerifyingKey(BytesView public_key);

  bool verify(BytesView message, BytesView signature) const;
  /// The key it was made from (also when it is malformed).
  const Bytes& public_key() const { return public_key_; }

 private:
  struct Impl;
  std::shared_ptr<const Impl> impl_;
  Bytes public_key_;
};

/// Ed25519 verification; false for a malformed key or signature.
bool ed25519_verify(BytesView public_key, BytesView message, BytesView signature);

}  // namespace mls
