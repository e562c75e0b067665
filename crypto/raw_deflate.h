#pragma once
// Raw DEFLATE streams (RFC 1951): no zlib or gzip header or trailer.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"

namespace velnor::crypto {

inline constexpr int kDeflateLevel = 6;

/// Compresses `data` into one finished stream at `level` (0 to 9). Fails with the compressor's text.
Result<std::vector<std::uint8_t>, std::string> raw_deflate(std::span<const std::uint8_t> data,
                                                            int level = kDeflateLevel);

/// Inflates one whole stream. Fails with "corrupt deflate stream" when the data is not a valid stream, ends
/// before the stream's final block, or carries bytes after it.
Result<std::vector<std::uint8_t>, std::string> raw_inflate(std::span<const std::uint8_t> stream);

}  // namespace velnor::crypto
