/*
 * Turns the random source's true-or-false result into a CoreResult with one fixed error text.
 */
#include "core/keys/random_source.h"

#include "crypto/random.h"

namespace velnor {

CoreResult<void> draw_secure_random(std::span<std::uint8_t> out) {
  if (!crypto::random_bytes(out)) return unexpected(CoreError::crypto(kRandomSourceFailed));
  return {};
}

}  // namespace velnor
