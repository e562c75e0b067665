#pragma once
// Recovery phrases and the recovery sidecar: one secret sealed under a 24-word phrase with Argon2id and
// AES-256-GCM. The same sidecar form is the profile's recovery file and the account's identity backup on
// the server.
//
// Sidecar (stored and uploaded; compact JSON, keys in byte order):
//   {"ct":B64(ciphertext+tag),"kdf":"argon2id","m":65536,"nonce":B64(12 bytes),"p":1,"salt":B64(16 bytes),
//    "t":3,"v":1}
// Only v, salt, nonce and ct are read back; the derivation always uses the fixed costs below.
//
// Every error is CoreError::Crypto; no text holds a phrase, a key or a secret. Stateless and thread-safe.
// Each derivation holds 64 MiB for its duration.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/content/signature_key_pair.h"
#include "core/core_error.h"
#include "crypto/argon2id.h"
#include "crypto/secret.h"

namespace velnor {

inline constexpr std::size_t kRecoveryEntropyBytes = 32;  // 24 words
inline constexpr std::size_t kRecoverySaltBytes = 16;
inline constexpr std::size_t kRecoveryKeyBytes = 32;
inline constexpr std::uint32_t kRecoverySidecarVersion = 1;

/// 24 lower-case BIP-39 English words joined by single spaces, from 32 fresh random bytes, in wiped memory.
CoreResult<crypto::SecretString> generate_recovery_phrase();

/// Argon2id (m = 65536 KiB, t = 3, p = 1) of the phrase with White_Space trimmed from both ends, nothing
/// else changed. Fails with "argon2 derive: " + the refusal, e.g. "salt is too short" under 8 bytes.
CoreResult<crypto::SecretBytes> derive_recovery_key(std::string_view phrase, std::span<const std::uint8_t> salt);

/// Seals `secret` under the phrase with a fresh salt and nonce; returns the sidecar text.
CoreResult<std::string> seal_recovery_sidecar(std::string_view phrase, std::span<const std::uint8_t> secret);

/// What a sidecar holds besides its fixed costs: the salt and ciphertext decoded, the nonce as written.
struct RecoverySidecarParts {
  std::vector<std::uint8_t> salt;
  std::string nonce;
  std::vector<std::uint8_t> ct;
};

/// Reads a sidecar's text without deriving anything: the checks of open_recovery_sidecar up to "bad
/// recovery ciphertext", with the same texts.
CoreResult<RecoverySidecarParts> read_recovery_sidecar(std::string_view sidecar);

/// Opens a sidecar. Checks in this order: "malformed recovery sidecar: " + the JSON reader's text,
/// "unsupported recovery sidecar version", "recovery sidecar missing `salt`", "bad recovery salt",
/// "recovery sidecar missing `nonce`", "recovery sidecar missing `ct`", "bad recovery ciphertext", the key
/// derivation's errors, then open_blob's ("blob decryption failed (wrong key or tampered ciphertext)" for a
/// wrong phrase or any altered byte).
CoreResult<crypto::SecretBytes> open_recovery_sidecar(std::string_view phrase, std::string_view sidecar);

/// Reads the identity key pair of an identity backup; "identity backup: " + the JSON reader's text.
CoreResult<SignatureKeyPair> parse_identity_backup(std::string_view record);

}  // namespace velnor
