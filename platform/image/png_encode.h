#pragma once
// PNG encoding of RGBA pixels, on libpng: the signature, IHDR (bit depth 8, colour type 6 RGBA, no
// interlace), the pixels in IDAT and IEND; no other chunk. libpng's defaults choose the deflate level and
// the row filters. No size limit of its own: any image whose pixels fit in memory is written.
// Thread-safe: every call has its own encoder.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/image/rgba_image.h"
#include "platform/platform_result.h"

namespace velnor::platform {

inline constexpr std::string_view kPngEmptyImageText = "the image has no pixels: its width or height is 0";
inline constexpr std::string_view kPngPixelsMismatchText = "the image's pixels do not match its width and height";

/// The PNG file of `image`. Fails with kPngEmptyImageText, kPngPixelsMismatchText (has_rgba_pixels does
/// not hold; nothing is read), or libpng's description of the fault.
PlatformResult<std::vector<std::uint8_t>> encode_png(const RgbaImage& image);

}  // namespace velnor::platform
