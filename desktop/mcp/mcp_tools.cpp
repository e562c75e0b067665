/*
 * Finds the tool by name and awaits its body, owning the arguments so that the body's reference
 * holds across the wait.
 */
#include "desktop/mcp/mcp_tools.h"

#include <utility>

#include "desktop/mcp/mcp_catalog.h"

namespace velnor::desktop {

boost::asio::awaitable<ToolOutcome> call_mcp_tool(platform::App& app, std::string name, json::Value arguments) {
  const McpToolSpec* tool = find_mcp_tool(name);
  if (tool == nullptr) co_return ToolOutcome::unknown();
  ToolOutcome outcome = co_await tool->run(app, arguments);
  co_return outcome;
}

}  // namespace velnor::desktop
