#pragma once
// The MCP tool catalog: the 22 tools in their fixed order, each with its name, the description written
// for the agent that calls it, its arguments and its body. tools/list answers the catalog as one constant
// JSON array; tools/call finds a tool here by its exact name. The argument lists are the schema a client
// is shown; what a call accepts is decided by the tool's own reading of its arguments.

#include <cstdint>
#include <span>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "desktop/mcp/mcp_tools.h"
#include "json/value.h"
#include "platform/app/app.h"

namespace velnor::desktop {

/// The JSON Schema type of an argument.
enum class McpArgType : std::uint8_t { String, Integer, Boolean, Array };

struct McpToolArg {
  std::string_view name;
  McpArgType type = McpArgType::String;
  bool required = false;
  std::string_view description;  // empty: the schema has no "description"
};

using McpToolBody = boost::asio::awaitable<ToolOutcome> (*)(platform::App& app, const json::Value& args);

struct McpToolSpec {
  std::string_view name;
  std::string_view description;
  std::span<const McpToolArg> args;
  McpToolBody run = nullptr;
};

/// The sentence ending the description of every tool whose rows are messages, which carry "unverified".
inline constexpr std::string_view kMcpUnverifiedMeaning =
    " A row with \"unverified\": true came from a device with no attested owner: its sender is only the "
    "server's word for who wrote it.";

/// Every tool, in catalog order.
std::span<const McpToolSpec> mcp_tool_specs();

/// The tool named exactly `name`, or nullptr.
const McpToolSpec* find_mcp_tool(std::string_view name);

/// The catalog as tools/list answers it: an array of {"description", "inputSchema", "name"} objects;
/// built once, the same value for every request.
const json::Value& mcp_tool_list();

}  // namespace velnor::desktop
