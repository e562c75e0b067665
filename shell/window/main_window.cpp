/*
 * Describes and creates the hidden main window, turns its close requests into hiding, and brings
 * it or another window to the front through one shared sequence of calls.
 */
#include "shell/window/main_window.h"

#include "shell/window/navigation_guard.h"

namespace velnor::shell {

platform::WindowSpec main_window_spec(platform::Opener& opener) {
  platform::WindowSpec spec;
  spec.label = kMainWindowLabel;
  spec.title = kMainWindowTitle;
  spec.url = kMainWindowUrl;
  spec.width = kMainWindowWidth;
  spec.height = kMainWindowHeight;
  spec.visible = false;
  spec.guard = bundle_navigation_guard(opener);
  return spec;
}

platform::PlatformResult<std::shared_ptr<platform::Window>> create_main_window(platform::App& app) {
  return app.windows.create(main_window_spec(app.opener));
}

void hide_main_on_close(platform::Window& window, platform::WindowEvent& event) {
  if (event.kind != platform::WindowEvent::Kind::CloseRequested || window.label() != kMainWindowLabel) return;
  // Set before hiding, so the window survives the request even when hide fails. The label check
  // above matters because the handler also receives the events of pop-out windows, which must
  // really close.
  event.prevent_close = true;
  (void)window.hide();
}

void bring_to_front(platform::Window& window) {
  (void)window.show();
  (void)window.unminimize();
  (void)window.set_focus();
}

void focus_main_window(platform::App& app) {
  if (const auto window = app.windows.find(kMainWindowLabel)) bring_to_front(*window);
}

}  // namespace velnor::shell
