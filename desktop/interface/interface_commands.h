#pragma once
// The commands with which the interface tells the shell it has loaded (ui_ready), learns about the
// desktop it runs on (app_version, desktop_info, version: the server protocol spoken) and reflects itself in the operating system
// (set_unread_badge, set_system_bars). All run on the main thread.

#include <span>
#include <string>
#include <vector>

#include "json/record.h"
#include "shell/ipc/command_table.h"

namespace velnor::desktop {

/// The window controls the interface draws: a constant of the platform.
struct DesktopInfo {
  std::string platform;
  std::vector<std::string> controls_left;
  std::vector<std::string> controls_right;
  std::string double_click_action;
  friend bool operator==(const DesktopInfo&, const DesktopInfo&) = default;
};

DesktopInfo window_controls_info();

std::span<const shell::CommandRow> interface_command_rows();

}  // namespace velnor::desktop

template <>
struct velnor::json::Record<velnor::desktop::DesktopInfo> {
  using T = velnor::desktop::DesktopInfo;
  static constexpr std::string_view expecting = "struct DesktopInfo";
  static constexpr Field<T> fields[] = {
      field<&T::platform>("platform"),
      field<&T::controls_left>("controlsLeft"),
      field<&T::controls_right>("controlsRight"),
      field<&T::double_click_action>("doubleClickAction"),
  };
};
