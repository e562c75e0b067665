#pragma once
// A check that many parsers of numbers share, kept in one place so that no two files of a module define it
// each under the same name.

#include <string_view>

namespace velnor {

/// True when `text` is one or more ASCII digits ('0' to '9'), and nothing else.
constexpr bool is_ascii_digits(std::string_view text) noexcept {
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace velnor
