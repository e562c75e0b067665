#pragma once
// The start-up and device commands, all on the main thread: startup_settings and set_startup_settings
// (the autostart entry and startup.json's mode), default_device_name, media_diagnostics and
// media_probe_result (the interface's media probe report, written to standard error).

#include <span>
#include <string_view>

#include "shell/ipc/command_table.h"

namespace velnor::desktop {

/// The start of the line that carries the interface's media probe report.
inline constexpr std::string_view kMediaProbeLine = "velnor: media probe: ";

std::span<const shell::CommandRow> startup_command_rows();

}  // namespace velnor::desktop
