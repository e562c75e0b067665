#pragma once
// SignatureKeyPair: a signing key pair as stored and handed on in JSON: the account's cross-signing key
// (the account identity secret, sealed in the identity backup and handed to the user's own devices) and a
// device's signing key in the MLS storage. The record only carries the key material.
//
// The written text is the identity secret itself, and the message-backup key is derived from those exact
// bytes: the writer's output must never change.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "crypto/secret.h"
#include "json/error.h"

namespace velnor {

/// TLS 1.3 SignatureScheme code points as MLS uses them. Stored on disk and sent to peers by name; never
/// renumber.
enum class SignatureScheme : std::uint16_t {
  EcdsaSecp256r1Sha256 = 0x0403,
  EcdsaSecp384r1Sha384 = 0x0503,
  EcdsaSecp521r1Sha512 = 0x0603,
  Ed25519 = 0x0807,
  Ed448 = 0x0808,
};

/// For Ed25519, `private_key` holds the 32-byte seed of RFC 8032 (not the 64-byte seed-and-public form) and
/// `public_key` the 32-byte public key.
inline constexpr std::size_t kEd25519PrivateKeyBytes = 32;
inline constexpr std::size_t kEd25519PublicKeyBytes = 32;

struct SignatureKeyPair {
  std::vector<std::uint8_t> private_key;  // JSON key "private"
  std::vector<std::uint8_t> public_key;   // JSON key "public"
  SignatureScheme signature_scheme = SignatureScheme::Ed25519;
  friend bool operator==(const SignatureKeyPair&, const SignatureKeyPair&) = default;
};

/// "ECDSA_SECP256R1_SHA256", "ECDSA_SECP384R1_SHA384", "ECDSA_SECP521R1_SHA512", "ED25519" or "ED448".
std::string_view signature_scheme_name(SignatureScheme s) noexcept;
std::optional<SignatureScheme> signature_scheme_from_name(std::string_view name) noexcept;

/// {"private":[..],"public":[..],"signature_scheme":"ED25519"}: compact, bytes in decimal.
std::string write_signature_key_pair(const SignatureKeyPair& kp);
/// The same text in wiped memory: written into a buffer reserved for the longest text these key lengths
/// can give, so that the text never moves and leaves no copy behind.
crypto::SecretBytes write_signature_key_pair_secret(const SignatureKeyPair& kp);

/// Reads the object or positional-array form; all three fields required. Error texts never quote the
/// input: the record holds a private key.
Result<SignatureKeyPair, json::Error> read_signature_key_pair(std::string_view text);

}  // namespace velnor
