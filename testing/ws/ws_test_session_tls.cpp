#include <boost/asio/ssl.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "testing/ws/ws_test_session.h"

namespace velnor::testing::ws_server {

asio::awaitable<void> serve_tls(ServerState& state, tcp::socket socket, asio::ssl::context& tls) {
  auto ws = std::make_shared<websocket::stream<asio::ssl::stream<beast::tcp_stream>>>(
      beast::tcp_stream(std::move(socket)), tls);
  auto [hec] = co_await ws->next_layer().async_handshake(asio::ssl::stream_base::server, as_result);
  if (hec) co_return;
  co_await session(state, std::move(ws));
}

}  // namespace velnor::testing::ws_server
