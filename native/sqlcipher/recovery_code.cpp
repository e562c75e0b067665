/*
 * Turns bytes into hexadecimal text and back, cuts text into groups and strips typed text down to
 * its digits. Typed input goes through normalize_hex_code before hex_to_bytes, which reads by
 * position, so a separator would shift its pairs. The functions share no state.
 */
#include "native/sqlcipher/recovery_code.h"

#include "base/text.h"

namespace velnor::native {
namespace {
int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::string hex_lower(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const std::uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0F]);
  }
  return out;
}

std::vector<std::string_view> split_into_groups(std::string_view text, std::size_t group_len) {
  std::vector<std::string_view> pieces;
  if (group_len == 0) return pieces;
  // Rounds up so that a short last piece is counted: 10 bytes in groups of 4 give (10 + 3) / 4 = 3
  // pieces, of 4, 4 and 2.
  pieces.reserve((text.size() + group_len - 1) / group_len);
  for (std::size_t pos = 0; pos < text.size(); pos += group_len) pieces.push_back(text.substr(pos, group_len));
  return pieces;
}

std::string normalize_hex_code(std::string_view text) {
  std::string out;
  out.reserve(64);
  // Non-ASCII characters never hold an ASCII digit, and every byte of a multi-byte UTF-8 sequence is
  // above 0x7F, so a byte-wise scan keeps exactly the ASCII hex digits.
  for (const char c : text) {
    const int v = hex_value(c);
    if (v >= 0) out.push_back("0123456789abcdef"[v]);
  }
  return out;
}

std::vector<std::uint8_t> hex_to_bytes(std::string_view text, std::size_t count) {
  std::vector<std::uint8_t> out;
  out.reserve(count);
  // Stops before an incomplete pair, so 5 digits with a count of 3 give 2 bytes.
  for (std::size_t k = 0; k < count && 2 * k + 1 < text.size(); ++k) {
    const int hi = hex_value(text[2 * k]);
    const int lo = hex_value(text[2 * k + 1]);
    out.push_back(static_cast<std::uint8_t>(((hi < 0 ? 0 : hi) << 4) | (lo < 0 ? 0 : lo)));
  }
  return out;
}

}  // namespace velnor::native
