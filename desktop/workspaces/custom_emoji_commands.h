#pragma once
// The custom emoji commands: a workspace's emoji listed, one stored under a name, one deleted by name.
// The emoji live on the server, which decides who may change them; each command is one core command on
// the road of desktop/road/core_road.h and keeps nothing.

#include <span>

#include "shell/ipc/command_table.h"

namespace velnor::desktop {

std::span<const shell::CommandRow> custom_emoji_command_rows();

}  // namespace velnor::desktop
