#include "decorations/text_match.h"

#include <unicode/casemap.h>
#include <unicode/uchar.h>

#include <string.h>

#include <algorithm>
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

std::size_t find_text(std::string_view text, std::string_view needle, std::size_t from) noexcept {
  if (from > text.size()) return std::string_view::npos;
  if (needle.empty()) return from;
  if (text.size() - from < needle.size()) return std::string_view::npos;  // nor null pointers below
  // glibc's memmem (two-way search with a skip table) beats testing every place where the needle's first
  // byte recurs, which is what a plain find does on long, repetitive message texts.
  const void* hit = ::memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
  return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) : std::string_view::npos;
}

bool is_word_char(char32_t c) noexcept {
  if (c < 0x80) return is_ascii_alnum(static_cast<unsigned char>(c));
  const auto cp = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return true;
  const int8_t type = u_charType(cp);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

namespace {

constexpr bool is_continuation(unsigned char b) noexcept { return (b & 0xC0) == 0x80; }

/// Whether the unit that forward decoding of `text` yields at `pos` is a word character. Ill-formed
/// bytes are no word character.
bool word_char_at(std::string_view text, std::size_t pos) noexcept {
  const auto b = static_cast<unsigned char>(text[pos]);
  if (b < 0x80) return is_ascii_alnum(b);
  const auto c = next_scalar(text, pos);
  return c && is_word_char(*c);
}

/// Whether the unit that forward decoding of `text` yields just before `end`, which is not a
/// continuation byte, is a word character. A lead byte never belongs to the unit before it, so decoding
/// resumes at the last non-continuation byte before `end`; the unit before `end` is a character only
/// when that decoding succeeds and stops exactly at `end`.
bool word_char_before(std::string_view text, std::size_t end) noexcept {
  std::size_t start = end - 1;
  const std::size_t floor = end >= 4 ? end - 4 : 0;
  while (start > floor && is_continuation(static_cast<unsigned char>(text[start]))) --start;
  std::size_t pos = start;
  const auto c = next_scalar(text, pos);
  return c && pos == end && is_word_char(*c);
}

}  // namespace

bool contains_word_by_cutting(std::string_view text, std::string_view word) noexcept {
  std::size_t piece_start = 0;
  std::size_t pos = 0;
  const auto piece_is_word = [&](std::size_t end) {
    return end - piece_start == word.size() && text.compare(piece_start, word.size(), word) == 0;
  };
  while (pos < text.size()) {
    const std::size_t at = pos;
    const bool word_char = word_char_at(text, pos);
    // Advance by one unit, the way next_scalar does.
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
    } else {
      (void)next_scalar(text, pos);
    }
    if (!word_char) {
      if (piece_is_word(at)) return true;
      piece_start = pos;
    }
  }
  return piece_is_word(text.size());
}

namespace {

/// True when `word` is a non-empty run of word characters.
bool is_single_piece(std::string_view word) noexcept {
  if (word.empty()) return false;
  std::size_t pos = 0;
  while (pos < word.size()) {
    if (!word_char_at(word, pos)) return false;
    if (static_cast<unsigned char>(word[pos]) < 0x80) {
      ++pos;
    } else {
      (void)next_scalar(word, pos);
    }
  }
  return true;
}

}  // namespace

bool contains_word(std::string_view text, std::string_view word) noexcept {
  // A word that holds a separator can equal no piece; the empty word needs the pieces themselves.
  if (word.empty()) return contains_word_by_cutting(text, word);
  if (!is_single_piece(word)) return false;
  // A piece equal to `word` is an occurrence with no word character on either side. `word` starts with a
  // lead or ASCII byte, so every occurrence starts on a unit boundary of the text.
  for (std::size_t at = find_text(text, word); at != std::string_view::npos; at = find_text(text, word, at + 1)) {
    const std::size_t end = at + word.size();
    if ((at == 0 || !word_char_before(text, at)) && (end == text.size() || !word_char_at(text, end))) return true;
  }
  return false;
}

bool ascii_case_equal(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower_char(a[i]) != ascii_lower_char(b[i])) return false;
  }
  return true;
}

}  // namespace velnor
