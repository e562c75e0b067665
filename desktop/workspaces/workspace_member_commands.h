#pragma once
// The commands over a workspace's people: its members and their roles, adding and removing members, its
// member directory and hiding an entry in it, and the user search. Each is one core command on the road
// of desktop/road/core_road.h; who may do what is the server's to decide.

#include <span>

#include "shell/ipc/command_table.h"

namespace velnor::desktop {

std::span<const shell::CommandRow> workspace_member_command_rows();

}  // namespace velnor::desktop
