#pragma once
// The server endpoint commands: get_server_config, kc_url, http_url and set_server_config. All four run
// on the main thread; set_server_config writes server.json and replaces the running core with a new one
// on the same open profile database (the old core ends once its queue has lost its last sender).

#include <span>

#include "shell/ipc/command_table.h"

namespace velnor::desktop {

std::span<const shell::CommandRow> server_command_rows();

}  // namespace velnor::desktop
