#pragma once
// HKDF with SHA-256 (RFC 5869), written over HMAC so that no length of `info` is silently refused.

#include <cstdint>
#include <optional>
#include <span>

#include "crypto/secret.h"

namespace velnor::crypto {

/// The largest output HKDF-Expand can give: 255 blocks of 32 bytes.
inline constexpr std::size_t kHkdfSha256MaxOutput = 255 * 32;

/// HKDF-Extract. An empty `salt` stands for the RFC's default of 32 zero bytes (the same key to HMAC).
SecretBytes hkdf_sha256_extract(std::span<const std::uint8_t> salt, std::span<const std::uint8_t> ikm);

/// HKDF-Expand of `prk` to `length` bytes; nullopt when `length` exceeds kHkdfSha256MaxOutput.
std::optional<SecretBytes> hkdf_sha256_expand(std::span<const std::uint8_t> prk,
                                              std::span<const std::uint8_t> info, std::size_t length);

}  // namespace velnor::crypto
