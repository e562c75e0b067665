#pragma once
// start_events: the interface asks for live events. Runs on the main thread and answers null; the first
// call starts the event forwarder (and the assistant's start at launch), later ones change nothing while
// it runs. poll, metrics and rekey_progress: one core command each on the road of desktop/road/core_road.h:
// the next core event (unfiltered, the sync plugin's signals included, nothing handed to the assistant),
// the core's message counters, and a conversation's last re-keying progress.

#include <span>

#include "shell/ipc/command_table.h"

namespace velnor::desktop {

std::span<const shell::CommandRow> event_command_rows();

}  // namespace velnor::desktop
