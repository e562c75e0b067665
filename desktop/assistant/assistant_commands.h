#pragma once
// The assistant's commands, all tasks on the command runtime: assistant_state, assistant_clear_log,
// assistant_clear_chat, assistant_send, assistant_probe, assistant_test, assistant_start, assistant_stop,
// assistant_chat and assistant_set_config. The search for the agent and its self-test run on the blocking
// pool.

#include <span>

#include "shell/ipc/command_table.h"

namespace velnor::desktop {

std::span<const shell::CommandRow> assistant_command_rows();

}  // namespace velnor::desktop
