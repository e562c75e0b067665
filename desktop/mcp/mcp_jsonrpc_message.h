#pragma once
// One JSON-RPC 2.0 message as the MCP endpoint reads it from a request body, before anything is run, and
// the envelopes of its replies. Pure: nothing here reaches a core.
//
// The id is kept as the text the client wrote and written back as it stands, so that an id that no
// number type holds exactly (18446744073709551616, 1.000000000000000001, 1e400) comes back unchanged. A
// number beyond a double's range inside the params reads as null, which the tools' arguments
// refuse as they refuse any value of the wrong kind.

#include <cstdint>
#include <string>
#include <string_view>

#include "json/value.h"

namespace velnor::desktop {

struct JsonRpcMessage {
  enum class Kind : std::uint8_t {
    Invalid,       // not one JSON value (or nested deeper than 128): the parse error
    Batch,         // an array, empty or not
    Notification,  // no "id", or no object at all: nothing is run, nothing answered
    Response,      // an "id" with "result" or "error" and no "method": a client's answer, nothing is run
    Request,       // an "id" and anything else: answered
  };
  Kind kind = Kind::Invalid;
  std::string id;      // Request: the id's JSON text as written (a repeated "id": the last)
  std::string method;  // the empty text when absent or no string
  json::Value params;  // null when absent or no object; objects in key order, a repeated key its last value
};

/// Reads `body` as one JSON-RPC message, in one pass.
JsonRpcMessage read_jsonrpc_message(std::string_view body);

/// A tools/call's tool name (params.name when a string, else empty) and arguments (params.arguments
/// whatever its type when present, else an empty object).
struct McpToolCall {
  std::string name;
  json::Value arguments;
};
McpToolCall read_tool_call(const json::Value& params);

/// The JSON text of the id of a reply that answers no readable request.
inline constexpr std::string_view kNullId = "null";

/// {"id": id, "jsonrpc": "2.0", "result": result}, compact, keys in byte order; `id` is JSON text.
std::string jsonrpc_result(std::string_view id, const json::Value& result);
/// {"error": {"code": code, "message": message}, "id": id, "jsonrpc": "2.0"}; `id` is JSON text.
std::string jsonrpc_error(std::string_view id, std::int64_t code, std::string_view message);

}  // namespace velnor::desktop
