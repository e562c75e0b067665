#pragma once
// The server endpoint commands: get_server_config, kc_url, http_url and set_server_config. The first three
// run on the main thread; set_server_config, on the blocking pool and one at a time with the profile
// commands that replace the core (ProfileServices::switching), writes server.json and replaces the running
// core with a new one on the same open profile database (the old core ends once its queue has lost its
// last sender). While the profile still opens it refuses with kProfileOpeningError.

#include <span>

#include "shell/ipc/command_table.h"

namespace velnor::desktop {

std::span<const shell::CommandRow> server_command_rows();

}  // namespace velnor::desktop
