/*
 * Takes one accepted connection from its scripted handshake to its end, on the server's thread.
 * The session reads the upgrade request itself, records it, then refuses, answers junk or
 * upgrades. After an upgrade, greeting, replies and pushes all go through the Connection's queue,
 * which a single coroutine drains, since Beast forbids overlapping writes. Script values are
 * copied out under the state's mutex, and no lock is held across a co_await.
 */
#pragma once
// One session of the WebSocket test server over a Beast stream of any lower layer: the upgrade as
// scripted, the greeting, the replies, the pushes, and the records of what the client sent. Included
// only by the two session files.

#include <deque>
#include <memory>
#include <sstream>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "testing/ws/ws_test_server_state.h"

namespace velnor::testing::ws_server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// Errors come back as the first element of a tuple instead of being thrown.
inline constexpr auto as_result = asio::as_tuple(asio::use_awaitable);

// Writes the scripted messages of one connection one after another.
template <class Next>
struct Connection : Outlet, std::enable_shared_from_this<Connection<Next>> {
  explicit Connection(std::shared_ptr<websocket::stream<Next>> s) : ws(std::move(s)) {}

  // Must run on the server thread, because the queue and the flag have no lock.
  void enqueue(ServerMessage m) override {
    queue.push_back(std::move(m));
    if (!writing) {
      // Set before the coroutine is spawned, so a greeting of three messages starts one drain and
      // the other two just join the queue.
      writing = true;
      asio::co_spawn(ws->get_executor(), drain(this->shared_from_this()), asio::detached);
    }
  }

  // The pointer is held by value in the coroutine's frame and keeps the connection alive while it
  // writes; the server's outlets hold it weakly.
  static asio::awaitable<void> drain(std::shared_ptr<Connection> self) {
    while (!self->queue.empty()) {
      // Moved into the frame, so the bytes stay alive until the asynchronous write is done.
      ServerMessage m = std::move(self->queue.front());
      self->queue.pop_front();
      error_code ec;
      switch (m.kind) {
        case ServerMessage::Kind::binary:
        case ServerMessage::Kind::text: {
          // The stream remembers this setting, so it is set again for each message.
          self->ws->binary(m.kind == ServerMessage::Kind::binary);
          auto [e, n] = co_await self->ws->async_write(asio::buffer(m.bytes), as_result);
          (void)n;
          ec = e;
          break;
        }
        case ServerMessage::Kind::ping: {
          auto [e] = co_await self->ws->async_ping({}, as_result);
          ec = e;
          break;
        }
        case ServerMessage::Kind::close: {
          auto [e] = co_await self->ws->async_close(websocket::close_code::normal, as_result);
          ec = e;
          break;
        }
        case ServerMessage::Kind::drop: {
          error_code ignored;
          // Closing the lowest layer skips both the WebSocket close and the TLS shutdown.
          beast::get_lowest_layer(*self->ws).socket().close(ignored);
          // Reported as an error so that the common path below discards whatever is still queued.
          ec = asio::error::connection_aborted;
          break;
        }
        case ServerMessage::Kind::cut: {
          // Written past Beast, which would only send whole frames: an unmasked final binary frame's
          // header for the whole payload, then half of it.
          const std::size_t n = m.bytes.size();
          std::vector<std::uint8_t> raw = {0x82};
          // Lengths follow WebSocket framing, high byte first. A payload of 300 gives 126, 0x01,
          // 0x2C and then 150 bytes of data; one of 70000 gives 127 and eight length bytes.
          if (n < 126) {
            raw.push_back(static_cast<std::uint8_t>(n));
          } else if (n <= 0xFFFF) {
            raw.push_back(126);
            for (int shift = 8; shift >= 0; shift -= 8) raw.push_back(static_cast<std::uint8_t>(n >> shift));
          } else {
            raw.push_back(127);
            for (int shift = 56; shift >= 0; shift -= 8) raw.push_back(static_cast<std::uint8_t>(std::uint64_t{n} >> shift));
          }
          // Half is rounded down: 5 bytes send 2, and 1 byte sends the header alone. An empty
          // payload has nothing to cut, so its frame is complete.
          raw.insert(raw.end(), m.bytes.begin(), m.bytes.begin() + static_cast<std::ptrdiff_t>(n / 2));
          // On a TLS connection the next layer is the TLS stream, so the cut frame still travels
          // encrypted.
          auto [e, written] = co_await asio::async_write(self->ws->next_layer(), asio::buffer(raw), as_result);
          (void)e;
          (void)written;
          error_code ignored;
          beast::get_lowest_layer(*self->ws).socket().close(ignored);
          ec = asio::error::connection_aborted;
          break;
        }
      }
      if (ec) {
        self->queue.clear();
        break;
      }
    }
    // Nothing suspends between finding the queue empty and this line, so a message cannot slip in
    // unnoticed. The next enqueue starts a new drain.
    self->writing = false;
  }

  std::shared_ptr<websocket::stream<Next>> ws;
  std::deque<ServerMessage> queue;
  bool writing = false;
};

template <class Next>
asio::awaitable<void> session(ServerState& state, std::shared_ptr<websocket::stream<Next>> ws) {
  Handshake mode;
  {
    std::lock_guard lock(state.mutex);
    mode = state.handshake;
  }
  if (mode == Handshake::stall) {
    {
      std::lock_guard lock(state.mutex);
      // Keeps the socket open after this coroutine returns.
      state.held.push_back(ws);
    }
    // Read and ignore the upgrade request; the read ends when the client closes its side.
    char sink[512];
    for (;;) {
      auto [ec, n] = co_await ws->next_layer().async_read_some(asio::buffer(sink), as_result);
      (void)n;
      if (ec) break;
    }
    std::lock_guard lock(state.mutex);
    ++state.stalls_closed;
    co_return;
  }
  beast::flat_buffer buffer;
  http::request<http::string_body> req;
  // Read here instead of by async_accept, so that the head can be recorded and the upgrade still
  // refused; the parsed request is handed to async_accept later.
  auto [rec, rn] = co_await http::async_read(ws->next_layer(), buffer, req, as_result);
  (void)rn;
  if (rec) co_return;
  {
    std::ostringstream head;
    head << req.base();
    std::lock_guard lock(state.mutex);
    state.request_head = head.str();
  }
  if (mode == Handshake::refuse) {
    http::response<http::string_body> res{http::status::forbidden, 11};
    res.set(http::field::content_length, "0");
    co_await http::async_write(ws->next_layer(), res, as_result);
    error_code ignored;
    beast::get_lowest_layer(*ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
    co_return;
  }
  if (mode == Handshake::garbage) {
    static constexpr char junk[] = "\x01\x02 this is not HTTP\r\n\r\n";
    // The size less one leaves out the literal's terminating zero.
    co_await asio::async_write(ws->next_layer(), asio::buffer(junk, sizeof(junk) - 1), as_result);
    error_code ignored;
    beast::get_lowest_layer(*ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
    co_return;
  }
  // Beast calls this while a read is in progress, so pings go unrecorded on a connection that does
  // not read.
  ws->control_callback([&state](websocket::frame_type kind, beast::string_view) {
    if (kind != websocket::frame_type::ping) return;
    std::lock_guard lock(state.mutex);
    state.pings.push_back(std::chrono::steady_clock::now());
  });
  auto [aec] = co_await ws->async_accept(req, as_result);
  if (aec) co_return;
  auto conn = std::make_shared<Connection<Next>>(ws);
  std::vector<ServerMessage> hello;
  bool read_it;
  {
    std::lock_guard lock(state.mutex);
    // From here to the end of the greeting loop nothing suspends. A test that sees the new count
    // and then pushes therefore finds this connection in the outlets, with its greeting queued
    // first.
    ++state.upgraded;
    hello = state.greeting;
    read_it = state.reading;
  }
  state.outlets.push_back(conn);
  for (auto& m : hello) conn->enqueue(std::move(m));
  if (!read_it) {
    std::lock_guard lock(state.mutex);
    // The outlets hold only a weak pointer, so without this the connection would close once its
    // greeting was written.
    state.held.push_back(conn);
    co_return;
  }
  for (;;) {
    beast::flat_buffer in;
    auto [ec, n] = co_await ws->async_read(in, as_result);
    (void)n;
    if (ec) co_return;
    // Text messages are neither recorded nor answered.
    if (!ws->got_binary()) continue;
    const auto data = in.cdata();
    Bytes bytes(static_cast<const std::uint8_t*>(data.data()),
                static_cast<const std::uint8_t*>(data.data()) + data.size());
    std::function<std::vector<ServerMessage>(const Bytes&)> answer;
    {
      std::lock_guard lock(state.mutex);
      state.got.push_back(bytes);
      // Copied under the lock but called without it, so the function may itself use the server's
      // getters and setters. The message is already recorded by then.
      answer = state.reply;
    }
    if (answer) {
      for (auto& m : answer(bytes)) conn->enqueue(std::move(m));
    }
  }
}

}  // namespace velnor::testing::ws_server
