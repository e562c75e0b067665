#pragma once
// PNG decoding into RGBA pixels, on libpng. Palette images and sample depths below 8 bits are expanded, a
// transparency chunk becomes an alpha channel and 16-bit samples are reduced to 8 bits; then grey g becomes
// (g, g, g, 255), grey with alpha (g, a) becomes (g, g, g, a), RGB becomes (r, g, b, 255) and RGBA is taken
// as it is. Only the first frame is read.
//
// The decoder spends at most kPngMemoryLimit bytes on one image: the pixels (width × height × 4) are checked
// against it before anything is allocated, and so are libpng's own chunk buffers. Failures carry libpng's
// description of the fault ("Not a PNG file", "Read Error", ...), or "unexpected indexed PNG after EXPAND".
// Thread-safe: every call has its own decoder.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/image/rgba_image.h"
#include "platform/platform_result.h"

namespace velnor::platform {

inline constexpr std::size_t kPngMemoryLimit = 64 * 1024 * 1024;  // 67,108,864 bytes

PlatformResult<RgbaImage> decode_png(std::span<const std::uint8_t> png);

}  // namespace velnor::platform
