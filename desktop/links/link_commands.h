#pragma once
// The commands that build links of the program's own scheme: permalink_for, channel_permalink_for and
// invite_permalink_for.

#include <span>

#include "shell/ipc/command_table.h"

namespace velnor::desktop {

std::span<const shell::CommandRow> link_command_rows();

}  // namespace velnor::desktop
