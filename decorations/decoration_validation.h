#pragma once
// The acceptance rules of one decoration: fixed vocabularies (matched byte for byte, lower case only),
// length limits counted in Unicode scalar values, and the consistency of a pixel picture.

#include <array>
#include <cstddef>
#include <string_view>

#include "decorations/decoration.h"

namespace velnor {

inline constexpr std::array<std::string_view, 9> kDecorationColors = {
    "red", "teal", "blue", "pink", "gray", "amber", "green", "orange", "purple"};
inline constexpr std::array<std::string_view, 5> kBorderStyles = {"solid", "dashed", "dotted", "double", "glow"};
inline constexpr std::array<std::string_view, 5> kTextStyles = {"cursive", "serif", "large", "small", "mono"};
inline constexpr std::array<std::string_view, 6> kAnimationNames = {"glow",  "pulse",   "shake",
                                                                    "bounce", "shimmer", "rainbow"};
inline constexpr std::array<std::string_view, 3> kEffectNames = {"sparkle", "fireworks", "confetti"};
inline constexpr std::array<std::string_view, 4> kCalloutLevels = {"info", "success", "warning", "danger"};

/// Limits, in characters (Unicode scalar values) unless named otherwise.
inline constexpr std::size_t kMaxFlareChars = 8;
inline constexpr std::size_t kMaxDecorationTextChars = 64;  // callout title, label text, highlight term
inline constexpr std::uint32_t kMaxPixelMapSide = 16;        // width and height, each at least 1
inline constexpr std::size_t kMaxPaletteEntries = 16;        // at least 1

/// True when `d` is acceptable. Pure; never fails otherwise.
bool validate_decoration(const Decoration& d) noexcept;

}  // namespace velnor
