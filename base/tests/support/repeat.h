#pragma once
// Text made of one piece repeated, for tests of length limits.

#include <cstddef>
#include <string>
#include <string_view>

namespace velnor::testing {

inline std::string repeat(std::string_view piece, std::size_t n) {
  std::string s;
  s.reserve(piece.size() * n);
  for (std::size_t i = 0; i < n; ++i) s += piece;
  return s;
}

}  // namespace velnor::testing
