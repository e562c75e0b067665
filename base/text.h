#pragma once
// Text routines shared by every module: UTF-8 validation and decoding, lossy decoding, counting Unicode
// scalar values, and trimming by the Unicode White_Space property.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velnor {

/// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes) noexcept;

/// Length in bytes of the longest well-formed UTF-8 prefix of `bytes`.
std::size_t valid_utf8_prefix(std::string_view bytes) noexcept;

/// Decodes the scalar value starting at `pos` and advances `pos` past it. Returns nullopt, leaving `pos`
/// after the maximal invalid subpart, when the bytes there are not well-formed.
std::optional<char32_t> next_scalar(std::string_view bytes, std::size_t& pos) noexcept;

/// Decodes `bytes`, replacing each maximal invalid subpart with one U+FFFD (the Unicode "substitution of
/// maximal subparts" practice). Well-formed input is returned unchanged.
std::string utf8_lossy(std::string_view bytes);
inline std::string utf8_lossy(std::span<const std::uint8_t> bytes) {
  return utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

/// Appends the UTF-8 encoding of `c` (which must be a scalar value) to `out`.
void append_utf8(std::string& out, char32_t c);

/// Number of Unicode scalar values in well-formed UTF-8 text (continuation bytes are not counted).
std::size_t count_scalars(std::string_view text) noexcept;

/// The first `limit` scalar values of well-formed UTF-8 text (all of it when it has no more); the cut
/// falls between two scalars, never inside one.
std::string_view first_scalars(std::string_view text, std::size_t limit) noexcept;

/// The Unicode White_Space property: U+0009–000D, 0020, 0085, 00A0, 1680, 2000–200A, 2028, 2029, 202F,
/// 205F and 3000.
constexpr bool is_unicode_white_space(char32_t c) noexcept {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

/// `text` without leading, trailing, or both leading and trailing White_Space characters.
std::string_view trim_start(std::string_view text) noexcept;
std::string_view trim_end(std::string_view text) noexcept;
std::string_view trim(std::string_view text) noexcept;

/// True when nothing remains of `text` after trimming White_Space from both ends.
inline bool is_blank(std::string_view text) noexcept { return trim(text).empty(); }

/// The C0 controls, DEL and the C1 controls (U+0000–001F, U+007F–009F).
constexpr bool is_control_char(char32_t c) noexcept { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

/// `text` made safe to write inside one diagnostic line: a backslash becomes "\\", a line feed, carriage
/// return and tab "\n", "\r" and "\t", every other control character "\u{XX}" (lower-case hexadecimal),
/// and each maximal invalid UTF-8 subpart U+FFFD. Text without any of these is returned unchanged.
std::string escape_control_chars(std::string_view text);

/// The system's description of an errno value ("No such file or directory").
std::string errno_text(int err);

/// How a failed file-system step is reported: the system's description of the errno value followed by its
/// number, "No such file or directory (os error 2)".
std::string os_error_text(int err);

/// Lower-cases ASCII letters only; every other byte is kept.
std::string ascii_lower(std::string_view text);

/// Wall-clock milliseconds since the Unix epoch (whole seconds × 1000 plus nanoseconds ÷ 1,000,000);
/// 0 when the clock stands before the epoch.
std::uint64_t now_ms() noexcept;

}  // namespace velnor
