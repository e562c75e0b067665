/*
 * Drives the MCP server through the mcp_configure command and through launch from a planted
 * mcp.json, then checks it from outside with real loopback connections. Each test compares several
 * views of one state: the command's reply, the config in memory, the file on disk, the status and
 * what a client meets on the port. Listeners start and stop in the background, so those outcomes
 * are polled with a time limit instead of being checked once.
 */
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "desktop/mcp/mcp_config_file.h"
#include "desktop/tests/mcp_test_support.h"

namespace velnor::desktop {
namespace {

using platform::ReplyOutcome;
using testing::McpShell;
using testing::kMcpPing;
using testing::mcp_post;
using testing::plant;
using testing::raw_exchange;

namespace asio = boost::asio;
using namespace std::chrono_literals;


// The limit is tested only between calls of done, so a condition that blocks is not cut short.
// done runs at least once, and a condition already met returns without sleeping.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

/// A port that was free a moment ago.
std::uint16_t free_port() {
  // Binding to port 0 makes the system choose a free port. The acceptor closes on return, which
  // releases the port for the listener under test.
  asio::io_context io;
  asio::ip::tcp::acceptor probe(io, {asio::ip::make_address_v4("127.0.0.1"), 0});
  return probe.local_endpoint().port();
}

// The expectation sits inside the helper so that a failure prints the server's whole answer, which
// the returned bool could not show.
bool endpoint_answers(std::uint16_t port, std::string_view token) {
  const std::string answer = mcp_post(port, kMcpPing, token);
  const bool pong = testing::answer_body(answer) == R"({"id":1,"jsonrpc":"2.0","result":{}})";
  EXPECT_TRUE(pong) << answer;
  return pong;
}
// Sends no bytes: only the connection attempt matters. If something still accepts, raw_exchange
// waits until that side closes and the result differs from "refused".
bool refused(std::uint16_t port) { return raw_exchange(port, "") == "refused"; }

// Folds the success flag and the body into one string, so a single comparison or prefix check
// covers both.
std::string configure(McpShell& s, std::string_view args) {
  const ReplyOutcome r = s.shell.invoke("mcp_configure", args);
  return (r.ok ? "ok " : "error ") + r.body;
}

TEST(McpServer, ConfigurePorts) {
  McpShell s(R"({"enabled": false, "port": 5000})");
  EXPECT_EQ(configure(s, R"({"enabled": true, "port": 1023})"), "error pick a port between 1024 and 65535");
  EXPECT_EQ(configure(s, R"({"enabled": true, "port": 0})"), "error pick a port between 1024 and 65535");
  EXPECT_EQ(s.state()->config().get(), (McpConfig{false, 5000, ""})) << "a refused port changes nothing";
  EXPECT_EQ(load_mcp_config_file(s.data()), (McpConfig{false, 5000, ""}));
  // 65536 does not fit a 16-bit port, so it fails while the arguments are read and gets a
  // different message from 1023 and 0, which are read well and then refused by the range check.
  const std::string too_big = configure(s, R"({"enabled": true, "port": 65536})");
  EXPECT_TRUE(too_big.starts_with("error invalid args `port` for command `mcp_configure`: ")) << too_big;
  EXPECT_EQ(configure(s, R"({"enabled": true})"), "error command mcp_configure missing required key port");

  // The lowest and highest ports are taken; whether they bind is the machine's affair.
  for (const std::uint16_t port : {std::uint16_t(1024), std::uint16_t(65535)}) {
    const std::string r = configure(s, R"({"enabled": true, "port": )" + std::to_string(port) + "}");
    const std::string bind_error = "error couldn't listen on 127.0.0.1:" + std::to_string(port) + ": ";
    EXPECT_TRUE(r.starts_with("ok ") || r.starts_with(bind_error)) << r;
    // The port is stored even when the bind fails, so this holds for both outcomes allowed above.
    EXPECT_EQ(s.state()->config().get().port, port);
  }
}

TEST(McpServer, ConfigureStartsMovesAndStops) {
  McpShell s(R"({"enabled": false, "port": 5000})");
  const std::uint16_t first = free_port();
  const std::string on = R"({"enabled": true, "port": )" + std::to_string(first) + "}";
  const std::string r = configure(s, on);
  ASSERT_TRUE(r.starts_with("ok ")) << r;
  const McpConfig config = s.state()->config().get();
  EXPECT_TRUE(config.enabled);
  // 75 is the 11 characters of "velnor-mcp-" plus 64 hex digits. The planted file had no token, so
  // enabling the server made one.
  EXPECT_EQ(config.token.size(), 75u);
  EXPECT_TRUE(config.token.starts_with("velnor-mcp-"));
  EXPECT_EQ(r, "ok " + json::to_text(McpStatus{true, true, first, config.token, ""}));
  EXPECT_EQ(load_mcp_config_file(s.data()), config) << "written with its port and new token";
  EXPECT_TRUE(endpoint_answers(first, config.token));
  EXPECT_EQ(running_mcp_endpoint(*s.state()), (McpEndpoint{first, config.token}));

  // The same port again: no restart, the token stays, an open connection carries on, the last error stays.
  asio::io_context io;
  // Connected before the second configure call but used only after it, so an answer on this socket
  // shows that the call did not drop existing connections.
  asio::ip::tcp::socket open(io);
  open.connect({asio::ip::make_address_v4("127.0.0.1"), first});
  s.state()->last_error().set("an earlier failure");
  ASSERT_TRUE(configure(s, on).starts_with("ok "));
  EXPECT_EQ(s.state()->config().get().token, config.token);
  EXPECT_EQ(s.state()->last_error().get(), "an earlier failure");
  const std::string request = "POST /mcp HTTP/1.1\r\nHost: localhost\r\nAuthorization: Bearer " + config.token +
                              "\r\nContent-Length: " + std::to_string(kMcpPing.size()) + "\r\n\r\n" + std::string(kMcpPing);
  asio::write(open, asio::buffer(request));
  std::string answer;
  boost::system::error_code ec;
  // The read runs until the server closes the connection. That end of stream is reported as an
  // error, and ec receives it; the overload without ec would throw.
  asio::read(open, asio::dynamic_buffer(answer), ec);
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer;

  // Another port: the old listener stops accepting, the new one answers.
  const std::uint16_t second = free_port();
  ASSERT_TRUE(configure(s, R"({"enabled": true, "port": )" + std::to_string(second) + "}").starts_with("ok "));
  EXPECT_TRUE(endpoint_answers(second, config.token));
  EXPECT_TRUE(eventually([&] { return refused(first); }));

  // Switched off with a port under 1024: the stored port stays, the listener stops, the last error empties.
  s.state()->last_error().set("x");
  // Port 80 would be refused when enabling. With enabled false it is neither refused nor stored,
  // so the status still reports the second port.
  EXPECT_EQ(configure(s, R"({"enabled": false, "port": 80})"),
            "ok " + json::to_text(McpStatus{false, false, second, config.token, ""}));
  EXPECT_EQ(load_mcp_config_file(s.data()), (McpConfig{false, second, config.token}));
  EXPECT_TRUE(eventually([&] { return refused(second); }));
  EXPECT_EQ(running_mcp_endpoint(*s.state()), std::nullopt);
}

// A port that another program holds at launch leaves the server off: the user is told so on standard
// error, as well as in the status, rather than finding the other program where the server should be.
TEST(McpServer, APortTakenAtLaunchIsSaidOnStandardError) {
  asio::io_context io;
  // Held open for the whole test, so the server's bind to this port must fail.
  asio::ip::tcp::acceptor taken(io, {asio::ip::make_address_v4("127.0.0.1"), 0});
  const std::uint16_t busy = taken.local_endpoint().port();
  const std::string text = "couldn't listen on 127.0.0.1:" + std::to_string(busy) + ": Address already in use";

  ::testing::internal::CaptureStderr();
  // The launch happens inside this constructor, so the capture of standard error has to begin
  // before it.
  McpShell s(R"({"enabled": true, "port": )" + std::to_string(busy) + R"(, "token": "velnor-mcp-x"})");
  // Kept in a variable and asserted only after the capture has ended; an assertion here would
  // leave the test early with standard error still captured.
  const bool failed = eventually([&] { return !s.state()->last_error().get().empty(); });
  const std::string said = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(failed);
  EXPECT_EQ(mcp_status_snapshot(*s.state()).last_error, text);
  EXPECT_NE(said.find(std::string(kMcpServerOffLine) + text + "\n"), std::string::npos) << said;
  EXPECT_EQ(said.find("velnor-mcp-x"), std::string::npos) << "no token in a diagnostic";
}

TEST(McpServer, ABindFailureLeavesNoListener) {
  asio::io_context io;
  asio::ip::tcp::acceptor taken(io, {asio::ip::make_address_v4("127.0.0.1"), 0});
  const std::uint16_t busy = taken.local_endpoint().port();

  McpShell s(R"({"enabled": false, "port": 5000})");
  const std::uint16_t first = free_port();
  ASSERT_TRUE(configure(s, R"({"enabled": true, "port": )" + std::to_string(first) + "}").starts_with("ok "));
  // The new settings are saved and the old listener is stopped before the bind is tried. A failure
  // therefore leaves no listener at all, not the previous one, while the file stays enabled.
  const std::string r = configure(s, R"({"enabled": true, "port": )" + std::to_string(busy) + "}");
  const std::string text = "couldn't listen on 127.0.0.1:" + std::to_string(busy) + ": Address already in use";
  EXPECT_EQ(r, "error " + text);
  const McpStatus status = mcp_status_snapshot(*s.state());
  EXPECT_FALSE(status.running);
  EXPECT_EQ(status.last_error, text);
  EXPECT_TRUE(load_mcp_config_file(s.data()).enabled) << "the next launch tries again";
  EXPECT_TRUE(eventually([&] { return refused(first); })) << "the old listener was stopped before the bind";
}

TEST(McpServer, StartAtLaunch) {
  asio::io_context io;
  asio::ip::tcp::acceptor taken(io, {asio::ip::make_address_v4("127.0.0.1"), 0});
  const std::uint16_t busy = taken.local_endpoint().port();
  // Launch has no caller to return an error to, so the failure is looked for in last_error, which
  // is filled some time after the constructor returns.
  McpShell failing(R"({"enabled": true, "port": )" + std::to_string(busy) + "}");
  EXPECT_TRUE(eventually([&] { return !failing.state()->last_error().get().empty(); }));
  EXPECT_EQ(failing.state()->last_error().get(),
            "couldn't listen on 127.0.0.1:" + std::to_string(busy) + ": Address already in use");
  EXPECT_FALSE(mcp_status_snapshot(*failing.state()).running);

  const std::uint16_t port = free_port();
  McpShell launched(R"({"enabled": true, "port": )" + std::to_string(port) + R"(, "token": "velnor-mcp-t"})");
  // bound_port gives 0 until a running server is recorded, so the wait ends once the listener is
  // up on the expected port.
  EXPECT_TRUE(eventually([&] { return launched.bound_port() == port; }));
  EXPECT_TRUE(endpoint_answers(port, "velnor-mcp-t"));
  EXPECT_EQ(running_mcp_endpoint(*launched.state()), (McpEndpoint{port, "velnor-mcp-t"}));

  // Port 0 from mcp.json: a client is pointed at the port the system chose, never at port 0.
  McpShell any_port(R"({"enabled": true, "port": 0, "token": "velnor-mcp-t"})");
  EXPECT_TRUE(eventually([&] { return any_port.bound_port() != 0; }));
  EXPECT_EQ(running_mcp_endpoint(*any_port.state()), (McpEndpoint{any_port.bound_port(), "velnor-mcp-t"}));

  McpShell off(R"({"enabled": false, "port": 5000, "token": "velnor-mcp-t"})");
  EXPECT_EQ(off.bound_port(), 0);
  EXPECT_EQ(running_mcp_endpoint(*off.state()), std::nullopt);
}

TEST(McpServer, SocketsAreCloseOnExec) {
  McpShell s;
  const std::uint16_t port = s.start();
  asio::io_context io;
  asio::ip::tcp::socket open(io);
  // Keeps a client connected so that the server holds an accepted socket besides its listening
  // one.
  open.connect({asio::ip::make_address_v4("127.0.0.1"), port});
  // Every socket of this process that listens on or is connected to the server's port carries FD_CLOEXEC.
  int seen = 0;
  // connect can return before the server has accepted, so the descriptors are scanned again until
  // both sockets appear. The count restarts on each pass, or one socket seen twice would satisfy
  // it.
  EXPECT_TRUE(eventually([&] {
    seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      const int fd = std::stoi(entry.path().filename().string());
      sockaddr_in addr{};
      socklen_t length = sizeof addr;
      // getsockname fails for descriptors that are not sockets, and those are skipped. The family
      // is checked before the port because sin_port has meaning only for IPv4 addresses here.
      if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0 || addr.sin_family != AF_INET) continue;
      // Compares the local port, which leaves out the test's own client socket: its local port is
      // another one, and the server's port is only its peer.
      if (ntohs(addr.sin_port) != port) continue;
      EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "fd " << fd;
      ++seen;
    }
    return seen >= 2;  // the listening socket and the accepted one
  }));
}

}  // namespace
}  // namespace velnor::desktop
