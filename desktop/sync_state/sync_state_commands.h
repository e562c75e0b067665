#pragma once
// The sync-state commands: drafts, bookmarks, archived conversations, read cursors and receipts and push
// registration, which the server keeps for the user, and scheduled messages with the variables their
// templates are filled from. Each is one core command on the road of desktop/road/core_road.h; the
// commands pass the interface's values on unchanged (but an empty `replyTo` of schedule_message, which
// means no reply) and answer the core's records as they come.

#include <span>

#include "shell/ipc/command_table.h"

namespace velnor::desktop {

std::span<const shell::CommandRow> sync_state_command_rows();

}  // namespace velnor::desktop
