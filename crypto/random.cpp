/*
 * Fills the span through RAND_bytes in pieces of at most INT_MAX bytes, because that call takes
 * its length as an int.
 */
#include "crypto/random.h"

#include <openssl/rand.h>

#include <climits>

namespace velnor::crypto {

bool random_bytes(std::span<std::uint8_t> out) noexcept {
  std::size_t done = 0;
  while (done < out.size()) {
    const std::size_t chunk = std::min<std::size_t>(out.size() - done, INT_MAX);
    if (RAND_bytes(out.data() + done, static_cast<int>(chunk)) != 1) return false;
    done += chunk;
  }
  return true;
}

}  // namespace velnor::crypto
