#include "testing/ws/ws_test_session.h"

namespace velnor::testing::ws_server {

asio::awaitable<void> serve_plain(ServerState& state, tcp::socket socket) {
  auto ws = std::make_shared<websocket::stream<beast::tcp_stream>>(beast::tcp_stream(std::move(socket)));
  co_await session(state, std::move(ws));
}

}  // namespace velnor::testing::ws_server
