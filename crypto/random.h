#pragma once
// The secure random source: OpenSSL's per-thread DRBG, seeded from the operating system.

#include <cstdint>
#include <span>

namespace velnor::crypto {

/// Fills `out` with cryptographically secure random bytes. Returns false when the source fails; the
/// caller must then fail too and never fall back to a predictable value.
[[nodiscard]] bool random_bytes(std::span<std::uint8_t> out) noexcept;

}  // namespace velnor::crypto
