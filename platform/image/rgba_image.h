#pragma once
// An owned image of 8-bit RGBA pixels: rows from the top, pixels from the left, each pixel's bytes in the
// order red, green, blue, alpha, no gaps between rows (pixels.size() == width * height * 4).

#include <cstdint>
#include <vector>

namespace velnor::platform {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;

  friend bool operator==(const RgbaImage&, const RgbaImage&) = default;
};

}  // namespace velnor::platform
