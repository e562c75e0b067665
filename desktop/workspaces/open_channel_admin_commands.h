#pragma once
// The open-channel administration commands: who belongs to an open channel (adding, removing, blocking,
// unblocking and listing the blocked, leaving) and how it is set up (its name, admission, auto-join,
// archiving, and its move into a workspace). Each is one core command on the road of
// desktop/road/core_road.h; the core and the server decide every change.

#include <span>

#include "shell/ipc/command_table.h"

namespace velnor::desktop {

std::span<const shell::CommandRow> open_channel_admin_command_rows();

}  // namespace velnor::desktop
