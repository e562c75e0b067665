/*
 * Builds the fakes and binds the application handle to them.
 */
#include "platform/fake/fake_platform.h"

namespace velnor::platform {

AppInfo test_app_info() { return AppInfo{"Velnor", "1.0.56", "chat.velnor.desktop"}; }

// The handle's references are matched by position, so this list must keep the field order of App.
FakePlatform::FakePlatform(const std::filesystem::path& root, AppInfo info)
    : folders(root),
      app{std::move(info), windows,   events,     tray,    notifier,        opener,   dialogs, clipboard,
          autostart,       folders,   deep_links, secrets, single_instance, lifecycle, installer, {}} {}

}  // namespace velnor::platform
