#pragma once
// An owned image of 8-bit RGBA pixels: rows from the top, pixels from the left, each pixel's bytes in the
// order red, green, blue, alpha, no gaps between rows (pixels.size() == width * height * 4).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace velnor::platform {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;

  friend bool operator==(const RgbaImage&, const RgbaImage&) = default;
};

/// width × height × 4, or none when that does not fit in a size_t.
constexpr std::optional<std::size_t> rgba_byte_count(std::uint64_t width, std::uint64_t height) noexcept {
  std::size_t bytes = 0;
  if (__builtin_mul_overflow(width, height, &bytes) || __builtin_mul_overflow(bytes, std::size_t{4}, &bytes))
    return std::nullopt;
  return bytes;
}

/// Whether the image holds exactly the pixels its width and height call for. An image handed over by
/// another program is checked with this before anything reads its pixels.
constexpr bool has_rgba_pixels(const RgbaImage& image) noexcept {
  const auto bytes = rgba_byte_count(image.width, image.height);
  return bytes && *bytes == image.pixels.size();
}

}  // namespace velnor::platform
