#pragma once
// SHA-256 (FIPS 180-4).

#include <array>
#include <cstdint>
#include <span>

namespace velnor::crypto {

inline constexpr std::size_t kSha256Size = 32;
using Sha256Digest = std::array<std::uint8_t, kSha256Size>;

/// The digest of `data`. OpenSSL's SHA-256 cannot fail on valid memory; a failure of the library aborts.
Sha256Digest sha256(std::span<const std::uint8_t> data) noexcept;

}  // namespace velnor::crypto
