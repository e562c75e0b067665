// The MCP listener against local programs that connect and say nothing: its deadlines, its bound on open
// connections, and the stop that closes them.

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/mcp/mcp_connections.h"
#include "desktop/mcp/mcp_http.h"
#include "desktop/mcp/mcp_listener.h"
#include "desktop/tests/mcp_test_support.h"

namespace velnor::desktop {
namespace {

using testing::kMcpPing;
using testing::McpShell;
using testing::mcp_post;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Descriptors {
  std::size_t all = 0;
  std::size_t server = 0;  // sockets bound to the server's port: the listening one and the accepted ones
};

Descriptors open_descriptors(std::uint16_t server_port) {
  Descriptors d;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++d.all;
    sockaddr_in addr{};
    socklen_t length = sizeof addr;
    const int fd = std::stoi(entry.path().filename().string());
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0 && addr.sin_family == AF_INET &&
        ntohs(addr.sin_port) == server_port)
      ++d.server;
  }
  return d;
}

/// A connection to 127.0.0.1:`port` that has sent `bytes` and waits.
struct Idle {
  Idle(std::uint16_t port, std::string_view bytes) : socket(io) {
    socket.connect({boost::asio::ip::make_address_v4("127.0.0.1"), port});
    boost::asio::write(socket, boost::asio::buffer(bytes));
  }
  /// How long until the server closes the connection (its read sees the end), from now.
  Clock::duration until_closed() {
    const auto from = Clock::now();
    std::string rest;
    boost::system::error_code ec;
    boost::asio::read(socket, boost::asio::dynamic_buffer(rest), ec);
    return Clock::now() - from;
  }
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket socket;
};

TEST(McpListener, AHeadOrBodyThatDoesNotComeInTimeEndsTheConnection) {
  McpShell s;
  const std::uint16_t port = s.start();
  const auto from = Clock::now();
  Idle head(port, "POST /mcp HTTP/1.1\r\nHost: localhost\r\n");
  Idle body(port, "POST /mcp HTTP/1.1\r\nHost: localhost\r\nAuthorization: Bearer " + std::string(testing::kMcpTestToken) +
                      "\r\nContent-Length: 10\r\n\r\n{\"");
  head.until_closed();
  body.until_closed();
  const auto taken = Clock::now() - from;
  EXPECT_GE(taken, kMcpHeadDeadline - 100ms);
  EXPECT_LT(taken, kMcpHeadDeadline + mcp_transfer_deadline(10) + 20s) << "both closed by their deadlines";
  EXPECT_EQ(mcp_transfer_deadline(kMcpBodyLimit), 13s);
}

TEST(McpListener, SwitchingTheServerOffClosesItsConnections) {
  McpShell s;
  const std::uint16_t port = s.start();
  Idle waiting(port, "POST /mcp HTTP/1.1\r\n");
  // Answered: the listener has taken the earlier connection by now.
  ASSERT_FALSE(mcp_post(port, kMcpPing).empty());
  ASSERT_TRUE(s.shell.invoke("mcp_configure", R"({"enabled": false, "port": 0})").ok);
  EXPECT_LT(waiting.until_closed(), kMcpHeadDeadline - 1s) << "closed by the stop, not by its deadline";
}

// Another program opens 1,100 connections and leaves them idle, in a process whose descriptor limit is the
// usual 1,024: a good request is still answered at once, and the listener never holds more than its bound.
TEST(McpListener, IdleConnectionsOfAnotherProgramTakeNeitherTheDescriptorsNorTheService) {
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  rlimit limited = before;
  limited.rlim_cur = std::min<rlim_t>(1024, before.rlim_max);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limited), 0);
  struct Restore {
    rlimit limit;
    ~Restore() { ::setrlimit(RLIMIT_NOFILE, &limit); }
  } restore{before};

  McpShell s;
  const std::uint16_t port = s.start();
  ASSERT_EQ(testing::answer_body(mcp_post(port, kMcpPing)), R"({"id":1,"jsonrpc":"2.0","result":{}})");
  const std::size_t baseline = open_descriptors(port).all;

  // The sampler counts this process's descriptors for as long as the flood lasts.
  std::atomic<bool> sampling{true};
  std::atomic<std::size_t> peak{0};
  std::atomic<std::size_t> peak_server{0};
  std::thread sampler([&] {
    while (sampling) {
      const Descriptors now = open_descriptors(port);
      peak = std::max(peak.load(), now.all);
      peak_server = std::max(peak_server.load(), now.server);
      std::this_thread::sleep_for(2ms);
    }
  });

  // Three children of 367 connections each, so that none needs more than its own 1,024 descriptors.
  constexpr int kChildren = 3;
  constexpr int kPerChild = 367;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int ready[2];
  int hold[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(hold), 0);
  std::vector<pid_t> children;
  for (int c = 0; c < kChildren; ++c) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {  // only system calls from here on: the parent has threads
      ::close(ready[0]);
      ::close(hold[1]);
      char opened = 0;
      for (int i = 0; i < kPerChild; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) _exit(2);
      }
      opened = 1;
      if (::write(ready[1], &opened, 1) != 1) _exit(3);
      char gone = 0;
      (void)::read(hold[0], &gone, 1);  // until the parent lets go
      _exit(0);
    }
    children.push_back(pid);
  }
  ::close(ready[1]);
  ::close(hold[0]);
  for (int c = 0; c < kChildren; ++c) {
    char opened = 0;
    ASSERT_EQ(::read(ready[0], &opened, 1), 1) << "a child could not open its connections";
  }

  const auto from = Clock::now();
  const std::string answer = mcp_post(port, kMcpPing);
  const auto taken = Clock::now() - from;
  sampling = false;
  sampler.join();
  ::close(hold[1]);
  ::close(ready[0]);
  for (const pid_t pid : children) {
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  EXPECT_EQ(testing::answer_body(answer), R"({"id":1,"jsonrpc":"2.0","result":{}})");
  EXPECT_LT(taken, kMcpHeadDeadline / 2) << "answered at once, not after the idle ones timed out";
  EXPECT_LE(peak_server.load(), kMcpMaxConnections + 2) << "the listener's bound";
  EXPECT_LE(peak.load(), baseline + kMcpMaxConnections + 16) << "the test's own pipes, sampler and client besides";
  std::printf("a good request under 1,100 idle connections: answered in %lld ms; descriptors at most %zu (server %zu)\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(taken).count()),
              peak.load(), peak_server.load());
}

TEST(McpConnections, RoomIsMadeFromTheLongestWaitingOnly) {
  McpConnections c(3);
  std::vector<std::uint64_t> closed;
  const auto closer = [&](std::uint64_t id) { return [&closed, id] { closed.push_back(id); }; };
  const std::uint64_t a = c.admit(), b = c.admit(), d = c.admit();
  for (const std::uint64_t id : {a, b, d}) c.attach(id, closer(id));
  EXPECT_FALSE(c.has_room());
  c.set_answering(a, true);
  EXPECT_TRUE(c.evict_longest_waiting());
  EXPECT_EQ(closed, std::vector<std::uint64_t>{b}) << "the oldest that is not being answered";
  EXPECT_TRUE(c.evict_longest_waiting()) << "one is closing already";
  EXPECT_EQ(closed.size(), 1u) << "no second one is closed for the same room";
  c.release(b);
  c.set_answering(d, true);
  const std::uint64_t e = c.admit();
  c.set_answering(e, true);
  EXPECT_FALSE(c.evict_longest_waiting()) << "all are being answered: a new one is closed at once";
  c.set_answering(e, false);
  EXPECT_TRUE(c.evict_longest_waiting());
  c.attach(e, closer(e));  // asked to close before its task attached: it closes as it attaches
  EXPECT_EQ(closed, (std::vector<std::uint64_t>{b, e}));

  c.release(e);
  c.close_all();
  EXPECT_EQ(closed, (std::vector<std::uint64_t>{b, e, a, d}));
  const std::uint64_t late = c.admit();
  c.attach(late, closer(late));
  EXPECT_EQ(closed.back(), late) << "after the stop, a connection closes as it attaches";
}

}  // namespace
}  // namespace velnor::desktop
