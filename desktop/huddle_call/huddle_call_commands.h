#pragma once
// The huddle call commands: the interface's hooks for calls held in a conversation. This desktop handles
// no calls itself: huddle_call_available answers false, the reporting commands read their arguments and
// answer null, and huddle_call_pending takes the call that waits in the process's slot, which nothing in
// this program fills.

#include <optional>
#include <span>
#include <string>

#include "base/locked.h"
#include "shell/ipc/command_table.h"

namespace velnor::desktop {

/// The process's one slot for an incoming call that waits to be taken: its conversation id, or none. It
/// starts empty; huddle_call_pending empties it as it reads it.
Locked<std::optional<std::string>>& pending_incoming_call();

std::span<const shell::CommandRow> huddle_call_command_rows();

}  // namespace velnor::desktop
