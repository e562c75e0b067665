/*
 * Zeroes memory through OPENSSL_cleanse; a null pointer or zero size does nothing.
 */
#include "crypto/secret.h"

#include <openssl/crypto.h>

namespace velnor::crypto {

void secure_wipe(void* p, std::size_t size) noexcept {
  if (p != nullptr && size != 0) OPENSSL_cleanse(p, size);
}

}  // namespace velnor::crypto
