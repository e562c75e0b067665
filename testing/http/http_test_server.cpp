/*
 * Answers HTTP requests on a loopback port with whatever the test's handler returns, and notes
 * what was asked. The constructor binds and listens, then starts one thread that runs the
 * io_context. There accept_loop gives each connection its own serve coroutine, which does the TLS
 * handshake if there is one and hands the stream to answer for a single request and reply. The
 * test's thread meets the server's in the request list and the connection count, which the mutex
 * guards. The handler, the TLS context and the port are set before the thread starts and are read
 * without a lock.
 */
#include "testing/http/http_test_server.h"

#include <mutex>
#include <stdexcept>
#include <thread>
#include <tuple>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

namespace velnor::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {
// Errors come back as values in a tuple instead of exceptions, so a client that goes away just
// ends its coroutine.
constexpr auto kAsTuple = asio::as_tuple(asio::use_awaitable);

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // The cast matters: std::tolower is undefined for a negative char, which a byte above 0x7f can
  // be.
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}
}  // namespace

std::optional<std::string> HttpTestRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (same_name(n, name)) return v;
  return std::nullopt;
}

// The acceptor is built from io, so io must stay declared before it; members are destroyed in
// reverse order, so the acceptor also goes first.
struct HttpTestServer::State {
  Handler handler;
  bool tls = false;
  asio::io_context io;
  std::optional<asio::ssl::context> tls_context;
  tcp::acceptor acceptor{io};
  std::uint16_t port = 0;
  mutable std::mutex mutex;
  std::vector<HttpTestRequest> requests;
  std::size_t connections = 0;
  std::thread thread;
};

namespace {

template <class Stream>
asio::awaitable<void> answer_in_parts(Stream& stream, const HttpTestReply& reply) {
  // The message carries a header only; the body bytes are written by hand below so that each part
  // is a write of its own.
  bhttp::response<bhttp::empty_body> res{static_cast<bhttp::status>(reply.status), 11};
  if (!reply.content_type.empty()) res.set(bhttp::field::content_type, reply.content_type);
  for (const auto& [name, value] : reply.headers) res.insert(name, value);
  std::size_t total = 0;
  for (const auto& part : reply.parts) total += part.size();
  // For the parts "ab" and "cde" the header announces 5 bytes; in chunked form the same parts go
  // out as a chunk of 2, a chunk of 3 and a closing chunk of length zero.
  if (reply.announce_length) {
    res.content_length(total);
  } else {
    res.chunked(true);
  }
  res.keep_alive(false);
  bhttp::response_serializer<bhttp::empty_body> head(res);
  auto [hec, head_bytes] = co_await bhttp::async_write_header(stream, head, kAsTuple);
  (void)head_bytes;
  if (hec) co_return;
  for (std::size_t i = 0; i < reply.parts.size(); ++i) {
    // The first part follows the header at once. For a later one the pause comes before the hook,
    // so before_part runs just ahead of the write.
    if (i > 0) {
      if (reply.pause.count() > 0) {
        asio::steady_timer wait(co_await asio::this_coro::executor, reply.pause);
        co_await wait.async_wait(kAsTuple);
      }
      if (reply.before_part) reply.before_part(i);
    }
    const auto& part = reply.parts[i];
    error_code ec;
    if (reply.announce_length) {
      std::tie(ec, std::ignore) = co_await asio::async_write(stream, asio::buffer(part), kAsTuple);
    } else {
      std::tie(ec, std::ignore) = co_await asio::async_write(stream, bhttp::make_chunk(asio::buffer(part)), kAsTuple);
    }
    if (ec) co_return;
  }
  // Without this last chunk the client could not tell a finished body from a connection cut short.
  if (!reply.announce_length) co_await asio::async_write(stream, bhttp::make_chunk_last(), kAsTuple);
}

template <class Stream>
asio::awaitable<void> answer(HttpTestServer::State& st, Stream& stream) {
  beast::flat_buffer buffer;
  bhttp::request<bhttp::string_body> req;
  auto [rec, n] = co_await bhttp::async_read(stream, buffer, req, kAsTuple);
  (void)n;
  if (rec) co_return;
  HttpTestRequest seen{std::string(req.method_string()), std::string(req.target()), {}, req.body()};
  for (const auto& f : req) seen.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
  {
    // Recorded before the handler runs, so a client that has its reply can count on finding the
    // request in requests(). The lock is released first, which lets the handler call requests()
    // itself.
    std::lock_guard lock(st.mutex);
    st.requests.push_back(seen);
  }
  // The handler runs on the server's only thread, so while it blocks no other connection moves on.
  // A reply's delay is a timer and holds up this connection alone.
  const HttpTestReply reply = st.handler(seen);
  if (reply.delay.count() > 0) {
    asio::steady_timer wait(co_await asio::this_coro::executor, reply.delay);
    co_await wait.async_wait(kAsTuple);
  }
  // Returning destroys the stream in serve, and that closes the socket. The delay above has
  // already passed, for this kind and for hang too.
  if (reply.kind == HttpTestReply::Kind::close) co_return;
  if (reply.kind == HttpTestReply::Kind::hang) {
    asio::steady_timer forever(co_await asio::this_coro::executor, std::chrono::hours(1));
    co_await forever.async_wait(kAsTuple);
    co_return;
  }
  // Parts take the place of the body: when there are some, reply.body is not looked at.
  if (!reply.parts.empty()) {
    co_await answer_in_parts(stream, reply);
    co_return;
  }
  bhttp::response<bhttp::string_body> res{static_cast<bhttp::status>(reply.status), 11};
  if (!reply.content_type.empty()) res.set(bhttp::field::content_type, reply.content_type);
  for (const auto& [name, value] : reply.headers) res.insert(name, value);
  // A 1xx, 204 or 304 reply has no body (Beast refuses to write one).
  const bool bodiless = reply.status < 200 || reply.status == 204 || reply.status == 304;
  if (!bodiless) res.body() = reply.body;
  res.prepare_payload();
  // One request per connection: the reply says so to the client, and the socket closes when serve
  // ends.
  res.keep_alive(false);
  co_await bhttp::async_write(stream, res, kAsTuple);
}

asio::awaitable<void> serve(HttpTestServer::State& st, tcp::socket socket) {
  beast::tcp_stream tcp_stream(std::move(socket));
  if (!st.tls) {
    co_await answer(st, tcp_stream);
    co_return;
  }
  beast::ssl_stream<beast::tcp_stream> stream(std::move(tcp_stream), *st.tls_context);
  auto [hec] = co_await stream.async_handshake(asio::ssl::stream_base::server, kAsTuple);
  if (hec) co_return;
  co_await answer(st, stream);
}

asio::awaitable<void> accept_loop(HttpTestServer::State& st) {
  for (;;) {
    auto [ec, socket] = co_await st.acceptor.async_accept(kAsTuple);
    if (ec) co_return;
    {
      // Counted at the TCP accept, so a connection whose TLS handshake fails later is in the
      // number too.
      std::lock_guard lock(st.mutex);
      ++st.connections;
    }
    asio::co_spawn(st.io, serve(st, std::move(socket)), asio::detached);
  }
}

}  // namespace

HttpTestServer::HttpTestServer(Handler handler, std::optional<TestCertificate> tls, std::string tls12_only_suites)
    : state_(std::make_shared<State>()) {
  state_->handler = std::move(handler);
  if (tls) {
    state_->tls = true;
    auto& ctx = state_->tls_context.emplace(asio::ssl::context::tls_server);
    if (!tls12_only_suites.empty()) {
      SSL_CTX* native = ctx.native_handle();
      // The cipher list below does not govern TLS 1.3 suites, so without this cap a client could
      // agree on one the test never named.
      SSL_CTX_set_max_proto_version(native, TLS1_2_VERSION);
      SSL_CTX_set_security_level(native, 0);  // offers whatever the test names
      // OpenSSL fails here only when no suite of the list can be used; one known name among
      // unknown ones is enough. The throw comes before the thread starts, so there is nothing to
      // join.
      if (SSL_CTX_set_cipher_list(native, tls12_only_suites.c_str()) != 1)
        throw std::runtime_error("http test server: unknown TLS suites " + tls12_only_suites);
    }
    ctx.use_certificate_chain(asio::buffer(tls->cert_pem));
    ctx.use_private_key(asio::buffer(tls->key_pem), asio::ssl::context::pem);
  }
  // Port 0 lets the system pick a free port, read back below. As listen() is done before the
  // constructor returns, a client may connect straight away.
  const tcp::endpoint at(asio::ip::make_address("127.0.0.1"), 0);
  state_->acceptor.open(at.protocol());
  state_->acceptor.bind(at);
  state_->acceptor.listen();
  state_->port = state_->acceptor.local_endpoint().port();
  asio::co_spawn(state_->io, accept_loop(*state_), asio::detached);
  state_->thread = std::thread([st = state_.get()] { st->io.run(); });
}

HttpTestServer::~HttpTestServer() {
  // Ends run() even with a hanging reply's timer pending. The join must come before the state
  // goes, since the thread uses it through a plain pointer.
  state_->io.stop();
  state_->thread.join();
}

std::uint16_t HttpTestServer::port() const { return state_->port; }

std::string HttpTestServer::base_url(std::string_view host) const {
  return std::string(state_->tls ? "https://" : "http://") + std::string(host) + ":" + std::to_string(state_->port);
}

std::vector<HttpTestRequest> HttpTestServer::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

std::size_t HttpTestServer::connections() const {
  std::lock_guard lock(state_->mutex);
  return state_->connections;
}

}  // namespace velnor::testing
