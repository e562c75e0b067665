/*
 * Converts between text, byte vectors and lowercase hex so that tests can state binary data as
 * readable literals.
 */
#pragma once
// Hexadecimal helpers for test vectors.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velnor::crypto::testing {

inline std::vector<std::uint8_t> unhex(std::string_view hex) {
  // Setting bit 0x20 folds A to F onto lowercase, so 4F and 4f both give 0x4f; the input must hold
  // hex digits only.
  const auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  std::vector<std::uint8_t> out;
  // A trailing unpaired digit is dropped.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
  return out;
}

template <class Bytes>
std::string hex(const Bytes& bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

inline std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

/// The hex of a text's bytes.
inline std::string hex_of(std::string_view text) { return hex(bytes(text)); }

// A view, not a copy: the text must outlive the span.
inline std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace velnor::crypto::testing
