/*
 * Decodes the embedded icon and, for a badge, paints the dot straight into the decoded pixels;
 * nothing is kept between calls.
 */
#include "shell/window/tray_icon.h"

#include <cmath>

#include "platform/image/png_decode.h"

namespace velnor::embedded {
extern const std::uint8_t kTrayIconPng[];
extern const std::size_t kTrayIconPngSize;
}  // namespace velnor::embedded

namespace velnor::shell {

std::span<const std::uint8_t> tray_icon_png() noexcept {
  return {embedded::kTrayIconPng, embedded::kTrayIconPngSize};
}

Result<platform::RgbaImage, std::string> tray_icon_image(bool badge) {
  auto image = platform::decode_png(tray_icon_png());
  // A decoding error goes back as it is, and so does an image without pixels.
  if (!image || !badge || image->width == 0 || image->height == 0) return image;
  // At width 32, r is 7.04 and the centre 23.96, so the disc reaches to about coordinate 31, the
  // last column and row.
  const float r = 0.22f * static_cast<float>(image->width);
  const float cx = static_cast<float>(image->width) - r - 1.0f;
  const float cy = static_cast<float>(image->height) - r - 1.0f;
  for (std::uint32_t y = 0; y < image->height; ++y) {
    for (std::uint32_t x = 0; x < image->width; ++x) {
      const float dx = static_cast<float>(x) - cx;
      const float dy = static_cast<float>(y) - cy;
      const float d = std::sqrt(dx * dx + dy * dy);
      std::uint8_t* px = image->pixels.data() + (std::size_t{y} * image->width + x) * 4;
      if (d <= r) {
        px[0] = 224;
        px[1] = 46;
        px[2] = 46;
        px[3] = 255;
      } else if (d <= r + 1.5f) {
        // Alpha alone changes; the colour bytes stay.
        px[3] = 0;
      }
    }
  }
  return image;
}

}  // namespace velnor::shell
