#include "desktop/mcp/mcp_commands.h"

#include "desktop/mcp/mcp_state.h"

namespace velnor::desktop {
namespace {

using shell::CommandContext;

Result<McpStatus, std::string> mcp_status(CommandContext& ctx) {
  auto state = ctx.state<McpState>("state");
  if (!state) return unexpected(std::move(state).error());
  return mcp_status_snapshot(**state);
}

Result<McpStatus, std::string> mcp_regenerate_token(CommandContext& ctx) {
  auto state = ctx.state<McpState>("state");
  if (!state) return unexpected(std::move(state).error());
  return regenerate_mcp_token(**state);
}

constexpr shell::CommandRow kMcpRows[] = {
    shell::main_command<&mcp_status>("mcp_status"),
    shell::main_command<&mcp_regenerate_token>("mcp_regenerate_token"),
};

}  // namespace

std::span<const shell::CommandRow> mcp_command_rows() { return kMcpRows; }

}  // namespace velnor::desktop
