#pragma once
// The MCP server's bearer token: "velnor-mcp-" and 32 fresh bytes of the secure random source as 64
// lower-case hexadecimal digits, first byte first (75 characters).

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace velnor::desktop {

inline constexpr std::string_view kMcpTokenPrefix = "velnor-mcp-";
inline constexpr std::size_t kMcpTokenRandomBytes = 32;

/// Fills its span with secure random bytes; false when the source fails.
using RandomFill = std::function<bool(std::span<std::uint8_t>)>;

/// The secure random source (crypto/random.h).
RandomFill system_random();

/// A new token, or "couldn't gather randomness: " and the source's failure when it gives no bytes; a
/// token is never made from predictable bytes.
Result<std::string, std::string> generate_mcp_token(const RandomFill& fill = system_random());

}  // namespace velnor::desktop
