#pragma once
// Windows and a tray without a display, for a machine that has no window layer: windows and tray icons
// are kept with their state (so the program's own logic of showing, hiding and focusing runs unchanged)
// but nothing is drawn and no page is loaded, so no page ever invokes a command. Thread-safe.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/tray/tray.h"
#include "platform/window/windows.h"

namespace velnor::platform {

class HeadlessWindows final : public Windows {
 public:
  PlatformResult<std::shared_ptr<Window>> create(WindowSpec spec) override;
  std::shared_ptr<Window> find(std::string_view label) override;
  void on_window_event(WindowEventHandler handler) override;
  void on_invoke(InvokeHandler handler) override;

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<Window>> windows_;
  WindowEventHandler events_;
  InvokeHandler invoke_;
};

class HeadlessTray final : public Tray {
 public:
  PlatformResult<std::shared_ptr<TrayIcon>> create(TraySpec spec) override;
  std::shared_ptr<TrayIcon> find(std::string_view id) override;

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<TrayIcon>> icons_;
};

}  // namespace velnor::platform
