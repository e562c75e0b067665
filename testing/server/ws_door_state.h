#pragma once
// Inside the WebSocket door: what its sessions share, and the two session entry points (plain and TLS),
// each in a file of its own so that each Beast stream type is instantiated once.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "testing/server/router.h"

namespace boost::asio::ssl {
class context;
}

namespace velnor::test_server::ws_door {

/// Shared by the sessions of one door. `closers` is touched on the door's thread only.
struct DoorState {
  std::shared_ptr<Router> router;
  std::string path;
  std::atomic<std::size_t> open{0};
  std::uint64_t last_session = 0;
  /// Ends one session's connection at once: by session number.
  std::map<std::uint64_t, std::function<void()>> closers;
  bool stopping = false;
};

/// Serves one accepted TCP connection as plain WebSocket.
boost::asio::awaitable<void> serve_plain(DoorState& door, boost::asio::ip::tcp::socket socket);
/// Serves one accepted TCP connection as WebSocket over TLS with `tls`.
boost::asio::awaitable<void> serve_tls(DoorState& door, boost::asio::ip::tcp::socket socket,
                                       boost::asio::ssl::context& tls);

}  // namespace velnor::test_server::ws_door
