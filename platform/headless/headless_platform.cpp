#include "platform/headless/headless_platform.h"

#include <utility>

namespace velnor::platform {

HeadlessLinuxPlatform::HeadlessLinuxPlatform(AppInfo info, std::vector<std::string> args,
                                             const std::filesystem::path& program, std::vector<std::string> schemes)
    : autostart(info.identifier, info.product_name, program),
      folders(info.identifier),
      deep_links(info.identifier, info.product_name, program, std::move(schemes), args),
      lifecycle(std::move(args)),
      single_instance(SocketSingleInstance::default_folder(info.identifier),
                      [this](std::function<void()> work) { lifecycle.post(std::move(work)); }),
      installer(program),
      app{std::move(info), windows,   events,     tray,    notifier,        opener,    dialogs, clipboard,
          autostart,       folders,   deep_links, secrets, single_instance, lifecycle, installer, {}} {}

}  // namespace velnor::platform
