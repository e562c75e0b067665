#pragma once
// One session of the WebSocket door over a Beast stream of any lower layer: the upgrade (on the door's
// path only), then the connection joined to the router until either side ends it. Included only by the
// two session files.

#include <chrono>
#include <string_view>

#include <boost/asio/post.hpp>

#include "testing/server/ws_door.h"
#include "testing/server/ws_door_state.h"
#include "testing/ws/ws_test_session.h"

namespace velnor::test_server::ws_door {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using testing::ServerMessage;
using testing::ws_server::as_result;
// The write queue of one connection: the WebSocket test server's, which sends binary messages in order.
template <class Next>
using Outbox = testing::ws_server::Connection<Next>;

inline constexpr std::chrono::seconds kUpgradeLimit{10};

// The part of a request target before its query.
inline std::string_view target_path(std::string_view target) { return target.substr(0, target.find('?')); }

template <class Next>
asio::awaitable<void> session(DoorState& door, std::shared_ptr<websocket::stream<Next>> ws) {
  if (door.stopping) co_return;
  const std::uint64_t number = ++door.last_session;
  door.closers[number] = [weak = std::weak_ptr(ws)] {
    if (auto s = weak.lock()) {
      boost::system::error_code ignored;
      beast::get_lowest_layer(*s).socket().close(ignored);
    }
  };
  struct Forget {
    DoorState& door;
    std::uint64_t number;
    ~Forget() { door.closers.erase(number); }
  } forget{door, number};

  beast::flat_buffer buffer;
  http::request<http::string_body> req;
  beast::get_lowest_layer(*ws).expires_after(kUpgradeLimit);
  auto [rec, rn] = co_await http::async_read(ws->next_layer(), buffer, req, as_result);
  (void)rn;
  if (rec) co_return;
  const auto answer = [&](http::status status, std::string_view type, std::string body) -> asio::awaitable<void> {
    http::response<http::string_body> res{status, req.version()};
    res.set(http::field::content_type, type);
    res.body() = std::move(body);
    res.prepare_payload();
    co_await http::async_write(ws->next_layer(), res, as_result);
  };
  const auto refuse = [&](http::status status, std::string_view text) {
    return answer(status, "text/plain", std::string(text));
  };
  // The server's version document, as a Velnor server gives it at "/version" beside the WebSocket: the
  // protocol version it speaks (no identity provider: this server takes any auth text).
  if (!websocket::is_upgrade(req) && req.method() == http::verb::get && target_path(req.target()) == "/version") {
    if (!is_local_upgrade(req[http::field::host], req.find(http::field::origin) != req.end()))
      co_return co_await refuse(http::status::forbidden, "forbidden: only local programs may connect\n");
    co_return co_await answer(http::status::ok, "application/json",
                              "{\"protocol_version\":" + std::to_string(door.router->options().protocol_version) + "}");
  }
  // A link's preview ("/unfurl?url=…") and a GIF search ("/giphy/search?q=…"): this server reads no page
  // and asks no GIF service, so every link and every query is given the same answer.
  const std::string_view made_up = target_path(req.target()) == "/unfurl"         ? kTestLinkPreview
                                   : target_path(req.target()) == "/giphy/search" ? kTestGifResults
                                                                                  : std::string_view();
  if (!websocket::is_upgrade(req) && req.method() == http::verb::get && !made_up.empty()) {
    if (!is_local_upgrade(req[http::field::host], req.find(http::field::origin) != req.end()))
      co_return co_await refuse(http::status::forbidden, "forbidden: only local programs may connect\n");
    co_return co_await answer(http::status::ok, "application/json", std::string(made_up));
  }
  if (!websocket::is_upgrade(req) || target_path(req.target()) != door.path)
    co_return co_await refuse(http::status::not_found, "not found\n");
  if (!is_local_upgrade(req[http::field::host], req.find(http::field::origin) != req.end()))
    co_return co_await refuse(http::status::forbidden, "forbidden: only local programs may connect\n");
  beast::get_lowest_layer(*ws).expires_never();
  ws->set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
  ws->read_message_max(door.router->options().max_frame_bytes);
  auto [aec] = co_await ws->async_accept(req, as_result);
  if (aec) co_return;

  auto outbox = std::make_shared<Outbox<Next>>(ws);
  const auto executor = ws->get_executor();
  Router& router = *door.router;
  const ConnectionId id = router.open_connection(
      [weak = std::weak_ptr(outbox), executor](std::vector<std::uint8_t> b) {
        asio::post(executor, [weak, b = std::move(b)]() mutable {
          if (auto out = weak.lock()) out->enqueue(ServerMessage::binary(std::move(b)));
        });
      },
      // The router ended it: the socket closes on the door's thread, after what was already queued to it.
      [weak = std::weak_ptr(ws), executor] {
        asio::post(executor, [weak] {
          if (auto s = weak.lock()) {
            boost::system::error_code ignored;
            beast::get_lowest_layer(*s).socket().close(ignored);
          }
        });
      },
      // A link fault breaks it: after what is queued, a frame cut in its middle, or the end alone.
      [weak = std::weak_ptr(outbox), executor](std::vector<std::uint8_t> b) {
        asio::post(executor, [weak, b = std::move(b)]() mutable {
          if (auto out = weak.lock()) out->enqueue(b.empty() ? ServerMessage::drop() : ServerMessage::cut(std::move(b)));
        });
      });
  ++door.open;
  ++door.accepted;
  // However the session ends (its end, or the door's io_context going away), the router hears of it.
  struct Joined {
    DoorState& door;
    ConnectionId id;
    ~Joined() {
      door.router->close_connection(id);
      --door.open;
    }
  } joined{door, id};

  for (;;) {
    beast::flat_buffer in;
    auto [ec, n] = co_await ws->async_read(in, as_result);
    (void)n;
    if (ec) co_return;
    if (!ws->got_binary()) continue;  // the protocol speaks binary messages only
    const auto data = in.cdata();
    router.receive(id, {static_cast<const std::uint8_t*>(data.data()), data.size()});
  }
}

}  // namespace velnor::test_server::ws_door
