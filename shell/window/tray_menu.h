#pragma once
// The tray icon "main" with its tooltip and its two menu items, and the tray's handlers: a left click
// (on release) and the item "open" bring the main window forward; "quit" ends the program with exit code
// 0. The menu opens only on the desktop's menu gesture, never on a left click.

#include <string_view>

#include "platform/app/app.h"
#include "platform/platform_result.h"
#include "platform/tray/tray.h"

namespace velnor::shell {

inline constexpr std::string_view kTrayId = "main";
inline constexpr std::string_view kTrayTooltip = "Velnor";
inline constexpr std::string_view kTrayOpenItem = "open";
inline constexpr std::string_view kTrayOpenText = "Open Velnor";
inline constexpr std::string_view kTrayQuitItem = "quit";
inline constexpr std::string_view kTrayQuitText = "Quit Velnor";

/// Builds the tray icon with the plain icon image; fails with the image's or the tray's error text.
platform::PlatformResult<void> build_tray(platform::App& app);

void handle_tray_icon_event(platform::App& app, const platform::TrayIconEvent& event);
void handle_tray_menu_event(platform::App& app, const platform::TrayMenuEvent& event);

}  // namespace velnor::shell
