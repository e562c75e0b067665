#pragma once
// Inside the WebSocket test server: the script and the records shared by its sessions, and the two
// session entry points (plain and TLS), each in a file of its own so that each Beast stream type is
// instantiated once.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "testing/ws/ws_test_server.h"

namespace boost::asio::ssl {
class context;
}

namespace velnor::testing::ws_server {

/// One upgraded connection's sending side.
struct Outlet {
  virtual ~Outlet() = default;
  virtual void enqueue(ServerMessage m) = 0;
};

/// The script and the records. Fields under `mutex` are shared with the test's thread; `outlets` is
/// touched on the server thread only.
struct ServerState {
  mutable std::mutex mutex;
  Handshake handshake = Handshake::accept;
  std::vector<ServerMessage> greeting;
  std::function<std::vector<ServerMessage>(const Bytes&)> reply;
  bool reading = true;
  std::size_t accepts = 0;
  std::size_t upgraded = 0;
  std::size_t stalls_closed = 0;
  std::vector<Bytes> got;
  std::vector<std::chrono::steady_clock::time_point> pings;
  std::string request_head;
  std::vector<std::shared_ptr<void>> held;  // stalled or silent connections, kept open until the server stops

  std::vector<std::weak_ptr<Outlet>> outlets;  // by upgrade order
};

/// Serves one accepted TCP connection as plain WebSocket.
boost::asio::awaitable<void> serve_plain(ServerState& state, boost::asio::ip::tcp::socket socket);
/// Serves one accepted TCP connection as WebSocket over TLS with `tls`.
boost::asio::awaitable<void> serve_tls(ServerState& state, boost::asio::ip::tcp::socket socket,
                                       boost::asio::ssl::context& tls);

}  // namespace velnor::testing::ws_server
