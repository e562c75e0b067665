#pragma once
// Ending the user's part in a conversation (leaving it on all of the user's devices, or deleting it) and
// reporting a message to the server. Each is one core command on the road of desktop/road/core_road.h:
// the core refuses what may not be left, forgets what was left or deleted, and checks a report against
// the message this device stored.

#include <span>

#include "shell/ipc/command_table.h"

namespace velnor::desktop {

std::span<const shell::CommandRow> leave_and_report_command_rows();

}  // namespace velnor::desktop
