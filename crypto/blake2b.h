#pragma once
// BLAKE2b-512 (RFC 7693), unkeyed.

#include <array>
#include <cstdint>
#include <span>

namespace velnor::crypto {

inline constexpr std::size_t kBlake2b512Size = 64;
using Blake2b512Digest = std::array<std::uint8_t, kBlake2b512Size>;

/// The digest of `data`. OpenSSL's BLAKE2b cannot fail on valid memory; a failure of the library aborts.
Blake2b512Digest blake2b512(std::span<const std::uint8_t> data) noexcept;

}  // namespace velnor::crypto
