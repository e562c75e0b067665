#pragma once
// The workspace commands: the user's workspaces and the organisation's, creating a workspace, its settings,
// join rules and archiving, the workspaces the user may join, and a workspace's channels. Each is one core
// command on the road of desktop/road/core_road.h; the core and the server decide every change.

#include <span>

#include "shell/ipc/command_table.h"

namespace velnor::desktop {

std::span<const shell::CommandRow> workspace_command_rows();

}  // namespace velnor::desktop
