#pragma once
// The program's 32 × 32 icon as the tray shows it, optionally with the red unread dot in its lower right
// corner: an opaque disc of radius r = 0.22 × width centred at (width − r − 1, height − r − 1), and around
// it a ring 1.5 pixels wide whose pixels are made transparent. Computed in single precision, pixel by
// pixel. Fails only when the embedded PNG cannot be decoded, with the decoder's text.

#include <cstdint>
#include <span>
#include <string>

#include "base/result.h"
#include "platform/image/rgba_image.h"

namespace velnor::shell {

/// The embedded PNG file of the icon.
std::span<const std::uint8_t> tray_icon_png() noexcept;

Result<platform::RgbaImage, std::string> tray_icon_image(bool badge);

}  // namespace velnor::shell
