#pragma once
// The Model Context Protocol over JSON-RPC 2.0: one message per request body (read by
// mcp_jsonrpc_message.h), the methods initialize, ping, tools/list and tools/call, and every tool outcome
// turned into an MCP tool result. Stateless: nothing is remembered per client, not even the protocol
// version agreed on.

#include <cstdint>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "desktop/mcp/mcp_jsonrpc_message.h"
#include "json/value.h"
#include "platform/app/app.h"

namespace velnor::desktop {

// The server as initialize announces it.
inline constexpr std::string_view kMcpServerName = "velnor-desktop";
inline constexpr std::string_view kMcpServerTitle = "Velnor (desktop)";
inline constexpr std::string_view kMcpServerVersion = "1.0.0-m1.0";
/// The protocol versions answered as asked for; any other request gets the first.
inline constexpr std::string_view kMcpProtocolVersions[] = {"2025-06-18", "2025-03-26", "2024-11-05"};

/// What the HTTP endpoint writes back for one body.
struct JsonRpcAnswer {
  enum class Kind : std::uint8_t {
    ParseError,  // 400, the reply below
    Reply,       // 200, the reply below
    NoReply,     // a notification or a client's response: 202 with an empty body
  };
  Kind kind = Kind::NoReply;
  std::string reply;  // JSON text
};

/// The value pretty-printed: two blanks of indent, keys sorted, no line break at the end.
std::string pretty_json_text(const json::Value& value);

/// Reads `body` as one JSON-RPC message and answers it; a tool call is awaited within.
boost::asio::awaitable<JsonRpcAnswer> dispatch_jsonrpc(platform::App& app, std::string_view body);

}  // namespace velnor::desktop
