#pragma once
// Decoration: one visual ornament the interface draws on a message of an open channel. A decoration is a
// plain value; reading it from JSON never checks its vocabulary or lengths (see decoration_validation.h).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velnor {

/// The eleven kinds, in their fixed order. The value is the index of the kind's alternative in
/// `Decoration::Value` and of its name in `kDecorationKindNames`; never renumber.
enum class DecorationKind : std::uint8_t {
  Background = 0,
  Border = 1,
  TextStyle = 2,
  Flare = 3,
  Animation = 4,
  Effect = 5,
  Callout = 6,
  Label = 7,
  Spoiler = 8,
  Highlight = 9,
  PixelMap = 10,
};

inline constexpr std::size_t kDecorationKindCount = 11;

/// The tag of each kind as it appears in the JSON member "kind", indexed by `DecorationKind`.
inline constexpr std::array<std::string_view, kDecorationKindCount> kDecorationKindNames = {
    "background", "border", "text_style", "flare",     "animation", "effect",
    "callout",    "label",  "spoiler",    "highlight", "pixel_map",
};

constexpr std::string_view decoration_kind_name(DecorationKind k) noexcept {
  return kDecorationKindNames[static_cast<std::size_t>(k)];
}

/// The kind whose tag equals `name` byte for byte; nullopt for any other text ("Background" included).
constexpr std::optional<DecorationKind> decoration_kind_from_name(std::string_view name) noexcept {
  for (std::size_t i = 0; i < kDecorationKindCount; ++i) {
    if (kDecorationKindNames[i] == name) return static_cast<DecorationKind>(i);
  }
  return std::nullopt;
}

/// One decoration. Texts are kept exactly as given. The optional texts (callout title, label colour,
/// highlight colour) have no absent state: empty means not given. Two decorations are equal when they are
/// the same kind with every field equal (texts byte for byte, palette in order); all spoilers are equal.
struct Decoration {
  struct Background {
    std::string color;
    bool operator==(const Background&) const = default;
  };
  struct Border {
    std::string color;
    std::string style;
    bool operator==(const Border&) const = default;
  };
  struct TextStyle {
    std::string style;
    bool operator==(const TextStyle&) const = default;
  };
  struct Flare {
    std::string emoji;
    bool operator==(const Flare&) const = default;
  };
  struct Animation {
    std::string name;
    bool operator==(const Animation&) const = default;
  };
  struct Effect {
    std::string name;
    bool operator==(const Effect&) const = default;
  };
  struct Callout {
    std::string level;
    std::string title;  // optional: empty when not given
    bool operator==(const Callout&) const = default;
  };
  struct Label {
    std::string text;
    std::string color;  // optional: empty when not given
    bool operator==(const Label&) const = default;
  };
  struct Spoiler {
    bool operator==(const Spoiler&) const = default;
  };
  struct Highlight {
    std::string term;
    std::string color;  // optional: empty when not given
    bool operator==(const Highlight&) const = default;
  };
  struct PixelMap {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::string> palette;
    std::string pixels;  // one palette digit per cell, row by row
    bool operator==(const PixelMap&) const = default;
  };

  /// Alternatives in `DecorationKind` order.
  using Value = std::variant<Background, Border, TextStyle, Flare, Animation, Effect, Callout, Label, Spoiler,
                             Highlight, PixelMap>;

  Value value;

  DecorationKind kind() const noexcept { return static_cast<DecorationKind>(value.index()); }
  std::string_view kind_name() const noexcept { return decoration_kind_name(kind()); }

  bool operator==(const Decoration&) const = default;
};

static_assert(std::variant_size_v<Decoration::Value> == kDecorationKindCount);

}  // namespace velnor
