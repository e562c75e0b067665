/*
 * Runs the scripted server on a loopback port with one background thread. The constructor prepares
 * TLS if asked, listens and starts the thread; the accept loop then spawns a plain or TLS session
 * for each connection. Sessions and the test's thread meet in ServerState: setters and record
 * getters lock its mutex, while pushes are posted to the server thread, which alone touches the
 * outlets. The destructor stops the loop and joins the thread before the state is freed.
 */
#include "testing/ws/ws_test_server.h"

#include <optional>
#include <stdexcept>
#include <thread>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <openssl/ssl.h>

#include "testing/ws/test_ca.h"
#include "testing/ws/ws_test_server_state.h"

namespace velnor::testing {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using ws_server::ServerState;

struct WsTestServer::Impl {
  Options options;
  asio::io_context io;  // first, so that it goes last: the sockets below need it while they close
  tcp::acceptor acceptor{io};
  std::optional<TestCa> ca;
  std::optional<asio::ssl::context> tls;
  ServerState state;
  std::thread thread;

  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [ec, socket] = co_await acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
      // An accept error ends the loop for good; sessions already spawned go on.
      if (ec) co_return;
      boost::system::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);  // as a real server's link does
      {
        // Counted before TLS or the upgrade, so connections that fail there count too. The block
        // releases the mutex before the session, which locks it as well, is spawned.
        std::lock_guard lock(state.mutex);
        ++state.accepts;
      }
      if (tls) {
        asio::co_spawn(io, ws_server::serve_tls(state, std::move(socket), *tls), asio::detached);
      } else {
        asio::co_spawn(io, ws_server::serve_plain(state, std::move(socket)), asio::detached);
      }
    }
  }
};

WsTestServer::WsTestServer(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  if (impl_->options.tls) {
    impl_->ca.emplace();
    const TestCertificate cert =
        impl_->ca->issue(impl_->options.cert_dns_names, impl_->options.cert_ips, impl_->options.rsa_key);
    impl_->tls.emplace(asio::ssl::context::tls_server);
    if (!impl_->options.tls12_only_suites.empty()) {
      SSL_CTX* native = impl_->tls->native_handle();
      // The suite list set below does not govern TLS 1.3, so without this cap a client could
      // negotiate 1.3 and bypass it.
      SSL_CTX_set_max_proto_version(native, TLS1_2_VERSION);
      // Level 0 lets OpenSSL offer whatever the test names, however weak.
      SSL_CTX_set_security_level(native, 0);
      // This fails when the text selects no suite at all; an unknown name beside a known one is
      // passed over.
      if (SSL_CTX_set_cipher_list(native, impl_->options.tls12_only_suites.c_str()) != 1) {
        throw std::runtime_error("test server: unknown TLS suites " + impl_->options.tls12_only_suites);
      }
    }
    impl_->tls->use_certificate_chain(asio::buffer(cert.cert_pem));
    impl_->tls->use_private_key(asio::buffer(cert.key_pem), asio::ssl::context::pem);
  }
  // Port 0 lets the system pick a free port, so several servers can run at once; port() reads the
  // choice back.
  const tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(ep.protocol());
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(ep);
  impl_->acceptor.listen();
  // Spawned before the thread starts, because run() returns at once when it has no work. The
  // socket already listens, so a client may connect as soon as the constructor returns.
  asio::co_spawn(impl_->io, impl_->accept_loop(), asio::detached);
  impl_->thread = std::thread([this] { impl_->io.run(); });
}

WsTestServer::~WsTestServer() {
  // Sessions are not waited for: run() returns after the handler in progress, and their coroutines
  // stay suspended until io is destroyed.
  impl_->io.stop();
  impl_->thread.join();
}

std::string WsTestServer::url(std::string_view path_and_query, std::string_view host) const {
  std::string u = impl_->options.tls ? "wss://" : "ws://";
  u += host;
  u += ':';
  u += std::to_string(port());
  u += path_and_query;
  return u;
}

std::uint16_t WsTestServer::port() const { return impl_->acceptor.local_endpoint().port(); }

const std::string& WsTestServer::ca_pem() const {
  // The method returns a reference, so the empty text for a server without TLS has to outlive the
  // call.
  static const std::string none;
  return impl_->ca ? impl_->ca->cert_pem() : none;
}

void WsTestServer::set_handshake(Handshake h) {
  std::lock_guard lock(impl_->state.mutex);
  impl_->state.handshake = h;
}
void WsTestServer::set_greeting(std::vector<ServerMessage> messages) {
  std::lock_guard lock(impl_->state.mutex);
  impl_->state.greeting = std::move(messages);
}
// Looked up for each binary message, so a new function also answers on connections already open.
// It runs on the server thread.
void WsTestServer::set_reply(std::function<std::vector<ServerMessage>(const Bytes&)> reply) {
  std::lock_guard lock(impl_->state.mutex);
  impl_->state.reply = std::move(reply);
}
void WsTestServer::set_reading(bool reading) {
  std::lock_guard lock(impl_->state.mutex);
  impl_->state.reading = reading;
}

// The message is dropped if nothing has upgraded yet or the newest connection is gone; it does not
// fall back to an older one. The raw pointer stays valid because the thread is joined before Impl
// is freed.
void WsTestServer::push(ServerMessage message) {
  asio::post(impl_->io, [impl = impl_.get(), m = std::move(message)]() mutable {
    if (impl->state.outlets.empty()) return;
    if (auto conn = impl->state.outlets.back().lock()) conn->enqueue(std::move(m));
  });
}

// Entries of ended connections stay in the list, so an index keeps naming the same connection.
// With two upgrades, index 2 is dropped.
void WsTestServer::push_to(std::size_t index, ServerMessage message) {
  asio::post(impl_->io, [impl = impl_.get(), index, m = std::move(message)]() mutable {
    if (index >= impl->state.outlets.size()) return;
    if (auto conn = impl->state.outlets[index].lock()) conn->enqueue(std::move(m));
  });
}

std::size_t WsTestServer::tcp_accepts() const {
  std::lock_guard lock(impl_->state.mutex);
  return impl_->state.accepts;
}
std::size_t WsTestServer::upgrades() const {
  std::lock_guard lock(impl_->state.mutex);
  return impl_->state.upgraded;
}
std::size_t WsTestServer::stalls_closed() const {
  std::lock_guard lock(impl_->state.mutex);
  return impl_->state.stalls_closed;
}
std::vector<Bytes> WsTestServer::received() const {
  std::lock_guard lock(impl_->state.mutex);
  return impl_->state.got;
}
std::vector<std::chrono::steady_clock::time_point> WsTestServer::ping_times() const {
  std::lock_guard lock(impl_->state.mutex);
  return impl_->state.pings;
}
std::string WsTestServer::last_request_head() const {
  std::lock_guard lock(impl_->state.mutex);
  return impl_->state.request_head;
}

// Calls `done` without holding the mutex, so it may use the getters above. It is tested before the
// clock, so it runs at least once even with a zero limit.
bool WsTestServer::wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) const {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace velnor::testing
