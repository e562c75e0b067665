/*
 * Binds the start-up commands to their handlers. Each handler is a thin adapter: it takes what it
 * needs from the context or the decoded arguments, calls the function that does the work and
 * passes on its result or error text. The table at the end pairs the handlers with the names they
 * are called by, and callers get a view of that table.
 */
#include "desktop/startup/startup_commands.h"

#include "base/text.h"
#include "native/actor/actor_text.h"
#include "desktop/startup/device_name.h"
#include "desktop/startup/startup_settings.h"
#include "platform/app/app.h"
#include "platform/window/windows.h"

namespace velnor::desktop {

struct SetStartupSettingsArgs {
  bool enabled = false;
  StartupMode mode = StartupMode::Tray;
};

struct MediaProbeArgs {
  std::string msg;
};

}  // namespace velnor::desktop

// Specialized ahead of the command table, since a specialization must be declared before its first
// use. Both fields are listed as required, so the struct's defaults are not meant to stand in for
// a missing one.
template <>
struct velnor::json::Record<velnor::desktop::SetStartupSettingsArgs> {
  using T = velnor::desktop::SetStartupSettingsArgs;
  static constexpr std::string_view expecting = "set_startup_settings arguments";
  static constexpr Field<T> fields[] = {required<&T::enabled>("enabled"), required<&T::mode>("mode")};
};

template <>
struct velnor::json::Record<velnor::desktop::MediaProbeArgs> {
  using T = velnor::desktop::MediaProbeArgs;
  static constexpr std::string_view expecting = "media_probe_result arguments";
  static constexpr Field<T> fields[] = {required<&T::msg>("msg")};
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

// The window layer this run uses: a run with a display names WebKitGTK, one without the headless layer.
Result<std::string, std::string> media_diagnostics(CommandContext& ctx) {
  return shell_version_text(ctx.app.windows.layer_name());
}

// The interface's report goes into one diagnostic line: its control characters are escaped, so that it
// cannot end the line and forge others.
Result<void, std::string> media_probe_result(CommandContext&, MediaProbeArgs a) {
  actor::write_stderr_line(std::string(kMediaProbeLine) + escape_control_chars(a.msg));
  return {};
}

// The string is the command's public name and need not match the function: device_name() answers
// to "default_device_name".
constexpr shell::CommandRow kStartupRows[] = {
    shell::main_command<&startup_settings>("startup_settings"),
    shell::main_command<&set_startup_settings>("set_startup_settings"),
    shell::main_command<&device_name>("default_device_name"),
    shell::main_command<&media_diagnostics>("media_diagnostics"),
    shell::main_command<&media_probe_result>("media_probe_result"),
};

}  // namespace

// The span stays valid for the whole run, since the table has static storage.
std::span<const shell::CommandRow> startup_command_rows() { return kStartupRows; }

}  // namespace velnor::desktop
