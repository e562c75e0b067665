#pragma once
// The start-up and device commands, all on the main thread: startup_settings and set_startup_settings
// (the autostart entry and startup.json's mode), default_device_name and media_diagnostics.

#include <span>

#include "shell/ipc/command_table.h"

namespace velnor::desktop {

std::span<const shell::CommandRow> startup_command_rows();

}  // namespace velnor::desktop
