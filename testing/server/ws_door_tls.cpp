/*
 * Completes the TLS handshake on an accepted socket, then runs the shared session over the
 * encrypted stream.
 */
#include <boost/asio/ssl.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "testing/server/ws_door_session.h"

namespace velnor::test_server::ws_door {

asio::awaitable<void> serve_tls(DoorState& door, asio::ip::tcp::socket socket, asio::ssl::context& tls) {
  auto ws = std::make_shared<websocket::stream<asio::ssl::stream<beast::tcp_stream>>>(
      beast::tcp_stream(std::move(socket)), tls);
  // Bounds the handshake, so a silent client is dropped; session() restarts the limit for the
  // upgrade request.
  beast::get_lowest_layer(*ws).expires_after(kUpgradeLimit);
  auto [hec] = co_await ws->next_layer().async_handshake(asio::ssl::stream_base::server, as_result);
  if (hec) co_return;
  co_await session(door, std::move(ws));
}

}  // namespace velnor::test_server::ws_door
