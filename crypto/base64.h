#pragma once
// Standard Base64 (RFC 4648 §4: alphabet A–Z a–z 0–9 + /, "=" padding).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/secret.h"

namespace velnor::crypto {

/// Encodes with padding.
std::string base64_encode(std::span<const std::uint8_t> bytes);
inline std::string base64_encode(std::string_view bytes) {
  return base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

/// Strict decoding: the length is a multiple of four, padding is present and canonical ("=" only in the last
/// one or two places of the last quantum), no white space or other byte outside the alphabet, and the unused
/// low bits of the last symbol are zero. Returns nullopt for anything else.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

/// The same decoding into memory that is wiped when released, for keys and other secrets.
std::optional<SecretBytes> base64_decode_secret(std::string_view text);

/// URL-safe Base64 without padding (RFC 4648 §5: "-" and "_" in place of "+" and "/", no "=").
std::string base64url_encode(std::span<const std::uint8_t> bytes);
inline std::string base64url_encode(std::string_view bytes) {
  return base64url_encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

/// Strict decoding of the URL-safe alphabet without padding: any "=", "+", "/" or other byte outside the
/// alphabet, a length of 4n + 1, or non-zero unused low bits give nullopt.
std::optional<std::vector<std::uint8_t>> base64url_decode(std::string_view text);

}  // namespace velnor::crypto
