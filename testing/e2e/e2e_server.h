#pragma once
// The protocol test server behind its WebSocket door on 127.0.0.1, for whole clients. The door can be
// taken down (every connection ends, the router keeps queuing each device's frames) and brought back on
// the same port, as a server restart or a lost network looks to a client.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "testing/server/router.h"
#include "testing/server/ws_door.h"

namespace velnor::e2e {

class E2eServer {
 public:
  explicit E2eServer(std::shared_ptr<test_server::ServerClock> clock = std::make_shared<test_server::SystemClock>());
  /// A server of these options (the posture it announces, its limits).
  explicit E2eServer(test_server::RouterOptions options,
                     std::shared_ptr<test_server::ServerClock> clock = std::make_shared<test_server::SystemClock>());
  ~E2eServer();

  /// "ws://127.0.0.1:<port>/ws"; stays the same across drop() and bring_back().
  const std::string& url() const { return url_; }
  test_server::Router& router() { return *router_; }
  /// Connections open now (0 while down).
  std::size_t connections() const;
  /// Connections taken since the server started, across drop() and bring_back().
  std::size_t accepted() const;

  /// Ends every connection and stops listening.
  void drop();
  /// Listens again on the same port.
  void bring_back();

 private:
  std::shared_ptr<test_server::Router> router_;
  std::optional<test_server::WsDoor> door_;
  /// What the doors taken down by drop() had accepted.
  std::size_t accepted_before_ = 0;
  std::uint16_t port_ = 0;
  std::string url_;
};

}  // namespace velnor::e2e
