#include "testing/server/ws_door.h"

#include <optional>
#include <thread>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "base/loopback.h"
#include "testing/server/ws_door_state.h"
#include "testing/ws/test_ca.h"

namespace velnor::test_server {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
constexpr auto as_result = asio::as_tuple(asio::use_awaitable);

namespace ws_door {

// Splits the host into name and port before the loopback check: "[::1]:8080" gives "::1" and
// ":8080", "localhost:80" gives "localhost" and ":80". A bare "::1" is refused, because its first
// colon leaves an empty name.
bool is_local_upgrade(std::string_view host, bool has_origin) {
  if (has_origin) return false;
  std::string_view name = host;
  std::string_view port;
  if (host.starts_with('[')) {
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos) return false;
    name = host.substr(1, close - 1);
    port = host.substr(close + 1);
  } else if (const std::size_t colon = host.find(':'); colon != std::string_view::npos) {
    name = host.substr(0, colon);
    port = host.substr(colon);
  }
  if (!port.empty()) {
    // "localhost:" has nothing left after this and is refused, unlike "localhost", which skips the
    // port check.
    port.remove_prefix(1);
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos) return false;
  }
  return !name.empty() && is_loopback_host(name);
}

}  // namespace ws_door

struct WsDoor::Impl {
  WsDoorOptions options;
  ws_door::DoorState state;  // before the io_context: sessions destroyed with it still report to the router
  asio::io_context io;
  // The acceptor and the ticker come after the io_context they are bound to, so they are destroyed
  // before it.
  tcp::acceptor acceptor{io};
  asio::steady_timer ticker{io};
  std::optional<testing::TestCa> ca;
  std::optional<asio::ssl::context> tls;
  std::thread thread;
  bool stopped = false;

  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [ec, socket] = co_await acceptor.async_accept(as_result);
      // Closing the acceptor completes the pending accept with an error, which ends this loop.
      if (ec) co_return;
      // Replies and pushes leave at once rather than behind the client's delayed acknowledgement.
      boost::system::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      if (tls) {
        asio::co_spawn(io, ws_door::serve_tls(state, std::move(socket), *tls), asio::detached);
      } else {
        asio::co_spawn(io, ws_door::serve_plain(state, std::move(socket)), asio::detached);
      }
    }
  }

  asio::awaitable<void> tick_loop() {
    for (;;) {
      // The interval counts from the end of the previous tick, so a slow tick delays the next one
      // instead of bunching them.
      ticker.expires_after(options.tick_interval);
      auto [ec] = co_await ticker.async_wait(as_result);
      // A wait that had already fired when the door stopped completes without an error: the flag ends it.
      if (ec || state.stopping) co_return;
      state.router->tick();
    }
  }

  // On the door's thread: nothing new is accepted, every connection ends, the ticker stops; the
  // io_context then runs out of work.
  void close_all() {
    // Set first, so that a session spawned but not yet begun sees it and returns at once.
    state.stopping = true;
    boost::system::error_code ignored;
    acceptor.close(ignored);
    ticker.cancel();
    // A copy, because each session erases its own entry from the map when it ends.
    const auto closers = state.closers;
    for (const auto& [number, close] : closers) close();
  }
};

WsDoor::WsDoor(std::shared_ptr<Router> router, WsDoorOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  impl_->state.router = std::move(router);
  impl_->state.path = impl_->options.path;
  if (impl_->options.tls) {
    impl_->ca.emplace();
    const testing::TestCertificate cert = impl_->ca->issue({"localhost"}, {"127.0.0.1"});
    impl_->tls.emplace(asio::ssl::context::tls_server);
    impl_->tls->use_certificate_chain(asio::buffer(cert.cert_pem));
    impl_->tls->use_private_key(asio::buffer(cert.key_pem), asio::ssl::context::pem);
  }
  const tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), impl_->options.port);
  impl_->acceptor.open(ep.protocol());
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(ep);
  impl_->acceptor.listen();
  // With port 0 the system has chosen one by now; url() and port() report this value.
  impl_->options.port = impl_->acceptor.local_endpoint().port();
  // Spawned before the thread starts, since run() returns at once when the io_context has no work.
  asio::co_spawn(impl_->io, impl_->accept_loop(), asio::detached);
  if (impl_->options.tick_interval.count() > 0) asio::co_spawn(impl_->io, impl_->tick_loop(), asio::detached);
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

WsDoor::~WsDoor() { stop(); }

void WsDoor::stop() {
  if (impl_->stopped) return;
  impl_->stopped = true;
  // join() returns once run() has no work left, so stop() must not be called from the door's own
  // thread.
  asio::post(impl_->io, [impl = impl_.get()] { impl->close_all(); });
  impl_->thread.join();
}

std::string WsDoor::url() const {
  return std::string(impl_->options.tls ? "wss://" : "ws://") + "127.0.0.1:" + std::to_string(impl_->options.port) +
         impl_->options.path;
}

std::uint16_t WsDoor::port() const { return impl_->options.port; }

const std::string& WsDoor::ca_pem() const {
  // Static, so that the returned reference stays valid after the call.
  static const std::string none;
  return impl_->ca ? impl_->ca->cert_pem() : none;
}

std::size_t WsDoor::connections() const { return impl_->state.open.load(); }
std::size_t WsDoor::accepted() const { return impl_->state.accepted.load(); }

}  // namespace velnor::test_server
