#include "shell/window/main_window.h"

#include <cstdio>

#include "platform/url_scheme.h"

namespace velnor::shell {

bool refuse_file_navigation(std::string_view url) {
  if (platform::url_scheme(url) != "file") return true;
  std::fprintf(stderr, "%.*s\n", static_cast<int>(kRefusedFileNavigationLine.size()), kRefusedFileNavigationLine.data());
  return false;
}

platform::WindowSpec main_window_spec() {
  platform::WindowSpec spec;
  spec.label = kMainWindowLabel;
  spec.title = kMainWindowTitle;
  spec.url = kMainWindowUrl;
  spec.width = kMainWindowWidth;
  spec.height = kMainWindowHeight;
  spec.visible = false;
  spec.guard = refuse_file_navigation;
  return spec;
}

platform::PlatformResult<std::shared_ptr<platform::Window>> create_main_window(platform::App& app) {
  return app.windows.create(main_window_spec());
}

void hide_main_on_close(platform::Window& window, platform::WindowEvent& event) {
  if (event.kind != platform::WindowEvent::Kind::CloseRequested || window.label() != kMainWindowLabel) return;
  event.prevent_close = true;
  (void)window.hide();
}

void focus_main_window(platform::App& app) {
  const auto window = app.windows.find(kMainWindowLabel);
  if (!window) return;
  (void)window->show();
  (void)window->unminimize();
  (void)window->set_focus();
}

}  // namespace velnor::shell
