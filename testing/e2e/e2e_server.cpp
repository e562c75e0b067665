/*
 * Keeps one router for the server's whole life behind a replaceable door, so the router's state,
 * the port and the accepted count outlast each door.
 */
#include "testing/e2e/e2e_server.h"

#include <utility>

namespace velnor::e2e {

namespace {
// Schedules (scheduled posts, expiries) fire within this of their time.
constexpr std::chrono::milliseconds kTick{20};
}  // namespace

E2eServer::E2eServer(std::shared_ptr<test_server::ServerClock> clock)
    : E2eServer(test_server::RouterOptions{}, std::move(clock)) {}

E2eServer::E2eServer(test_server::RouterOptions options, std::shared_ptr<test_server::ServerClock> clock)
    : router_(std::make_shared<test_server::Router>(std::move(options), std::move(clock))) {
  // Port 0 lets the system pick a free port, read back below so that bring_back() can bind the
  // same one.
  door_.emplace(router_, test_server::WsDoorOptions{.port = 0, .tick_interval = kTick});
  port_ = door_->port();
  url_ = door_->url();
}

E2eServer::~E2eServer() { door_.reset(); }

std::size_t E2eServer::connections() const { return door_ ? door_->connections() : 0; }

std::size_t E2eServer::accepted() const { return accepted_before_ + (door_ ? door_->accepted() : 0); }

void E2eServer::drop() {
  // Taken before the reset, as the count goes with the door: 2 accepted, a drop, then 1 more makes
  // accepted() 3.
  if (door_) accepted_before_ += door_->accepted();
  door_.reset();
}

void E2eServer::bring_back() {
  if (!door_) door_.emplace(router_, test_server::WsDoorOptions{.port = port_, .tick_interval = kTick});
}

}  // namespace velnor::e2e
