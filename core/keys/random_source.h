#pragma once
// Drawing keys, nonces, salts and entropy for the sealing routines. The operating system's random source
// almost never fails; when it does, the operation fails with kRandomSourceFailed instead of going on with
// predictable bytes.

#include <cstdint>
#include <span>

#include "core/core_error.h"

namespace velnor {

/// The Crypto error text of every sealing that could not draw its random bytes.
inline constexpr const char* kRandomSourceFailed = "secure random source failed";

/// Fills `out` from the secure random source, or fails with CoreError::Crypto(kRandomSourceFailed).
CoreResult<void> draw_secure_random(std::span<std::uint8_t> out);

}  // namespace velnor
