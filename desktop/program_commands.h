#pragma once
// The program's command table: the rows of every area, gathered once at start.

#include <span>

#include "shell/ipc/command_table.h"

namespace velnor::desktop {

using shell::CommandRow;

/// Every area's rows, one span per area.
std::span<const std::span<const CommandRow>> program_command_areas();

}  // namespace velnor::desktop
