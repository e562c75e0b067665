/*
 * Describes the tray icon, creates it through the app and routes its events. The two callbacks
 * given to the tray forward to the handlers below, which act on the main window or on the
 * program's lifecycle.
 */
#include "shell/window/tray_menu.h"

#include "shell/window/main_window.h"
#include "shell/window/tray_icon.h"
#include "platform/lifecycle/lifecycle.h"

namespace velnor::shell {

platform::PlatformResult<void> build_tray(platform::App& app) {
  platform::TraySpec spec;
  spec.id = kTrayId;
  spec.menu = {{std::string(kTrayOpenItem), std::string(kTrayOpenText), true},
               {std::string(kTrayQuitItem), std::string(kTrayQuitText), true}};
  auto image = tray_icon_image(false);
  // The image is made before the tray is asked for anything, so a decoding failure leaves no icon
  // behind.
  if (!image) return unexpected(std::move(image).error());
  spec.icon = std::move(*image);
  spec.tooltip = kTrayTooltip;
  spec.menu_on_left_click = false;
  // Both callbacks hold the app by reference, so it must outlive the tray icon.
  spec.on_menu = [&app](const platform::TrayMenuEvent& event) { handle_tray_menu_event(app, event); };
  spec.on_icon = [&app](platform::TrayIcon&, const platform::TrayIconEvent& event) {
    handle_tray_icon_event(app, event);
  };
  auto icon = app.tray.create(std::move(spec));
  if (!icon) return unexpected(std::move(icon).error());
  return {};
}

void handle_tray_icon_event(platform::App& app, const platform::TrayIconEvent& event) {
  using E = platform::TrayIconEvent;
  if (event.kind == E::Kind::Click && event.button == E::Button::Left && event.state == E::ButtonState::Up)
    focus_main_window(app);
}

void handle_tray_menu_event(platform::App& app, const platform::TrayMenuEvent& event) {
  if (event.id == kTrayOpenItem) {
    focus_main_window(app);
  } else if (event.id == kTrayQuitItem) {
    // The immediate exit runs only when the request returns false.
    if (!app.lifecycle.request_exit(0)) app.lifecycle.exit_now(0);
  }
}

}  // namespace velnor::shell
