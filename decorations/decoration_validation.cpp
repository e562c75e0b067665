/*
 * Answers yes or no to whether a decoration's texts and numbers are acceptable, without saying
 * which rule failed. A visitor picks the checks for the kind held, built mainly from word-list
 * membership, length in characters and, for pixel maps, size and digit rules. Nothing is changed
 * or kept, so calls are independent of each other.
 */
#include "decorations/decoration_validation.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "base/text.h"

namespace velnor {
namespace {

// Compares byte for byte, so letter case counts.
template <std::size_t N>
bool in_vocabulary(const std::array<std::string_view, N>& vocabulary, std::string_view value) noexcept {
  return std::find(vocabulary.begin(), vocabulary.end(), value) != vocabulary.end();
}

bool is_color(std::string_view v) noexcept { return in_vocabulary(kDecorationColors, v); }
// For the optional colours, where empty means not given.
bool is_empty_or_color(std::string_view v) noexcept { return v.empty() || is_color(v); }

/// Characters are Unicode scalar values: the bytes that are not UTF-8 continuation bytes.
bool chars_within(std::string_view text, std::size_t min, std::size_t max) noexcept {
  const std::size_t n = count_scalars(text);
  return n >= min && n <= max;
}

/// General category Cc: U+0000–001F and U+007F–009F.
constexpr bool is_control(char32_t c) noexcept { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// No emoji table is consulted: text of permitted length passes if it decodes and holds no control
// character.
bool valid_flare(std::string_view emoji) noexcept {
  if (!chars_within(emoji, 1, kMaxFlareChars)) return false;
  std::size_t pos = 0;
  // next_scalar moves pos on, which ends the loop.
  while (pos < emoji.size()) {
    const auto c = next_scalar(emoji, pos);
    // Texts read from JSON are well-formed; a byte that does not decode is no emoji either.
    if (!c || is_control(*c)) return false;
  }
  return true;
}

/// The value of an ASCII hexadecimal digit of either case, or -1.
constexpr int hex_digit(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The length test comes first, so entry[0] exists. #1aF09b passes; #fff fails with 4 bytes.
bool is_palette_color(std::string_view entry) noexcept {
  return entry.size() == 7 && entry[0] == '#' &&
         std::all_of(entry.begin() + 1, entry.end(), [](char c) { return hex_digit(c) >= 0; });
}

bool valid_pixel_map(const Decoration::PixelMap& m) noexcept {
  if (m.width < 1 || m.width > kMaxPixelMapSide || m.height < 1 || m.height > kMaxPixelMapSide) return false;
  if (m.palette.empty() || m.palette.size() > kMaxPaletteEntries) return false;
  if (!std::all_of(m.palette.begin(), m.palette.end(), [](const std::string& e) { return is_palette_color(e); }))
    return false;
  // A 3 by 2 map needs exactly 6 digits. Widening before multiplying keeps the product exact.
  if (m.pixels.size() != std::uint64_t{m.width} * std::uint64_t{m.height}) return false;
  // With 3 colours, digits 0 to 2 pass and 3 fails; a and A both mean entry 10, counted from 0.
  const int colors = static_cast<int>(m.palette.size());
  return std::all_of(m.pixels.begin(), m.pixels.end(), [colors](char c) {
    const int v = hex_digit(c);
    return v >= 0 && v < colors;
  });
}

// One overload per alternative; std::visit does not compile if a kind has none.
struct Validator {
  bool operator()(const Decoration::Background& d) const noexcept { return is_color(d.color); }
  bool operator()(const Decoration::Border& d) const noexcept {
    return is_color(d.color) && in_vocabulary(kBorderStyles, d.style);
  }
  bool operator()(const Decoration::TextStyle& d) const noexcept { return in_vocabulary(kTextStyles, d.style); }
  bool operator()(const Decoration::Flare& d) const noexcept { return valid_flare(d.emoji); }
  bool operator()(const Decoration::Animation& d) const noexcept { return in_vocabulary(kAnimationNames, d.name); }
  bool operator()(const Decoration::Effect& d) const noexcept { return in_vocabulary(kEffectNames, d.name); }
  bool operator()(const Decoration::Callout& d) const noexcept {
    // The title may be empty, as it is optional; label texts and highlight terms need at least one
    // character.
    return in_vocabulary(kCalloutLevels, d.level) && chars_within(d.title, 0, kMaxDecorationTextChars);
  }
  bool operator()(const Decoration::Label& d) const noexcept {
    return chars_within(d.text, 1, kMaxDecorationTextChars) && is_empty_or_color(d.color);
  }
  bool operator()(const Decoration::Spoiler&) const noexcept { return true; }
  bool operator()(const Decoration::Highlight& d) const noexcept {
    return chars_within(d.term, 1, kMaxDecorationTextChars) && is_empty_or_color(d.color);
  }
  bool operator()(const Decoration::PixelMap& d) const noexcept { return valid_pixel_map(d); }
};

}  // namespace

bool validate_decoration(const Decoration& d) noexcept { return std::visit(Validator{}, d.value); }

}  // namespace velnor
