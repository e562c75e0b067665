#pragma once
// Unicode text tests used by rule conditions: full lower-casing, word search and ASCII-only case folding.
// Case mapping and character properties come from ICU (Unicode version `unicode_version()`).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velnor {

/// The Unicode version of the case mappings and properties in use, e.g. "15.0".
std::string unicode_version();

/// The full Unicode lower-case mapping of UTF-8 `text`, locale-independent and context-sensitive (one
/// character may become several; a capital sigma ending a word becomes the final sigma). Ill-formed
/// bytes are kept as they are. nullopt only when the case mapper fails (a text of 2 GiB or more).
std::optional<std::string> unicode_lower(std::string_view text);

/// The offset of the first occurrence of `needle` in `text` at or after `from`; npos when there is none.
/// The empty needle occurs at `from`.
std::size_t find_text(std::string_view text, std::string_view needle, std::size_t from = 0) noexcept;

/// True for a character with the Alphabetic property or in the categories Nd, Nl or No.
bool is_word_char(char32_t c) noexcept;

/// True when cutting `text` at every character that is not a word character leaves a piece equal to
/// `word`. Adjacent separators leave empty pieces, so an empty `word` matches, for instance, an empty
/// text. Ill-formed bytes separate words.
bool contains_word(std::string_view text, std::string_view word) noexcept;

/// contains_word by its definition: cuts the whole text into pieces and compares each. Slower; it gives
/// the same answer and serves the empty word and words that hold separators.
bool contains_word_by_cutting(std::string_view text, std::string_view word) noexcept;

/// True when `a` and `b` have the same length and equal bytes, ASCII letters compared without case.
bool ascii_case_equal(std::string_view a, std::string_view b) noexcept;

}  // namespace velnor
