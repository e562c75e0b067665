#pragma once
// The MCP server's listener: a TCP socket on 127.0.0.1 at the configured port, its accept loop and one
// task per connection, all services of the command runtime (shell/ipc/command_runtime.h), so that the
// program's end stops them. There is at most one listener; McpState records it. Sockets are opened
// close-on-exec, so child processes never inherit them.
//
// A connection serves exactly one request (mcp_http.h): it reads and checks it, reads the body, hands it
// to the JSON-RPC layer, writes the answer and closes. Any local program can connect, token or not, so
// every step that waits for the client has a deadline, the open connections are bounded
// (mcp_connections.h), and a listener that stops closes all of its connections, a tool call's included.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/app/app.h"

namespace velnor::desktop {

/// The whole request head must have come within this of the accept.
inline constexpr std::chrono::seconds kMcpHeadDeadline{5};
/// A body or an answer of n bytes may take kMcpTransferBase plus a second for every kMcpTransferRate
/// bytes (2 MiB of body: 13 s); a chunked body is given the time of the largest body.
inline constexpr std::chrono::seconds kMcpTransferBase{5};
inline constexpr std::uint64_t kMcpTransferRate = 256 * 1024;
std::chrono::milliseconds mcp_transfer_deadline(std::uint64_t bytes);

/// Makes the listener match the configured port: nothing to do when one runs on it; otherwise the
/// running one (if any) is stopped and a new one bound and started. A failed bind answers
/// "couldn't listen on 127.0.0.1:{port}: {error}" and leaves no listener running; `last_error` is the
/// caller's to set. A successful bind empties it.
Result<void, std::string> start_mcp_server(platform::App& app);

/// The start of the line written on standard error when the listener cannot start; the start's error
/// text follows (the port taken by another program: "couldn't listen on 127.0.0.1:41100: Address already
/// in use").
inline constexpr std::string_view kMcpServerOffLine = "the MCP server is off: ";

class McpState;
/// A failed start: its text becomes the last error and a line on standard error, so that a user who
/// finds no settings page still learns that the port belongs to another program.
void record_failed_mcp_start(McpState& state, std::string error);

/// The start at launch: starts the listener in the background; a failed start is recorded
/// (record_failed_mcp_start).
void ensure_mcp_server(platform::App& app);

}  // namespace velnor::desktop
