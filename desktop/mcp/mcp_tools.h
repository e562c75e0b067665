#pragma once
// The MCP tools: the dispatcher that runs one tools/call, and what a tool hands back. Each tool reads its
// arguments, takes the core sender (core_handle_for_mcp), sends its core commands one after the other
// through the request helpers and answers; every failure is an Error outcome carrying its text, so a
// failing tool is still a successful JSON-RPC reply. The tools keep nothing between calls; the acting
// ones record the messages they send in McpState's sent ids.
//
// Threading: a call runs in the task of the HTTP request that carries it, on the command runtime's task
// pool; calls of several connections run at the same time and meet only in the core's command queue.

#include <string>
#include <string_view>
#include <variant>

#include <boost/asio/awaitable.hpp>

#include "json/value.h"
#include "platform/app/app.h"

namespace velnor::desktop {

/// What one tool call hands back.
struct ToolOutcome {
  struct Json {
    json::Value value;  // the tool's data, shown to the client as pretty-printed text
  };
  struct Content {
    json::Value blocks;  // an array of MCP content blocks, sent as they are (an image block)
  };
  struct Error {
    std::string text;  // the tool ran and failed, or refused its arguments
  };
  struct UnknownTool {};

  std::variant<Json, Content, Error, UnknownTool> value;

  static ToolOutcome json(json::Value v) { return {Json{std::move(v)}}; }
  static ToolOutcome content(json::Value blocks) { return {Content{std::move(blocks)}}; }
  static ToolOutcome error(std::string text) { return {Error{std::move(text)}}; }
  static ToolOutcome unknown() { return {UnknownTool{}}; }
};

/// Runs the tool `name` (compared with the 22 names exactly) on `arguments`, which are normally an
/// object; any other value leaves every argument absent. No tool of that name: UnknownTool, without a
/// look at the arguments.
boost::asio::awaitable<ToolOutcome> call_mcp_tool(platform::App& app, std::string name, json::Value arguments);

}  // namespace velnor::desktop
