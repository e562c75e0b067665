/*
 * Draws the overlay image pixel by pixel and passes an unread count on to the main window and the
 * tray. The picture is built in two layers, first the disc and then the glyphs over it. The tray
 * side takes its picture from tray_icon_image, which knows only whether there is a dot, so the
 * number itself appears there in the tooltip.
 */
#include "shell/window/unread_badge.h"

#include <array>
#include <cstddef>

#include <fmt/format.h>

#include "platform/tray/tray.h"
#include "platform/window/windows.h"
#include "shell/window/main_window.h"
#include "shell/window/tray_icon.h"
#include "shell/window/tray_menu.h"

namespace velnor::shell {

namespace {

// 3 columns × 5 rows per glyph, one byte a row: bit 2 the left column, bit 0 the right. Digits, then "+".
constexpr std::array<std::array<std::uint8_t, 5>, 11> kGlyphs = {{
    {0b111, 0b101, 0b101, 0b101, 0b111},  // 0
    {0b010, 0b110, 0b010, 0b010, 0b111},  // 1
    {0b111, 0b001, 0b111, 0b100, 0b111},  // 2
    {0b111, 0b001, 0b111, 0b001, 0b111},  // 3
    {0b101, 0b101, 0b111, 0b001, 0b001},  // 4
    {0b111, 0b100, 0b111, 0b001, 0b111},  // 5
    {0b111, 0b100, 0b111, 0b101, 0b111},  // 6
    {0b111, 0b001, 0b001, 0b001, 0b001},  // 7
    {0b111, 0b101, 0b111, 0b101, 0b111},  // 8
    {0b111, 0b101, 0b111, 0b001, 0b111},  // 9
    {0b000, 0b010, 0b111, 0b010, 0b000},  // +
}};
// The digits fill indices 0 to 9, so a digit is its own glyph index.
constexpr std::size_t kPlusGlyph = 10;

constexpr std::array<std::uint8_t, 4> kDiscColour = {224, 46, 46, 255};
constexpr std::array<std::uint8_t, 4> kGlyphColour = {255, 255, 255, 255};
constexpr float kDiscRadiusSquared = 240.25F;  // 15.5²

// Overwrites all four channels without blending or a bounds check: x and y must lie inside the
// image.
void paint(platform::RgbaImage& image, std::uint32_t x, std::uint32_t y, const std::array<std::uint8_t, 4>& colour) {
  const std::size_t at = (static_cast<std::size_t>(y) * image.width + x) * 4;
  for (std::size_t i = 0; i < 4; ++i) image.pixels[at + i] = colour[i];
}

}  // namespace

platform::RgbaImage unread_badge_image(std::uint32_t count) {
  platform::RgbaImage image{kBadgeSize, kBadgeSize, std::vector<std::uint8_t>(kBadgeSize * kBadgeSize * 4, 0)};
  for (std::uint32_t y = 0; y < kBadgeSize; ++y) {
    for (std::uint32_t x = 0; x < kBadgeSize; ++x) {
      // Distances run from the pixel's centre to the image's centre. Column 0 in row 15 gives
      // 15.5² + 0.5² = 240.5, just over the limit, so the outermost columns and rows stay
      // transparent.
      const float dx = static_cast<float>(x) + 0.5F - 16.0F;
      const float dy = static_cast<float>(y) + 0.5F - 16.0F;
      if (dx * dx + dy * dy <= kDiscRadiusSquared) paint(image, x, y, kDiscColour);
    }
  }
  const bool single = count <= 9;
  const std::array<std::size_t, 2> glyphs = {single ? static_cast<std::size_t>(count) : 9, kPlusGlyph};
  const std::uint32_t n = single ? 1 : 2;
  const std::uint32_t s = single ? 4 : 3;
  // A glyph is 3 cells wide with 1 cell between two. One digit is 12 pixels wide and starts at
  // (10, 6); "9+" is 21 wide and starts at (5, 8), the odd pixel falling to the right.
  const std::uint32_t x0 = (kBadgeSize - s * (4 * n - 1)) / 2;
  const std::uint32_t y0 = (kBadgeSize - 5 * s) / 2;
  for (std::uint32_t k = 0; k < n; ++k) {
    for (std::uint32_t r = 0; r < 5; ++r) {
      for (std::uint32_t c = 0; c < 3; ++c) {
        if (((kGlyphs[glyphs[k]][r] >> (2 - c)) & 1U) == 0) continue;
        for (std::uint32_t py = 0; py < s; ++py) {
          for (std::uint32_t px = 0; px < s; ++px) {
            paint(image, x0 + 4 * s * k + s * c + px, y0 + s * r + py, kGlyphColour);
          }
        }
      }
    }
  }
  return image;
}

std::string unread_tooltip(std::uint32_t count) {
  if (count == 0) return std::string(kTrayTooltip);
  return fmt::format("{} — {} unread", kTrayTooltip, count);
}

Result<void, std::string> set_unread_badge(platform::App& app, std::uint32_t count) {
  if (auto window = app.windows.find(kMainWindowLabel)) {
    (void)window->set_overlay_icon(count == 0 ? std::nullopt : std::optional(unread_badge_image(count)));
  }
  auto tray = app.tray.find(kTrayId);
  if (!tray) return {};
  auto image = tray_icon_image(count != 0);
  if (!image) return unexpected(std::move(image).error());
  // The image goes first, so when it fails the old tooltip stays.
  if (auto set = tray->set_icon(std::move(*image)); !set) return unexpected(std::move(set).error());
  if (auto set = tray->set_tooltip(unread_tooltip(count)); !set) return unexpected(std::move(set).error());
  return {};
}

}  // namespace velnor::shell
