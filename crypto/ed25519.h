#pragma once
// Ed25519 signatures (RFC 8032, pure variant, no context).

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "crypto/secret.h"

namespace velnor::crypto {

inline constexpr std::size_t kEd25519SeedSize = 32;
inline constexpr std::size_t kEd25519PublicSize = 32;
inline constexpr std::size_t kEd25519SignatureSize = 64;

using Ed25519Public = std::array<std::uint8_t, kEd25519PublicSize>;
using Ed25519Signature = std::array<std::uint8_t, kEd25519SignatureSize>;

struct Ed25519KeyPair {
  SecretBytes seed;  // the 32-byte private key of RFC 8032
  Ed25519Public public_key{};
};

/// A new key pair from the secure random source; nullopt when the source or the library fails.
std::optional<Ed25519KeyPair> ed25519_generate();

/// The public key of a 32-byte seed; nullopt for another length.
std::optional<Ed25519Public> ed25519_public_key(std::span<const std::uint8_t> seed);

/// Signs `message` with a 32-byte seed; nullopt for a seed of another length.
std::optional<Ed25519Signature> ed25519_sign(std::span<const std::uint8_t> seed, std::span<const std::uint8_t> message);

/// True when `signature` is a valid signature of `message` under `public_key`; any malformed input is false.
bool ed25519_verify(std::span<const std::uint8_t> public_key, std::span<const std::uint8_t> message,
                    std::span<const std::uint8_t> signature);

}  // namespace velnor::crypto
