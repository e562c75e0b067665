#pragma once
// The plugin commands: workspace and channel plugin policies and the two scope queries, notes, polls,
// artifacts, plugin signals and huddle rings. Each is one core command on the road of
// desktop/road/core_road.h; the core parses, checks and sends every event, and the commands pass the
// interface's texts on unchanged.

#include <span>

#include "shell/ipc/command_table.h"

namespace velnor::desktop {

std::span<const shell::CommandRow> plugin_command_rows();

}  // namespace velnor::desktop
