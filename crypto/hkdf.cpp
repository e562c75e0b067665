/*
 * Condenses input key material into a 32-byte key, then stretches such a key to a chosen length by
 * chaining HMAC blocks. The local tag buffers are wiped before a result is returned.
 */
#include "crypto/hkdf.h"

#include <algorithm>

#include "crypto/hmac.h"

namespace velnor::crypto {

SecretBytes hkdf_sha256_extract(std::span<const std::uint8_t> salt, std::span<const std::uint8_t> ikm) {
  // HMAC pads a short key with zeros, so the empty salt and 32 zero bytes give the same key.
  HmacSha256Tag prk = hmac_sha256(salt, ikm);
  SecretBytes out(prk.begin(), prk.end());
  secure_wipe(prk);
  return out;
}

std::optional<SecretBytes> hkdf_sha256_expand(std::span<const std::uint8_t> prk,
                                              std::span<const std::uint8_t> info, std::size_t length) {
  if (length > kHkdfSha256MaxOutput) return std::nullopt;
  SecretBytes out;
  out.reserve(length);
  HmacSha256Tag block{};
  std::size_t block_len = 0;
  // The length limit allows at most 255 blocks, so no counter value is used twice; a length of 0
  // runs no round.
  for (std::uint8_t counter = 1; out.size() < length; ++counter) {
    HmacSha256 mac(prk);
    // Empty in the first round, then the whole previous block.
    mac.update(std::span(block.data(), block_len));
    mac.update(info);
    mac.update(std::span(&counter, 1));
    block = mac.finish();
    block_len = block.size();
    // A length of 42 takes 32 bytes, then 10.
    const std::size_t take = std::min(block.size(), length - out.size());
    out.insert(out.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(take));
  }
  secure_wipe(block);
  return out;
}

}  // namespace velnor::crypto
