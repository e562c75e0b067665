#include "decorations/text_match.h"

#include <unicode/casemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <cstdint>

#include "base/text.h"

namespace velnor {
namespace {

constexpr char ascii_lower_char(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

constexpr bool is_ascii_alnum(unsigned char c) noexcept {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_ascii(std::string_view text) noexcept {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string unicode_version() {
  UVersionInfo v;
  u_getUnicodeVersion(v);
  char text[U_MAX_VERSION_STRING_LENGTH];
  u_versionToString(v, text);
  return text;
}

std::optional<std::string> unicode_lower(std::string_view text) {
  // ASCII has no context-sensitive or one-to-many lower-case mappings.
  if (is_ascii(text)) return ascii_lower(text);
  if (text.size() > static_cast<std::size_t>(INT32_MAX) / 2) return std::nullopt;
  const auto src_len = static_cast<int32_t>(text.size());
  std::string out(text.size() + text.size() / 2 + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    // "" is the root locale: no Turkish, Lithuanian or other language-specific mapping.
    const int32_t n = icu::CaseMap::utf8ToLower("", 0, text.data(), src_len, out.data(),
                                                static_cast<int32_t>(out.size()), nullptr, status);
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0 && n > 0) {
      out.assign(static_cast<std::size_t>(n), '\0');
      continue;
    }
    if (U_FAILURE(status) || n < 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(n));
    return out;
  }
  return std::nullopt;
}

bool is_word_char(char32_t c) noexcept {
  if (c < 0x80) return is_ascii_alnum(static_cast<unsigned char>(c));
  const auto cp = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return true;
  const int8_t type = u_charType(cp);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool contains_word(std::string_view text, std::string_view word) noexcept {
  std::size_t piece_start = 0;
  std::size_t pos = 0;
  const auto piece_is_word = [&](std::size_t end) {
    return end - piece_start == word.size() && text.compare(piece_start, word.size(), word) == 0;
  };
  while (pos < text.size()) {
    const std::size_t at = pos;
    const auto b = static_cast<unsigned char>(text[pos]);
    bool word_char;
    if (b < 0x80) {
      word_char = is_ascii_alnum(b);
      ++pos;
    } else {
      const auto c = next_scalar(text, pos);
      word_char = c && is_word_char(*c);
    }
    if (!word_char) {
      if (piece_is_word(at)) return true;
      piece_start = pos;
    }
  }
  return piece_is_word(text.size());
}

bool ascii_case_equal(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower_char(a[i]) != ascii_lower_char(b[i])) return false;
  }
  return true;
}

}  // namespace velnor
