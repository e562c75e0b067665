#pragma once
// The unread count as the operating system shows it: the 32 × 32 taskbar overlay (a red disc of radius
// 15.5 with the count in white 3 × 5 glyphs: one digit at scale 4 for 1 to 9, "9+" at scale 3 above),
// and the tray icon with its unread dot and tooltip.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/app/app.h"
#include "platform/image/rgba_image.h"

namespace velnor::shell {

inline constexpr std::uint32_t kBadgeSize = 32;

/// The overlay image for `count` (1 and more); 4096 bytes, transparent outside the disc.
platform::RgbaImage unread_badge_image(std::uint32_t count);

/// "Velnor" for 0, else "Velnor — <count> unread".
std::string unread_tooltip(std::uint32_t count);

/// Sets the main window's overlay (none for 0; its failure is ignored), then the tray icon's image (with the
/// dot unless 0) and tooltip. A missing window or tray icon is passed over; a failing tray step ends here
/// with its text.
Result<void, std::string> set_unread_badge(platform::App& app, std::uint32_t count);

}  // namespace velnor::shell
