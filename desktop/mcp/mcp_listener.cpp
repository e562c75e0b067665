#include "desktop/mcp/mcp_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <fmt/format.h>

#include "base/text.h"
#include "desktop/mcp/mcp_http.h"
#include "desktop/mcp/mcp_jsonrpc.h"
#include "desktop/mcp/mcp_state.h"
#include "native/actor/await_ready.h"
#include "shell/ipc/command_runtime.h"

namespace velnor::desktop {

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace boost::asio::experimental::awaitable_operators;

constexpr auto kNoThrow = asio::as_tuple(asio::use_awaitable);
constexpr std::string_view kNoRuntime = "the command runtime is not running";
constexpr std::string_view kNoMcpState = "the MCP server's state is not registered";
// After its answer a connection waits this long at most for the client to close, so that the answer is
// not lost to a reset that unread bytes would cause.
constexpr std::chrono::milliseconds kLingerLimit{2000};
// After an accept that failed for want of descriptors or memory: the listening socket stays readable,
// so the loop waits this long before it tries again rather than spinning.
constexpr std::chrono::milliseconds kAcceptBackoff{100};

struct BoundSocket {
  int fd = -1;
  std::uint16_t port = 0;  // as bound: the system's choice for port 0
};

/// A listening socket on 127.0.0.1:`port`, close-on-exec and non-blocking from the start.
Result<BoundSocket, std::string> listen_on_loopback(std::uint16_t port) {
  const auto failed = [port](int err) {
    return unexpected(fmt::format("couldn't listen on 127.0.0.1:{}: {}", port, errno_text(err)));
  };
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return failed(errno);
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);  // a restart is not kept off by TIME_WAIT
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, SOMAXCONN) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
    const int err = errno;
    ::close(fd);
    return failed(err);
  }
  return BoundSocket{fd, ntohs(addr.sin_port)};
}

asio::awaitable<void> discard_until_end(tcp::socket& socket) {
  std::array<char, kMcpReadStep> sink{};
  for (;;) {
    const auto [ec, n] = co_await socket.async_read_some(asio::buffer(sink), kNoThrow);
    if (ec || n == 0) co_return;
  }
}

/// Writes the one answer, then ends the sending side and lets the client close first: closing with bytes
/// of the client still unread (a body never read, a second request) would reset the connection, and the
/// client could lose the answer. Nothing read here is looked at.
asio::awaitable<void> write_answer(tcp::socket& socket, const McpHttpAnswer& answer) {
  const std::string head = mcp_response_head(answer);
  const std::array<asio::const_buffer, 2> parts = {asio::buffer(head), asio::buffer(answer.body)};
  const auto [ec, written] = co_await asio::async_write(socket, parts, kNoThrow);
  (void)written;
  if (ec) co_return;
  boost::system::error_code ignored;
  socket.shutdown(tcp::socket::shutdown_send, ignored);
  asio::steady_timer limit(co_await asio::this_coro::executor, kLingerLimit);
  co_await (discard_until_end(socket) || limit.async_wait(kNoThrow));
}

/// One request: read and check its head, read its body, answer it. A read that fails or finds the peer
/// gone ends the request without an answer.
asio::awaitable<void> handle_mcp_http_request(tcp::socket& socket, platform::App& app) {
  std::string buffer;
  buffer.reserve(2048);
  std::array<char, kMcpReadStep> chunk{};
  std::size_t head_end = 0;
  for (;;) {
    if (const auto end = find_head_end(buffer)) {
      head_end = *end;
      break;
    }
    // Tested between reads only: a head whose end comes in the read that passes the limit still counts.
    if (buffer.size() > kMcpHeadLimit) {
      co_await write_answer(socket, mcp_head_too_large());
      co_return;
    }
    const auto [ec, n] = co_await socket.async_read_some(asio::buffer(chunk), kNoThrow);
    if (ec || n == 0) co_return;
    buffer.append(chunk.data(), n);
  }

  const McpRequestHead head = parse_mcp_head(std::string_view(buffer).substr(0, head_end));
  // The token is read afresh for every request, so a new one applies at once.
  std::string token;
  if (const auto state = app.state.get<McpState>()) token = state->config().get().token;
  if (auto refusal = refuse_mcp_request(head, token)) {
    co_await write_answer(socket, *refusal);
    co_return;
  }

  std::string body = buffer.substr(head_end + 4);
  while (body.size() < head.content_length) {
    const auto [ec, n] = co_await socket.async_read_some(asio::buffer(chunk), kNoThrow);
    if (ec || n == 0) co_return;
    body.append(chunk.data(), n);
  }
  body.resize(head.content_length);  // what follows the declared length, a second request included, is dropped

  const JsonRpcAnswer answer = co_await dispatch_jsonrpc(app, body);
  McpHttpAnswer reply{202, "Accepted", {}, {}};  // a notification: an empty body
  if (answer.kind == JsonRpcAnswer::Kind::ParseError) reply = mcp_json_answer(400, "Bad Request", answer.reply);
  if (answer.kind == JsonRpcAnswer::Kind::Reply) reply = mcp_json_answer(200, "OK", answer.reply);
  co_await write_answer(socket, reply);
}

/// The connection's task; it closes the connection when it ends.
asio::awaitable<void> serve_mcp_connection(tcp::socket socket, platform::App& app) {
  co_await handle_mcp_http_request(socket, app);
}

/// Takes every connection waiting on `acceptor`, each close-on-exec, each to a task of its own. False
/// after a failure that waiting again would meet at once.
bool accept_waiting(tcp::acceptor& acceptor, platform::App& app, shell::CommandRuntime& runtime) {
  for (;;) {
    const int fd = ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    tcp::socket socket(acceptor.get_executor());
    boost::system::error_code ec;
    socket.assign(tcp::v4(), fd, ec);
    if (ec) {
      ::close(fd);
      continue;
    }
    runtime.spawn_service(serve_mcp_connection(std::move(socket), app), nullptr);
  }
}

asio::awaitable<void> mcp_accept_loop(platform::App& app, shell::CommandRuntime& runtime,
                                      std::shared_ptr<McpShutdown> shutdown, tcp::acceptor acceptor) {
  while (!shutdown->given()) {
    auto woke = co_await (actor::wait_ready(*shutdown) ||
                          acceptor.async_wait(tcp::acceptor::wait_read, kNoThrow));
    if (woke.index() == 0) break;
    if (!accept_waiting(acceptor, app, runtime)) {
      asio::steady_timer pause(co_await asio::this_coro::executor, kAcceptBackoff);
      (void)co_await pause.async_wait(kNoThrow);
    }
  }
}  // the listening socket closes here; accepted connections run on

asio::awaitable<void> mcp_start_at_launch(platform::App& app, std::shared_ptr<McpState> state) {
  if (auto started = start_mcp_server(app); !started) state->last_error().set(std::move(started).error());
  co_return;
}

}  // namespace

Result<void, std::string> start_mcp_server(platform::App& app) {
  const auto state = app.state.get<McpState>();
  if (!state) return unexpected(std::string(kNoMcpState));
  shell::CommandRuntime* runtime = shell::registered_runtime(app);
  if (runtime == nullptr) return unexpected(std::string(kNoRuntime));

  std::optional<std::uint16_t> port;
  state->config().with([&](const McpConfig& config) {
    state->server().with([&](std::optional<RunningServer>& server) {
      if (server && server->port == config.port) return;  // running where it should: nothing changes
      if (server) {
        if (server->shutdown) server->shutdown->signal();
        server.reset();
      }
      port = config.port;
    });
  });
  if (!port) return {};

  auto bound = listen_on_loopback(*port);
  if (!bound) return unexpected(std::move(bound).error());
  tcp::acceptor acceptor(runtime->tasks().get_executor());
  boost::system::error_code ec;
  acceptor.assign(tcp::v4(), bound->fd, ec);
  if (ec) {
    ::close(bound->fd);
    return unexpected(fmt::format("couldn't listen on 127.0.0.1:{}: {}", *port, ec.message()));
  }

  auto shutdown = std::make_shared<McpShutdown>();
  state->server().with([&](std::optional<RunningServer>& server) {
    // Another start may have stored its listener meanwhile: at most one accept loop keeps running.
    if (server && server->shutdown) server->shutdown->signal();
    server = RunningServer{bound->port, shutdown};
  });
  state->last_error().set(std::string());
  runtime->spawn_service(mcp_accept_loop(app, *runtime, std::move(shutdown), std::move(acceptor)), nullptr);
  return {};
}

void ensure_mcp_server(platform::App& app) {
  const auto state = app.state.get<McpState>();
  if (!state) return;
  shell::CommandRuntime* runtime = shell::registered_runtime(app);
  if (runtime == nullptr) return state->last_error().set(std::string(kNoRuntime));
  runtime->spawn(mcp_start_at_launch(app, state));
}

}  // namespace velnor::desktop
