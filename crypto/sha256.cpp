/*
 * Hashes the data with one EVP_Digest call, and aborts the process if OpenSSL reports failure or a
 * length other than 32 bytes.
 */
#include "crypto/sha256.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>

namespace velnor::crypto {

Sha256Digest sha256(std::span<const std::uint8_t> data) noexcept {
  Sha256Digest out{};
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), out.data(), &len, EVP_sha256(), nullptr) != 1 ||
      len != out.size()) {
    std::fputs("fatal: SHA-256 failed inside OpenSSL\n", stderr);
    std::abort();
  }
  return out;
}

}  // namespace velnor::crypto
