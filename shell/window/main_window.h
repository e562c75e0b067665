#pragma once
// The main window: its description, its navigation guard and close behaviour, and bringing it forward.
// The window is created hidden by the setup step, which decides whether to show it; closing it only hides
// it, so that the program keeps running in the tray until the tray's "quit".

#include <memory>
#include <string_view>

#include "platform/app/app.h"
#include "platform/platform_result.h"
#include "platform/window/windows.h"

namespace velnor::shell {

inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kMainWindowTitle = "Velnor";
inline constexpr std::string_view kMainWindowUrl = "index.html";
inline constexpr double kMainWindowWidth = 900;
inline constexpr double kMainWindowHeight = 600;

/// The main window's description: label "main", title "Velnor", 900 × 600, "index.html", hidden, guarded
/// by bundle_navigation_guard (navigation_guard.h) with `opener`.
platform::WindowSpec main_window_spec(platform::Opener& opener);

platform::PlatformResult<std::shared_ptr<platform::Window>> create_main_window(platform::App& app);

/// The application-wide window-event handler: a close request of the main window is prevented and the
/// window hidden (a failure to hide is dropped); other windows and events pass unchanged.
void hide_main_on_close(platform::Window& window, platform::WindowEvent& event);

/// Shows, unminimizes and focuses `window`, in that order; each step's failure is dropped and the next one
/// still tried. Callable from any thread.
void bring_to_front(platform::Window& window);

/// bring_to_front for the main window; nothing happens when there is no main window.
void focus_main_window(platform::App& app);

}  // namespace velnor::shell
