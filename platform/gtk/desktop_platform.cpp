/*
 * Opens the display, then builds the desktop's services as members of one object. A display that
 * cannot be opened ends open() with its error before any member exists. Members are initialised in
 * the order the struct declares them, so lifecycle is there before single_instance, whose callback
 * posts to it, and is destroyed after it.
 */
#include "platform/gtk/desktop_platform.h"

#include <utility>

#include "platform/gtk/main_thread.h"

namespace velnor::platform::gtk {

PlatformResult<std::unique_ptr<DesktopLinuxPlatform>> DesktopLinuxPlatform::open(
    AppInfo info, std::vector<std::string> args, const std::filesystem::path& program,
    std::vector<std::string> schemes) {
  auto display = open_display();
  if (!display) return unexpected(std::move(display).error());
  return std::make_unique<DesktopLinuxPlatform>(std::move(info), std::move(args), program, std::move(schemes));
}

// info is moved from only by app, the last member declared; placed earlier, it would leave the
// others reading moved-from names.
DesktopLinuxPlatform::DesktopLinuxPlatform(AppInfo info, std::vector<std::string> args,
                                           const std::filesystem::path& program, std::vector<std::string> schemes)
    : lifecycle(args),
      windows(requested_automation(args, info.product_name, info.version)),
      notifier(info.product_name),
      autostart(info.identifier, info.product_name, program),
      folders(info.identifier),
      deep_links(info.identifier, info.product_name, program, std::move(schemes), args),
      single_instance(SocketSingleInstance::default_folder(info.identifier),
                      [this](std::function<void()> work) { lifecycle.post(std::move(work)); }),
      installer(program),
      app{std::move(info), windows,   windows,    tray,    notifier,        opener,    dialogs, clipboard,
          autostart,       folders,   deep_links, secrets, single_instance, lifecycle, installer, {}} {}

}  // namespace velnor::platform::gtk
