/*
 * Wraps an accepted socket in an unencrypted WebSocket stream and runs the shared session on it.
 */
#include "testing/server/ws_door_session.h"

namespace velnor::test_server::ws_door {

asio::awaitable<void> serve_plain(DoorState& door, asio::ip::tcp::socket socket) {
  co_await session(door, std::make_shared<websocket::stream<beast::tcp_stream>>(std::move(socket)));
}

}  // namespace velnor::test_server::ws_door
