#pragma once
// Test support for the MCP server: a test shell whose McpState holds a known token and whose listener runs
// on a port of the system's choice, and a raw TCP client that sends bytes and reads the whole answer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "desktop/mcp/mcp_commands.h"
#include "desktop/mcp/mcp_listener.h"
#include "desktop/mcp/mcp_state.h"
#include "desktop/tests/shell_test_support.h"
#include "shell/tests/support/test_shell.h"

namespace velnor::desktop::testing {

/// A JSON-RPC ping, the smallest message the endpoint answers.
inline constexpr std::string_view kMcpPing = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";

inline constexpr std::string_view kMcpTestToken =
    "velnor-mcp-00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

/// The shell with the MCP commands, McpState from `mcp_json` (none: disabled, port 0, the test token).
struct McpShell {
  explicit McpShell(std::optional<std::string> mcp_json = std::nullopt) : shell({mcp_command_rows()}) {
    plant(data() / "mcp.json", mcp_json.value_or(R"({"enabled": false, "port": 0, "token": ")" +
                                                  std::string(kMcpTestToken) + "\"}"));
    load_mcp_config(shell.app(), data());
  }
  std::filesystem::path data() { return shell.app().folders.app_data().value(); }
  std::shared_ptr<McpState> state() { return shell.app().state.get<McpState>(); }
  /// The port the running listener is bound to; 0 when none runs.
  std::uint16_t bound_port() {
    const auto server = state()->server().get();
    return server ? server->port : 0;
  }
  /// Starts the listener on the configured port and returns the port it is bound to.
  std::uint16_t start() {
    auto started = start_mcp_server(shell.app());
    EXPECT_TRUE(started) << (started ? "" : started.error());
    return bound_port();
  }
  shell::testing::TestShell shell;
};

/// Connects to 127.0.0.1:`port`, writes `bytes`, ends its sending side when `finish` (so that a server
/// waiting for more reads the end), and reads until the server closes. What the server wrote, or the text
/// "refused" when nobody listens.
inline std::string raw_exchange(std::uint16_t port, std::string_view bytes, bool finish = false) {
  namespace asio = boost::asio;
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  boost::system::error_code ec;
  socket.connect({asio::ip::make_address_v4("127.0.0.1"), port}, ec);
  if (ec) return "refused";
  asio::write(socket, asio::buffer(bytes), ec);
  if (finish) socket.shutdown(asio::ip::tcp::socket::shutdown_send, ec);
  std::string answer;
  asio::read(socket, asio::dynamic_buffer(answer), ec);  // to the end of the stream
  return answer;
}

/// A POST to /mcp with the test token and `body`, as a client sends it.
inline std::string mcp_post(std::uint16_t port, std::string_view body, std::string_view token = kMcpTestToken) {
  std::string request = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                        "\r\nAuthorization: Bearer " + std::string(token) + "\r\nContent-Type: application/json" +
                        "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
  return raw_exchange(port, request);
}

/// The body of an answer (what follows the blank line).
inline std::string answer_body(std::string_view answer) {
  const auto at = answer.find("\r\n\r\n");
  return at == std::string_view::npos ? std::string() : std::string(answer.substr(at + 4));
}

/// The whole answer the server writes for `status`, `reason` and `body`.
inline std::string http_answer(int status, std::string_view reason, std::string_view body,
                               std::string_view extra = "") {
  return "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n" + std::string(extra) + "\r\n" + std::string(body);
}

}  // namespace velnor::desktop::testing
