#pragma once
// The tray on libayatana-appindicator: each icon is a StatusNotifierItem with its menu, its tooltip as the
// item's title. The item protocol has no pointer events for the application: the desktop opens the menu on
// a click, so on_icon is never called and menu_on_left_click cannot be turned off. Images are handed to
// the desktop as PNG files in a folder of this process (mode 0700, under the runtime directory), each
// change under a new name, since desktops keep icons by name; the folder goes with the tray.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/tray/tray.h"

namespace velnor::platform::gtk {

class AppindicatorIcon;

class AppindicatorTray final : public Tray {
 public:
  AppindicatorTray() = default;
  ~AppindicatorTray() override;
  AppindicatorTray(const AppindicatorTray&) = delete;
  AppindicatorTray& operator=(const AppindicatorTray&) = delete;

  PlatformResult<std::shared_ptr<TrayIcon>> create(TraySpec spec) override;
  std::shared_ptr<TrayIcon> find(std::string_view id) override;

  /// The folder of the icon images ("" until the first icon).
  std::filesystem::path icon_folder();

 private:
  PlatformResult<std::filesystem::path> ensure_folder();

  std::mutex mutex_;
  std::filesystem::path folder_;
  std::vector<std::shared_ptr<AppindicatorIcon>> icons_;
};

}  // namespace velnor::platform::gtk
