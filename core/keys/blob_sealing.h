#pragma once
// Sealing single blobs (attachments, files) under a key made for each, and wrapping secrets under a key the
// caller holds. AES-256-GCM, no associated data; keys and nonces travel as standard Base64 text. Every
// error is CoreError::Crypto with a fixed text that never holds key material. Stateless and thread-safe.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/core_error.h"
#include "crypto/secret.h"

namespace velnor {

/// The result of seal_blob.
struct SealedBlob {
  std::string key;                  // Base64 of the 32 key bytes (44 characters)
  std::string nonce;                // Base64 of the 12 nonce bytes (16 characters)
  std::vector<std::uint8_t> sealed;  // ciphertext (as long as the plaintext) followed by the 16-byte tag

  /// The key text is wiped with the blob.
  ~SealedBlob() { crypto::wipe_string(key); }
  SealedBlob() = default;
  SealedBlob(SealedBlob&&) noexcept = default;
  SealedBlob& operator=(SealedBlob&&) noexcept = default;
};

/// The result of wrap_secret.
struct WrappedSecret {
  std::string nonce;                // Base64 of the 12 nonce bytes
  std::vector<std::uint8_t> sealed;  // encrypted secret followed by the 16-byte tag
};

/// Encrypts `plaintext` under a fresh random key and nonce. Fails with "blob encryption failed" past
/// AES-GCM's length limit, and with "secure random source failed" when no key or nonce can be drawn.
CoreResult<SealedBlob> seal_blob(std::span<const std::uint8_t> plaintext);

/// Decrypts and verifies. Checks, in this order: "bad blob key" (key text not Base64), "bad blob nonce"
/// (nonce text not Base64), "blob key must be 32 bytes", "blob nonce must be 12 bytes", then
/// "blob decryption failed (wrong key or tampered ciphertext)" (tag fails, or `sealed` is under 16 bytes).
CoreResult<std::vector<std::uint8_t>> open_blob(std::string_view key, std::string_view nonce,
                                                std::span<const std::uint8_t> sealed);
/// open_blob for secrets: the plaintext lives in memory that is wiped when released.
CoreResult<crypto::SecretBytes> open_blob_secret(std::string_view key, std::string_view nonce,
                                                 std::span<const std::uint8_t> sealed);

/// Encrypts `secret` under the Base64 `wrap_key` with a fresh nonce; open_blob unwraps it. Fails with
/// "bad wrap key", "wrap key must be 32 bytes", "wrap encryption failed" or "secure random source failed".
CoreResult<WrappedSecret> wrap_secret(std::string_view wrap_key, std::span<const std::uint8_t> secret);

}  // namespace velnor
