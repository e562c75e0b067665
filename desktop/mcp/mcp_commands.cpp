/*
 * Joins the shell's command table to the MCP server's state. A handler looks up McpState, hands
 * back the lookup's error when that fails, and otherwise passes the state to the function that
 * does the work. mcp_configure also takes arguments, whose JSON keys the Record table ties to the
 * fields of McpConfigureArgs.
 */
#include "desktop/mcp/mcp_commands.h"

#include "desktop/mcp/mcp_state.h"

namespace velnor::desktop {

// The arguments record (not in an anonymous namespace: its json::Record table names it).
struct McpConfigureArgs {
  bool enabled = false;
  std::uint16_t port = 0;
};

}  // namespace velnor::desktop

// Has to be declared before anything instantiates Record for this type, so it stands ahead of the
// command rows.
template <>
struct velnor::json::Record<velnor::desktop::McpConfigureArgs> {
  using T = velnor::desktop::McpConfigureArgs;
  static constexpr std::string_view expecting = "mcp_configure arguments";
  // Both keys are required, so the defaults in McpConfigureArgs do not stand in for an absent one.
  static constexpr json::Field<T> fields[] = {json::required<&T::enabled>("enabled"), json::required<&T::port>("port")};
};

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

// On the blocking pool: it writes mcp.json and binds the listener.
Result<McpStatus, std::string> mcp_configure(CommandContext& ctx, McpConfigureArgs args) {
  auto state = ctx.state<McpState>("state");
  if (!state) return unexpected(std::move(state).error());
  return configure_mcp_server(ctx.app, **state, args.enabled, args.port);
}

constexpr shell::CommandRow kMcpRows[] = {
    shell::main_command<&mcp_status>("mcp_status"),
    shell::main_command<&mcp_regenerate_token>("mcp_regenerate_token"),
    shell::blocking_command<&mcp_configure>("mcp_configure"),
};

}  // namespace

std::span<const shell::CommandRow> mcp_command_rows() { return kMcpRows; }

}  // namespace velnor::desktop
