#pragma once
// The message commands: sending text, replies, actions, attachments, link previews, meetings and
// forwarded copies, reading a conversation's stored history, and editing, reacting to and deleting
// earlier messages. Each is one core command on the road of desktop/road/core_road.h; the shell checks,
// trims and keeps nothing.

#include <span>

#include "shell/ipc/command_table.h"

namespace velnor::desktop {

std::span<const shell::CommandRow> messaging_command_rows();

}  // namespace velnor::desktop
