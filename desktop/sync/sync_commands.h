#pragma once
// The settings-synchronisation commands on the main thread: sync_status, sync_set_enabled and
// plugin_native_invoke (whose one native plugin is "sync").

#include <span>

#include "shell/ipc/command_table.h"

namespace velnor::desktop {

std::span<const shell::CommandRow> sync_command_rows();

}  // namespace velnor::desktop
