#pragma once
// The conversation commands: opening direct, group and unsecured direct conversations, answering an
// unsecured one, asking how a user can be reached, and creating encrypted channels, adding their members,
// removing a device and setting a topic. Each is one core command on the road of
// desktop/road/core_road.h; finding, creating and every refusal belong to the core.

#include <span>

#include "shell/ipc/command_table.h"

namespace velnor::desktop {

std::span<const shell::CommandRow> conversation_command_rows();

}  // namespace velnor::desktop
