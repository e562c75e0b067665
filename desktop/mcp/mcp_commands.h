#pragma once
// The MCP settings commands: mcp_status and mcp_regenerate_token on the main thread, mcp_configure on the
// blocking pool.

#include <span>

#include "shell/ipc/command_table.h"

namespace velnor::desktop {

std::span<const shell::CommandRow> mcp_command_rows();

}  // namespace velnor::desktop
