#pragma once
// The open-channel commands: lifecycle and hand-over, the public view, history, context and search, moderation,
// rerouting, threads and focus, pins, decorations and disappearing-message timers. Each sends one core
// command on the core-command road and answers its reply; the server decides every right.

#include <span>

#include "shell/ipc/command_table.h"

namespace velnor::desktop {

std::span<const shell::CommandRow> open_channel_command_rows();

}  // namespace velnor::desktop
