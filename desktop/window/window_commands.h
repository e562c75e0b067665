#pragma once
// The command of pop-out windows: open_popout, which shows a conversation or one view inside it in a
// window of its own, at most one window per view.

#include <span>

#include "shell/ipc/command_table.h"

namespace velnor::desktop {

std::span<const shell::CommandRow> window_command_rows();

}  // namespace velnor::desktop
