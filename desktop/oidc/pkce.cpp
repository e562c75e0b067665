/*
 * Splits 50 random bytes into one sign-in's verifier and state and derives the challenge from the
 * verifier; a failed random source yields no material.
 */
#include "desktop/oidc/pkce.h"

#include "crypto/base64.h"
#include "crypto/random.h"
#include "crypto/sha256.h"

namespace velnor::desktop {

PkceMaterial pkce_from_bytes(std::span<const std::uint8_t, kPkceRandomBytes> bytes) {
  PkceMaterial out;
  out.verifier = crypto::base64url_encode(bytes.first(32));
  out.state = crypto::base64url_encode(bytes.subspan(32));
  // Hashes the verifier's 43 characters, not the 32 raw bytes, because S256 is defined over the
  // text sent later.
  const auto digest = crypto::sha256(
      std::span(reinterpret_cast<const std::uint8_t*>(out.verifier.data()), out.verifier.size()));
  out.challenge = crypto::base64url_encode(digest);
  return out;
}

Result<PkceMaterial, std::string> make_pkce() {
  std::array<std::uint8_t, kPkceRandomBytes> bytes{};
  if (!crypto::random_bytes(bytes)) return unexpected(std::string("the secure random source failed"));
  return pkce_from_bytes(bytes);
}

}  // namespace velnor::desktop
