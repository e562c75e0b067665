/*
 * Builds the token by checking the random fill, appending the bytes to the prefix as hexadecimal
 * text and wiping the raw bytes.
 */
#include "desktop/mcp/mcp_token.h"

#include <array>

#include "core/ids.h"
#include "crypto/random.h"
#include "crypto/secret.h"

namespace velnor::desktop {

RandomFill system_random() {
  return [](std::span<std::uint8_t> out) { return crypto::random_bytes(out); };
}

Result<std::string, std::string> generate_mcp_token(const RandomFill& fill) {
  std::array<std::uint8_t, kMcpTokenRandomBytes> bytes{};
  if (!fill(bytes)) return unexpected(std::string("couldn't gather randomness: the secure random source failed"));
  std::string token;
  // One allocation is enough: 11 characters of prefix and 2 for each of the 32 bytes make 75.
  token.reserve(kMcpTokenPrefix.size() + 2 * bytes.size());
  token.append(kMcpTokenPrefix);
  fmt_u128_hex(bytes, token);
  crypto::secure_wipe(bytes);
  return token;
}

}  // namespace velnor::desktop
