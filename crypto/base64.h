#pragma once
// Standard Base64 (RFC 4648 §4: alphabet A–Z a–z 0–9 + /, "=" padding).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "crypto/secret.h"

namespace velnor::crypto {

/// Encodes with padding.
std::string base64_encode(std::span<const std::uint8_t> bytes);
inline std::string base64_encode(std::string_view bytes) {
  return base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

/// Why a text is not canonical standard Base64. `text()` is the message shown to the user as it stands:
///   InvalidSymbol      "Invalid symbol {symbol}, offset {at}."       a byte outside the alphabet, or a
///                                                                   misplaced "="
///   InvalidLastSymbol  "Invalid last symbol {symbol}, offset {at}."  the last symbol's unused low bits
///                                                                   are not zero
///   InvalidLength      "Invalid input length: {at}"                  one symbol alone in the last quantum
///                                                                   (`at` is the text's length)
///   InvalidPadding     "Invalid padding"                             "=" missing, or a short last quantum
/// The symbol is written as its byte value in decimal; nothing else of the text is quoted.
struct Base64Error {
  enum class Kind : std::uint8_t { InvalidSymbol, InvalidLastSymbol, InvalidLength, InvalidPadding };
  Kind kind = Kind::InvalidPadding;
  std::size_t at = 0;
  std::uint8_t symbol = 0;

  std::string text() const;
  friend bool operator==(const Base64Error&, const Base64Error&) = default;
};

/// Strict decoding: the length is a multiple of four, padding is present and canonical ("=" only in the last
/// one or two places of the last quantum), no white space or other byte outside the alphabet, and the unused
/// low bits of the last symbol are zero. The empty text decodes to no bytes. When several faults are present,
/// the one reported is: a last byte outside the alphabet that leaves one symbol over (a stray line break);
/// else the first byte outside the alphabet before the last quantum; else the last quantum's first fault.
Result<std::vector<std::uint8_t>, Base64Error> base64_decode_checked(std::string_view text);

/// base64_decode_checked without the reason.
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
