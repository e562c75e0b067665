#pragma once
// Inside the WebSocket door: what its sessions share, and the two session entry points (plain and TLS),
// each in a file of its own so that each Beast stream type is instantiated once.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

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
  /// Every connection this door has taken, open or since closed.
  std::atomic<std::size_t> accepted{0};
  std::uint64_t last_session = 0;
  /// Ends one session's connection at once: by session number.
  std::map<std::uint64_t, std::function<void()>> closers;
  bool stopping = false;
};

/// Whether an upgrade comes from a program of this machine rather than a web page: no `Origin` (browsers
/// send one with every WebSocket upgrade, local clients none) and a `Host` that names the loopback
/// (is_loopback_host: "localhost", 127.0.0.0/8, "[::1]"; alone or with ":" and a decimal port), so that
/// neither a page nor a name that a web site resolves to 127.0.0.1 reaches the router.
bool is_local_upgrade(std::string_view host, bool has_origin);

/// Serves one accepted TCP connection as plain WebSocket.
boost::asio::awaitable<void> serve_plain(DoorState& door, boost::asio::ip::tcp::socket socket);
/// Serves one accepted TCP connection as WebSocket over TLS with `tls`.
boost::asio::awaitable<void> serve_tls(DoorState& door, boost::asio::ip::tcp::socket socket,
                                       boost::asio::ssl::context& tls);

}  // namespace velnor::test_server::ws_door
