#pragma once
// The presence commands: the user's own presence report and settings, the online users of a
// conversation, the presence of given users, and typing notices. Each is one core command on the road of
// desktop/road/core_road.h; the server owns every presence record, the shell keeps none.

#include <span>

#include "shell/ipc/command_table.h"

namespace velnor::desktop {

std::span<const shell::CommandRow> presence_command_rows();

}  // namespace velnor::desktop
