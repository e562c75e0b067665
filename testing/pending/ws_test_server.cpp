/*
 * Runs a WebSocket server on a loopback port whose handshake, greeting and replies a test can
 * script, and records what clients do. One thread runs the io_context: accept_loop starts a
 * session per socket, which reads the HTTP request, acts out the chosen handshake, and after an
 * upgrade reads messages until an error. Whatever the server sends passes through the queue of a
 * Connection, be it greeting, reply or push. Settings and records are shared with the test's
 * thread under the mutex, while the outlets are reached from that thread only by posting to the
 * io_context.
 */
#include "testing/ws_test_server.h"

#include <deque>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "testing/test_ca.h"

namespace velnor::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {
constexpr auto as_result = asio::as_tuple(asio::use_awaitable);

// One upgraded connection's sending side, as the server's Impl sees it.
struct Outlet {
  virtual ~Outlet() = default;
  // Plain and TLS connections have different stream types; this common base lets them stand in one
  // list. Call it on the server thread, as the queue behind it has no lock.
  virtual void enqueue(ServerMessage m) = 0;
};
}  // namespace

// io is declared before the acceptor and the held sockets, so these are destroyed while it still
// exists. Keep that order.
struct WsTestServer::Impl {
  Options options;
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::optional<TestCa> ca;
  std::optional<asio::ssl::context> tls;
  std::thread thread;

  mutable std::mutex mutex;
  Handshake handshake = Handshake::accept;
  std::vector<ServerMessage> greeting;
  std::function<std::vector<ServerMessage>(const Bytes&)> reply;
  bool reading = true;
  std::size_t accepts = 0;
  std::size_t upgraded = 0;
  std::vector<Bytes> got;
  std::vector<std::chrono::steady_clock::time_point> pings;
  std::string request_head;
  std::vector<std::weak_ptr<Outlet>> outlets;  // by upgrade order; touched on the server thread only
  std::vector<std::shared_ptr<void>> held;  // stalled sockets, kept open until the server stops

  asio::awaitable<void> accept_loop();
  template <class Next>
  asio::awaitable<void> session(std::shared_ptr<websocket::stream<Next>> ws);
};

namespace {

// Beast allows one write at a time on a stream, so messages queue here and a single drain
// coroutine sends them in order.
template <class Next>
struct Connection : Outlet, std::enable_shared_from_this<Connection<Next>> {
  explicit Connection(std::shared_ptr<websocket::stream<Next>> s) : ws(std::move(s)) {}

  void enqueue(ServerMessage m) override {
    queue.push_back(std::move(m));
    // The flag is set before drain is started, so several messages enqueued in a row start just
    // one.
    if (!writing) {
      writing = true;
      asio::co_spawn(ws->get_executor(), drain(this->shared_from_this()), asio::detached);
    }
  }

  // Holding `self` keeps the connection and its stream alive while a write is pending, even if the
  // session has ended meanwhile.
  static asio::awaitable<void> drain(std::shared_ptr<Connection> self) {
    while (!self->queue.empty()) {
      ServerMessage m = std::move(self->queue.front());
      self->queue.pop_front();
      error_code ec;
      switch (m.kind) {
        case ServerMessage::Kind::binary:
        case ServerMessage::Kind::text: {
          self->ws->binary(m.kind == ServerMessage::Kind::binary);
          auto [e, n] = co_await self->ws->async_write(asio::buffer(m.bytes), as_result);
          (void)n;
          ec = e;
          break;
        }
        case ServerMessage::Kind::ping: {
          auto [e] = co_await self->ws->async_ping({}, as_result);
          ec = e;
          break;
        }
        case ServerMessage::Kind::close: {
          auto [e] = co_await self->ws->async_close(websocket::close_code::normal, as_result);
          ec = e;
          break;
        }
        case ServerMessage::Kind::drop: {
          error_code ignored;
          beast::get_lowest_layer(*self->ws).socket().close(ignored);
          // A made-up error, so that a drop takes the same way out as a failed write: with binary,
          // drop, text queued, the text is discarded.
          ec = asio::error::connection_aborted;
          break;
        }
      }
      if (ec) {
        self->queue.clear();
        break;
      }
    }
    // There is no suspension between finding the queue empty and this line, so no message can slip
    // in and be left without a drain.
    self->writing = false;
  }

  std::shared_ptr<websocket::stream<Next>> ws;
  std::deque<ServerMessage> queue;
  bool writing = false;
};

}  // namespace

template <class Next>
asio::awaitable<void> WsTestServer::Impl::session(std::shared_ptr<websocket::stream<Next>> ws) {
  Handshake mode;
  {
    std::lock_guard lock(mutex);
    // Read once per connection: a later set_handshake applies to sessions that start after it.
    // Over TLS this point comes after the TLS handshake, so each mode acts on the HTTP upgrade
    // alone.
    mode = handshake;
  }
  if (mode == Handshake::stall) {
    std::lock_guard lock(mutex);
    // Without this reference the stream would be destroyed on return and the client would see a
    // close instead of silence.
    held.push_back(ws);
    co_return;
  }
  beast::flat_buffer buffer;
  http::request<http::string_body> req;
  // The request is read here rather than by Beast's accept, so that its head can be recorded and
  // the upgrade refused or spoilt.
  auto [rec, rn] = co_await http::async_read(ws->next_layer(), buffer, req, as_result);
  (void)rn;
  if (rec) co_return;
  {
    std::ostringstream head;
    head << req.base();
    std::lock_guard lock(mutex);
    // Kept before the modes part, so a refused or garbage handshake also leaves its head for
    // last_request_head().
    request_head = head.str();
  }
  if (mode == Handshake::refuse) {
    http::response<http::string_body> res{http::status::forbidden, 11};
    res.set(http::field::content_length, "0");
    co_await http::async_write(ws->next_layer(), res, as_result);
    error_code ignored;
    beast::get_lowest_layer(*ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
    co_return;
  }
  if (mode == Handshake::garbage) {
    static constexpr char junk[] = "\x01\x02 this is not HTTP\r\n\r\n";
    // The size less one leaves out the terminating zero of the literal.
    co_await asio::async_write(ws->next_layer(), asio::buffer(junk, sizeof(junk) - 1), as_result);
    error_code ignored;
    beast::get_lowest_layer(*ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
    co_return;
  }
  // Beast calls this only while a read is in progress, so a connection that does not read records
  // no pings. The pong is sent by Beast itself.
  ws->control_callback([this](websocket::frame_type kind, beast::string_view) {
    if (kind != websocket::frame_type::ping) return;
    std::lock_guard lock(mutex);
    pings.push_back(std::chrono::steady_clock::now());
  });
  auto [aec] = co_await ws->async_accept(req, as_result);
  if (aec) co_return;
  auto conn = std::make_shared<Connection<Next>>(ws);
  std::vector<ServerMessage> hello;
  bool read_it;
  {
    std::lock_guard lock(mutex);
    ++upgraded;
    hello = greeting;
    read_it = reading;
  }
  // Nothing suspends between the count above and the greeting's enqueueing. A test that sees
  // upgrades() rise and then pushes will reach this connection, with its message behind the
  // greeting.
  outlets.push_back(conn);
  for (auto& m : hello) conn->enqueue(std::move(m));
  if (!read_it) {
    std::lock_guard lock(mutex);
    // Holding the connection, not just the stream, keeps its weak entry in outlets alive, so
    // pushes still go out while nothing is read. As `reading` was copied at the upgrade,
    // set_reading does not change a connection already open.
    held.push_back(conn);
    co_return;
  }
  for (;;) {
    beast::flat_buffer in;
    auto [ec, n] = co_await ws->async_read(in, as_result);
    (void)n;
    if (ec) co_return;
    // Text messages are neither recorded nor answered.
    if (!ws->got_binary()) continue;
    const auto data = in.cdata();
    Bytes bytes(static_cast<const std::uint8_t*>(data.data()),
                static_cast<const std::uint8_t*>(data.data()) + data.size());
    std::function<std::vector<ServerMessage>(const Bytes&)> answer;
    {
      std::lock_guard lock(mutex);
      got.push_back(bytes);
      // Copied so that it runs without the lock: the reply function may call received() or the
      // setters, which take the same mutex. It is fetched anew for each message, so set_reply also
      // affects open connections.
      answer = reply;
    }
    if (answer) {
      for (auto& m : answer(bytes)) conn->enqueue(std::move(m));
    }
  }
}

asio::awaitable<void> WsTestServer::Impl::accept_loop() {
  for (;;) {
    auto [ec, socket] = co_await acceptor.async_accept(as_result);
    if (ec) co_return;
    {
      std::lock_guard lock(mutex);
      ++accepts;
    }
    if (tls) {
      auto ws = std::make_shared<websocket::stream<asio::ssl::stream<beast::tcp_stream>>>(
          beast::tcp_stream(std::move(socket)), *tls);
      // The TLS handshake runs in the connection's own coroutine, so a slow client does not hold
      // up the next accept. co_spawn keeps the lambda, and with it the captures, until the
      // coroutine ends.
      asio::co_spawn(
          io,
          [this, ws]() -> asio::awaitable<void> {
            auto [hec] = co_await ws->next_layer().async_handshake(asio::ssl::stream_base::server, as_result);
            if (hec) co_return;
            co_await session(ws);
          },
          asio::detached);
    } else {
      auto ws = std::make_shared<websocket::stream<beast::tcp_stream>>(beast::tcp_stream(std::move(socket)));
      asio::co_spawn(io, session(ws), asio::detached);
    }
  }
}

WsTestServer::WsTestServer(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  if (impl_->options.tls) {
    impl_->ca.emplace();
    // The certificate comes from a CA made for this server; a client has to trust ca_pem() to
    // accept it.
    const TestCertificate cert = impl_->ca->issue(impl_->options.cert_dns_names, impl_->options.cert_ips);
    impl_->tls.emplace(asio::ssl::context::tls_server);
    impl_->tls->use_certificate_chain(asio::buffer(cert.cert_pem));
    impl_->tls->use_private_key(asio::buffer(cert.key_pem), asio::ssl::context::pem);
  }
  const tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(ep.protocol());
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(ep);
  impl_->acceptor.listen();
  asio::co_spawn(impl_->io, impl_->accept_loop(), asio::detached);
  // Started last, when the certificate and the listening socket are ready.
  impl_->thread = std::thread([this] { impl_->io.run(); });
}

WsTestServer::~WsTestServer() {
  // After the join no coroutine runs any more, so Impl can be destroyed without a lock.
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
  // Static, so that the reference returned without TLS stays valid.
  static const std::string none;
  return impl_->ca ? impl_->ca->cert_pem() : none;
}

void WsTestServer::set_handshake(Handshake h) {
  std::lock_guard lock(impl_->mutex);
  impl_->handshake = h;
}
void WsTestServer::set_greeting(std::vector<ServerMessage> messages) {
  std::lock_guard lock(impl_->mutex);
  impl_->greeting = std::move(messages);
}
void WsTestServer::set_reply(std::function<std::vector<ServerMessage>(const Bytes&)> reply) {
  std::lock_guard lock(impl_->mutex);
  impl_->reply = std::move(reply);
}
void WsTestServer::set_reading(bool reading) {
  std::lock_guard lock(impl_->mutex);
  impl_->reading = reading;
}

// Goes to the connection upgraded last. If that one has ended, the message is dropped; it does not
// fall back on an older one.
void WsTestServer::push(ServerMessage message) {
  asio::post(impl_->io, [impl = impl_.get(), m = std::move(message)]() mutable {
    if (impl->outlets.empty()) return;
    if (auto conn = impl->outlets.back().lock()) conn->enqueue(std::move(m));
  });
}

// Counts from 0 in upgrade order. Ended connections keep their place in the list, so index 1 stays
// the second upgrade after the first has gone.
void WsTestServer::push_to(std::size_t index, ServerMessage message) {
  asio::post(impl_->io, [impl = impl_.get(), index, m = std::move(message)]() mutable {
    if (index >= impl->outlets.size()) return;
    if (auto conn = impl->outlets[index].lock()) conn->enqueue(std::move(m));
  });
}

std::size_t WsTestServer::tcp_accepts() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->accepts;
}
std::size_t WsTestServer::upgrades() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->upgraded;
}
std::vector<Bytes> WsTestServer::received() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->got;
}
std::vector<std::chrono::steady_clock::time_point> WsTestServer::ping_times() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->pings;
}
std::string WsTestServer::last_request_head() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->request_head;
}

// Polls `done` without holding the mutex, so it may call the getters above. It is checked before
// the clock: a limit of zero still gives one check, and a deadline passed during the sleep gives
// one more.
bool WsTestServer::wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) const {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace velnor::testing
