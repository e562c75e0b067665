#pragma once
// start_events: the interface asks for live events. Runs on the main thread and answers null; the first
// call starts the event forwarder (and the assistant's start at launch), later ones change nothing while
// it runs.

#include <span>

#include "shell/ipc/command_table.h"

namespace velnor::desktop {

std::span<const shell::CommandRow> event_command_rows();

}  // namespace velnor::desktop
