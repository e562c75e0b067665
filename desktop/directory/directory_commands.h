#pragma once
// The directory commands: the conversation list with everyone's profiles in one call (sync_conversations,
// which also hands the assistant its conversation directory), and editing what others see of the user:
// the display name, the account-wide profile and the profile shown inside one workspace.

#include <span>

#include "shell/ipc/command_table.h"

namespace velnor::desktop {

std::span<const shell::CommandRow> directory_command_rows();

}  // namespace velnor::desktop
