/*
 * Hashes in one call to OpenSSL's EVP_Digest and treats a digest length other than 64 as fatal
 * too, so callers never see a partial digest.
 */
#include "crypto/blake2b.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>

namespace velnor::crypto {

Blake2b512Digest blake2b512(std::span<const std::uint8_t> data) noexcept {
  Blake2b512Digest out{};
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), out.data(), &len, EVP_blake2b512(), nullptr) != 1 || len != out.size()) {
    std::fputs("fatal: BLAKE2b-512 failed inside OpenSSL\n", stderr);
    std::abort();
  }
  return out;
}

}  // namespace velnor::crypto
