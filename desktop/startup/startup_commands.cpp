#include "desktop/startup/startup_commands.h"

#include "desktop/startup/device_name.h"
#include "desktop/startup/startup_settings.h"

namespace velnor::desktop {

struct SetStartupSettingsArgs {
  bool enabled = false;
  StartupMode mode = StartupMode::Tray;
};

}  // namespace velnor::desktop

template <>
struct velnor::json::Record<velnor::desktop::SetStartupSettingsArgs> {
  using T = velnor::desktop::SetStartupSettingsArgs;
  static constexpr std::string_view expecting = "set_startup_settings arguments";
  static constexpr Field<T> fields[] = {required<&T::enabled>("enabled"), required<&T::mode>("mode")};
};

namespace velnor::desktop {
namespace {

using shell::CommandContext;

Result<StartupSettings, std::string> startup_settings(CommandContext& ctx) { return read_startup_settings(ctx.app); }

Result<StartupSettings, std::string> set_startup_settings(CommandContext& ctx, SetStartupSettingsArgs args) {
  return change_startup_settings(ctx.app, args.enabled, args.mode);
}

Result<std::string, std::string> device_name(CommandContext&) {
  return default_device_name(DeviceNameSources::system());
}

Result<std::string, std::string> media_diagnostics(CommandContext&) { return shell_version_text(); }

constexpr shell::CommandRow kRows[] = {
    shell::main_command<&startup_settings>("startup_settings"),
    shell::main_command<&set_startup_settings>("set_startup_settings"),
    shell::main_command<&device_name>("default_device_name"),
    shell::main_command<&media_diagnostics>("media_diagnostics"),
};

}  // namespace

std::span<const shell::CommandRow> startup_command_rows() { return kRows; }

}  // namespace velnor::desktop
