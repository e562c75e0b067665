#pragma once
// Reading the published interop vectors in tests: one JSON file per test, one named section per entry.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "mls/bytes.h"

namespace mls::testing {

/// The parsed contents of vector file `file` (tests/vectors/); an empty array, and a test failure, when it
/// cannot be read.
nlohmann::json load_vectors(const std::string& file);

inline Bytes from_hex(const std::string& hex) {
  Bytes out;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(nibble(hex[i]) * 16 + nibble(hex[i + 1])));
  return out;
}

inline Bytes hex_field(const nlohmann::json& j, const char* name) { return from_hex(j.at(name).get<std::string>()); }

inline std::string to_hex(BytesView b) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (auto c : b) {
    s.push_back(digits[c >> 4]);
    s.push_back(digits[c & 15]);
  }
  return s;
}

/// True when an entry is for the one suite this library implements (entries without a suite count).
inline bool is_supported_suite(const nlohmann::json& entry) {
  return !entry.contains("cipher_suite") || entry.at("cipher_suite").get<int>() == 1;
}

/// Runs check once per supported entry of a vector file, inside a section named after the entry's index,
/// and fails when no entry ran. A fatal assertion inside check ends that entry only.
template <class F>
void for_each_vector(const std::string& file, F&& check) {
  const auto vectors = load_vectors(file);
  std::size_t ran = 0;
  for (std::size_t i = 0; i < vectors.size(); ++i) {
    if (!is_supported_suite(vectors[i])) continue;
    SCOPED_TRACE(file + " entry " + std::to_string(i));
    check(vectors[i]);
    ++ran;
  }
  EXPECT_GT(ran, 0u) << "no entry of " << file << " ran";
}

}  // namespace mls::testing

/// Compares two byte strings as hex, naming the field on failure.
#define EXPECT_BYTES_EQ(field, actual, expected) \
  EXPECT_EQ(::mls::testing::to_hex(actual), ::mls::testing::to_hex(expected)) << "field " << (field)

