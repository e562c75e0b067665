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
#include <boost/asio/post.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <fmt/format.h>

#include "base/text.h"
#include "desktop/mcp/mcp_connections.h"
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

/// One connection's place among the listener's connections, handed to its task: however the task ends
/// (its own end, the program's end), the socket is closed and then its room freed.
class ConnectionSlot {
 public:
  ConnectionSlot(std::shared_ptr<McpConnections> connections, std::uint64_t id, std::shared_ptr<tcp::socket> socket)
      : connections_(std::move(connections)), id_(id), socket_(std::move(socket)) {}
  ConnectionSlot(ConnectionSlot&&) noexcept = default;
  ConnectionSlot& operator=(ConnectionSlot&&) = delete;
  ~ConnectionSlot() {
    if (!connections_) return;  // moved from
    boost::system::error_code ignored;
    socket_->close(ignored);
    connections_->release(id_);
  }

  tcp::socket& socket() noexcept { return *socket_; }
  McpConnections& connections() noexcept { return *connections_; }
  std::uint64_t id() const noexcept { return id_; }
  /// Lets the listener close this connection from any thread: the close is posted to `strand`, where
  /// every step of the connection runs, ends whatever the connection is waiting for and frees its room
  /// at once (a tool call that is running goes on to its end, and its answer is not written).
  void attach_closer(const asio::any_io_executor& strand) {
    connections_->attach(id_, [strand, id = id_, socket = std::weak_ptr(socket_),
                               connections = std::weak_ptr(connections_)] {
      asio::post(strand, [id, socket, connections] {
        const auto open = socket.lock();
        if (!open) return;
        boost::system::error_code ignored;
        open->close(ignored);
        if (const auto all = connections.lock()) all->release(id);
      });
    });
  }

 private:
  std::shared_ptr<McpConnections> connections_;
  std::uint64_t id_;
  std::shared_ptr<tcp::socket> socket_;
};

/// Writes the one answer within its deadline, then ends the sending side and lets the client close
/// first: closing with bytes of the client still unread (a body never read, a second request) would
/// reset the connection, and the client could lose the answer. Nothing read here is looked at.
asio::awaitable<void> write_answer(tcp::socket& socket, const McpHttpAnswer& answer) {
  const std::string head = mcp_response_head(answer);
  const std::array<asio::const_buffer, 2> parts = {asio::buffer(head), asio::buffer(answer.body)};
  asio::steady_timer limit(co_await asio::this_coro::executor, mcp_transfer_deadline(head.size() + answer.body.size()));
  const auto written = co_await (asio::async_write(socket, parts, kNoThrow) || limit.async_wait(kNoThrow));
  if (written.index() == 1 || std::get<0>(std::get<0>(written))) co_return;
  boost::system::error_code ignored;
  socket.shutdown(tcp::socket::shutdown_send, ignored);
  limit.expires_after(kLingerLimit);
  co_await (discard_until_end(socket) || limit.async_wait(kNoThrow));
}

enum class HeadRead : std::uint8_t { Complete, TooLarge, Ended };

/// Reads until `buffer` holds a whole head, whose length it stores in `head_end`.
asio::awaitable<HeadRead> read_head(tcp::socket& socket, std::string& buffer, std::size_t& head_end) {
  std::array<char, kMcpReadStep> chunk{};
  for (;;) {
    if (const auto end = find_head_end(buffer)) {
      head_end = *end;
      co_return HeadRead::Complete;
    }
    // Tested between reads only: a head whose end comes in the read that passes the limit still counts.
    if (buffer.size() > kMcpHeadLimit) co_return HeadRead::TooLarge;
    const auto [ec, n] = co_await socket.async_read_some(asio::buffer(chunk), kNoThrow);
    if (ec || n == 0) co_return HeadRead::Ended;
    buffer.append(chunk.data(), n);
  }
}

/// Reads until `body` is no longer waiting for bytes, or the connection ends (it is then still waiting).
asio::awaitable<void> read_body(tcp::socket& socket, McpBodyReader& body) {
  std::array<char, kMcpReadStep> chunk{};
  while (body.state() == McpBodyReader::State::NeedMore) {
    const auto [ec, n] = co_await socket.async_read_some(asio::buffer(chunk), kNoThrow);
    if (ec || n == 0) co_return;
    body.feed(std::string_view(chunk.data(), n));
  }
}

/// One request: read and check its head, read its body, answer it, each step within its deadline. A read
/// that fails, finds the peer gone or runs out of time ends the request without an answer.
asio::awaitable<void> handle_mcp_http_request(ConnectionSlot& slot, platform::App& app) {
  tcp::socket& socket = slot.socket();
  std::string buffer;
  buffer.reserve(2048);
  std::size_t head_end = 0;
  asio::steady_timer deadline(co_await asio::this_coro::executor, kMcpHeadDeadline);
  const auto head_read = co_await (read_head(socket, buffer, head_end) || deadline.async_wait(kNoThrow));
  if (head_read.index() == 1) co_return;  // the whole head did not come in time
  if (std::get<0>(head_read) == HeadRead::TooLarge) co_return co_await write_answer(socket, mcp_head_too_large());
  if (std::get<0>(head_read) == HeadRead::Ended) co_return;

  const McpRequestHead head = parse_mcp_head(std::string_view(buffer).substr(0, head_end));
  // The token is read afresh for every request, so a new one applies at once.
  std::string token;
  if (const auto state = app.state.get<McpState>()) token = state->config().get().token;
  if (auto refusal = refuse_mcp_request(head, token)) co_return co_await write_answer(socket, *refusal);

  McpBodyReader body(head);
  body.feed(std::string_view(buffer).substr(head_end + 4));
  buffer = std::string();
  deadline.expires_after(mcp_transfer_deadline(body.declared_length().value_or(kMcpBodyLimit)));
  if (const auto read = co_await (read_body(socket, body) || deadline.async_wait(kNoThrow)); read.index() == 1)
    co_return;
  switch (body.state()) {
    case McpBodyReader::State::NeedMore: co_return;  // the client went away halfway
    case McpBodyReader::State::TooLarge: co_return co_await write_answer(socket, mcp_body_too_large());
    case McpBodyReader::State::Malformed: co_return co_await write_answer(socket, mcp_bad_chunked_body());
    case McpBodyReader::State::Done: break;
  }

  // A whole request is being answered: it is not closed to make room for another.
  slot.connections().set_answering(slot.id(), true);
  const JsonRpcAnswer answer = co_await dispatch_jsonrpc(app, body.body());
  McpHttpAnswer reply{202, "Accepted", {}, {}};  // a notification or a client's response: an empty body
  if (answer.kind == JsonRpcAnswer::Kind::ParseError) reply = McpHttpAnswer{400, "Bad Request", {}, answer.reply};
  if (answer.kind == JsonRpcAnswer::Kind::Reply) reply = McpHttpAnswer{200, "OK", {}, answer.reply};
  co_await write_answer(socket, reply);
  slot.connections().set_answering(slot.id(), false);
}

/// The connection's task; its slot closes the connection when it ends.
asio::awaitable<void> serve_mcp_connection(ConnectionSlot slot, platform::App& app) {
  slot.attach_closer(co_await asio::this_coro::executor);
  co_await handle_mcp_http_request(slot, app);
}

enum class Accepted : std::uint8_t { Waiting, NoRoom, Failed };

/// Takes every connection waiting on `acceptor`, each close-on-exec, each to a task of its own, while
/// there is room. Without room, the connection that has waited longest for its head is closed and the
/// rest wait in the backlog (NoRoom); when every open one is being answered, a new one is closed at once.
/// Failed after a failure that waiting again would meet at once.
Accepted accept_waiting(tcp::acceptor& acceptor, platform::App& app, shell::CommandRuntime& runtime,
                        const std::shared_ptr<McpConnections>& connections) {
  for (;;) {
    const bool room = connections->has_room();
    if (!room && connections->evict_longest_waiting()) return Accepted::NoRoom;
    const int fd = ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK ? Accepted::Waiting : Accepted::Failed;
    }
    if (!room) {
      ::close(fd);
      continue;
    }
    auto socket = std::make_shared<tcp::socket>(acceptor.get_executor());
    boost::system::error_code ec;
    socket->assign(tcp::v4(), fd, ec);
    if (ec) {
      ::close(fd);
      continue;
    }
    ConnectionSlot slot(connections, connections->admit(), std::move(socket));
    runtime.spawn_service(serve_mcp_connection(std::move(slot), app), nullptr);
  }
}

asio::awaitable<void> mcp_accept_loop(platform::App& app, shell::CommandRuntime& runtime,
                                      std::shared_ptr<McpShutdown> shutdown, tcp::acceptor acceptor) {
  const auto connections = std::make_shared<McpConnections>();
  Accepted last = Accepted::Waiting;
  while (!shutdown->given()) {
    if (last == Accepted::NoRoom) {
      // Room comes when the connection being closed ends.
      const auto woke = co_await (actor::wait_ready(*shutdown) || actor::wait_ready(connections->room_freed()));
      if (woke.index() == 0) break;
    } else {
      const auto woke = co_await (actor::wait_ready(*shutdown) ||
                                  acceptor.async_wait(tcp::acceptor::wait_read, kNoThrow));
      if (woke.index() == 0) break;
    }
    last = accept_waiting(acceptor, app, runtime, connections);
    if (last == Accepted::Failed) {
      asio::steady_timer pause(co_await asio::this_coro::executor, kAcceptBackoff);
      (void)co_await pause.async_wait(kNoThrow);
    }
  }
  connections->close_all();
}  // the listening socket closes here

asio::awaitable<void> mcp_start_at_launch(platform::App& app, std::shared_ptr<McpState> state) {
  if (auto started = start_mcp_server(app); !started) record_failed_mcp_start(*state, std::move(started).error());
  co_return;
}

}  // namespace

std::chrono::milliseconds mcp_transfer_deadline(std::uint64_t bytes) {
  return kMcpTransferBase + std::chrono::milliseconds(bytes * 1000 / kMcpTransferRate);
}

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

void record_failed_mcp_start(McpState& state, std::string error) {
  state.diagnose(std::string(kMcpServerOffLine) + escape_control_chars(error));
  state.last_error().set(std::move(error));
}

void ensure_mcp_server(platform::App& app) {
  const auto state = app.state.get<McpState>();
  if (!state) return;
  shell::CommandRuntime* runtime = shell::registered_runtime(app);
  if (runtime == nullptr) return state->last_error().set(std::string(kNoRuntime));
  runtime->spawn(mcp_start_at_launch(app, state));
}

}  // namespace velnor::desktop
