#include "native/transport/ws_stream.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "core/transport.h"
#include "native/transport/ws_errors.h"

namespace velnor::transport {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace http = beast::http;
using boost::system::error_code;

namespace {
constexpr auto as_result = asio::as_tuple(asio::use_awaitable);

template <class Next>
class WsStreamOver final : public WsStream {
 public:
  template <class... Args>
  explicit WsStreamOver(std::size_t max_message, Args&&... args) : ws_(std::forward<Args>(args)...) {
    ws_.read_message_max(max_message);
  }

  websocket::stream<Next>& ws() { return ws_; }

  asio::awaitable<error_code> write_binary(std::span<const std::uint8_t> bytes) override {
    ws_.binary(true);
    auto [ec, n] = co_await ws_.async_write(asio::buffer(bytes.data(), bytes.size()), as_result);
    (void)n;
    co_return ec;
  }
  asio::awaitable<error_code> ping() override {
    auto [ec] = co_await ws_.async_ping({}, as_result);
    co_return ec;
  }
  asio::awaitable<Read> read(beast::flat_buffer& buffer) override {
    auto [ec, n] = co_await ws_.async_read(buffer, as_result);
    (void)n;
    co_return Read{ec, !ec && ws_.got_text()};
  }
  bool is_open() const override { return ws_.is_open(); }
  void set_control_observer(std::function<void()> observer) override {
    ws_.control_callback([observer = std::move(observer)](websocket::frame_type kind, beast::string_view) {
      if (kind != websocket::frame_type::close) observer();
    });
  }
  void shut() override {
    error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }

 private:
  websocket::stream<Next> ws_;
};

// The plain opening handshake: Beast's default User-Agent is removed, so nothing is added to what RFC 6455
// asks for.
template <class Ws>
asio::awaitable<std::string> upgrade(Ws& ws, const WsTarget& t) {
  ws.set_option(websocket::stream_base::decorator(
      [](websocket::request_type& req) { req.erase(http::field::user_agent); }));
  websocket::response_type res;
  auto [ec] = co_await ws.async_handshake(res, t.host_header, t.target, as_result);
  if (ec == websocket::error::upgrade_declined) co_return http_refusal_text(res.result_int(), res.reason());
  if (ec) co_return ws_error_text(ec);
  co_return std::string();
}

// What OpenSSL said last, after "TLS error: "; its queue is left empty.
std::string tls_setup_text(std::string_view what) {
  std::string text(transport_text::kTls);
  text += what;
  if (const unsigned long e = ERR_peek_last_error(); e != 0) {
    text += ": ";
    const char* reason = ERR_reason_error_string(e);
    text += reason ? reason : "unknown";
  }
  ERR_clear_error();
  return text;
}

std::string tls_failure_text(const error_code& ec, SSL* ssl) {
  std::string text = ws_error_text(ec);
  const long verify = SSL_get_verify_result(ssl);
  if (verify != X509_V_OK) {
    text += " (";
    text += X509_verify_cert_error_string(verify);
    text += ')';
  }
  return text;
}
// Each message leaves as soon as it is written: with Nagle's algorithm on, a send that follows an
// unacknowledged one waits for the peer's delayed acknowledgement (40 ms on Linux). Beast writes a whole
// frame, header and payload, in one gather write, so no frame goes out in pieces. A socket that refuses
// the option still works, only slower: the failure is ignored.
void send_without_delay(asio::ip::tcp::socket& socket) {
  error_code ignored;
  socket.set_option(asio::ip::tcp::no_delay(true), ignored);
}
}  // namespace

Result<std::shared_ptr<asio::ssl::context>, std::string> make_tls_client_context(std::string_view roots_pem) {
  auto ctx = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
  SSL_CTX* native = ctx->native_handle();
  if (SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION) != 1) {
    return unexpected(tls_setup_text("cannot set the protocol floor"));
  }
  if (SSL_CTX_set_cipher_list(native, kTls12CipherSuites) != 1) {
    return unexpected(tls_setup_text("cannot set the cipher suites"));
  }
  ctx->set_verify_mode(asio::ssl::verify_peer);
  X509_STORE* store = X509_STORE_new();
  if (!store) return unexpected(tls_setup_text("cannot make the certificate store"));
  BIO* bio = BIO_new_mem_buf(roots_pem.data(), static_cast<int>(roots_pem.size()));
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    X509_STORE_add_cert(store, cert);
    X509_free(cert);
  }
  BIO_free(bio);
  ERR_clear_error();  // the end of the PEM text reads as an error
  SSL_CTX_set_cert_store(native, store);
  return ctx;
}

asio::awaitable<Result<std::shared_ptr<WsStream>, std::string>> connect_ws(WsTarget t,
                                                                           std::shared_ptr<asio::ssl::context> tls,
                                                                           std::shared_ptr<ConnectAbort> abort,
                                                                           std::size_t max_message) {
  auto ex = co_await asio::this_coro::executor;
  // Whatever step runs when the connect is given up on is stopped there; the hook never outlives this
  // frame.
  struct Disarm {
    ConnectAbort& abort;
    ~Disarm() { abort.on_abort({}); }
  } disarm{*abort};
  const auto gave_up = [&] { return unexpected(ws_error_text(asio::error::operation_aborted)); };

  asio::ip::tcp::resolver resolver(ex);
  abort->on_abort([&resolver] { resolver.cancel(); });
  auto [rec, endpoints] = co_await resolver.async_resolve(t.host, t.port, as_result);
  if (abort->aborted()) co_return gave_up();
  if (rec) co_return unexpected(ws_error_text(rec));

  if (!t.tls) {
    // The name was a loopback one; what it resolves to must be too, or nothing is connected.
    for (const auto& entry : endpoints) {
      if (!is_loopback_address(entry.endpoint().address())) co_return unexpected(url_error_text(kPlainWsRemoteError));
    }
    auto s = std::make_shared<WsStreamOver<beast::tcp_stream>>(max_message, ex);
    abort->on_abort([raw = s.get()] { raw->shut(); });
    auto [cec, ep] = co_await beast::get_lowest_layer(s->ws()).async_connect(endpoints, as_result);
    (void)ep;
    if (abort->aborted()) co_return gave_up();
    if (cec) co_return unexpected(ws_error_text(cec));
    send_without_delay(beast::get_lowest_layer(s->ws()).socket());
    std::string failed = co_await upgrade(s->ws(), t);
    if (abort->aborted()) co_return gave_up();
    if (!failed.empty()) co_return unexpected(std::move(failed));
    co_return std::shared_ptr<WsStream>(std::move(s));
  }

  if (!tls) co_return unexpected(std::string(ws_error_text(asio::error::no_protocol_option)));
  auto s = std::make_shared<WsStreamOver<asio::ssl::stream<beast::tcp_stream>>>(max_message, ex, *tls);
  SSL* ssl = s->ws().next_layer().native_handle();
  // The certificate is checked against the URL's host; a check that cannot be set up fails the connect,
  // before anything is connected, rather than leaving the name unchecked.
  if (t.host_is_ip) {
    if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), t.host.c_str()) != 1) {
      co_return unexpected(tls_setup_text("cannot set the expected IP address"));
    }
  } else if (SSL_set_tlsext_host_name(ssl, t.host.c_str()) != 1 || SSL_set1_host(ssl, t.host.c_str()) != 1) {
    co_return unexpected(tls_setup_text("cannot set the expected host name"));
  }
  abort->on_abort([raw = s.get()] { raw->shut(); });
  auto [cec, ep] = co_await beast::get_lowest_layer(s->ws()).async_connect(endpoints, as_result);
  (void)ep;
  if (abort->aborted()) co_return gave_up();
  if (cec) co_return unexpected(ws_error_text(cec));
  send_without_delay(beast::get_lowest_layer(s->ws()).socket());
  auto [hec] = co_await s->ws().next_layer().async_handshake(asio::ssl::stream_base::client, as_result);
  if (abort->aborted()) co_return gave_up();
  if (hec) co_return unexpected(tls_failure_text(hec, ssl));
  std::string failed = co_await upgrade(s->ws(), t);
  if (abort->aborted()) co_return gave_up();
  if (!failed.empty()) co_return unexpected(std::move(failed));
  co_return std::shared_ptr<WsStream>(std::move(s));
}

}  // namespace velnor::transport
