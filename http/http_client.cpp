/*
 * Sends each HTTP/1.1 request over a connection of its own, with TLS or, to loopback hosts, in
 * plain text. HttpClient::build prepares a TLS context that the client's requests share; send
 * parses the URL and starts run_request on a new strand, where resolving, connecting, the
 * handshake and the exchange follow one another under a single watchdog timer. A failure before
 * the reply's header comes back as an HttpError. Once a header has arrived the caller gets a
 * response, with body_error set if its body could not be read. Redirects are returned like any
 * other reply.
 */
#include "http/http_client.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <functional>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/url/parse.hpp>

#include "base/loopback.h"
#include "base/tls_suites.h"

namespace velnor::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using boost::system::error_code;

// Filled by build and then handed to requests as a pointer to const. Each running request holds
// its own reference, so the options and the TLS context outlive the client object if need be.
struct HttpClient::Shared {
  HttpOptions options;
  std::shared_ptr<asio::ssl::context> tls;
};

namespace {

// Makes an awaited operation return its error code as a value instead of throwing, which is why
// each step below checks a code.
constexpr auto kAsTuple = asio::as_tuple(asio::use_awaitable);
constexpr std::uint32_t kHeaderLimit = 64 * 1024;

// Appends the oldest queued OpenSSL error, if there is one, then empties the thread's queue so
// that leftovers cannot turn up in a later message.
std::string openssl_error_text(std::string_view what) {
  std::string out(what);
  if (const unsigned long e = ERR_get_error(); e != 0) {
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    out += ": ";
    out += buf;
  }
  ERR_clear_error();
  return out;
}

// Adds every certificate of `pem` to the context's store; fails when there is none.
Result<void, std::string> add_roots(SSL_CTX* ctx, std::string_view pem) {
  X509_STORE* store = SSL_CTX_get_cert_store(ctx);
  // The BIO reads the PEM text in place, without a copy, so the text must stay alive until
  // BIO_free.
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (bio == nullptr) return unexpected(openssl_error_text("cannot read the extra root certificates"));
  int added = 0;
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    // The store takes its own reference to the certificate, so the free below releases only the
    // one from reading.
    if (X509_STORE_add_cert(store, cert) == 1) ++added;
    X509_free(cert);
  }
  BIO_free(bio);
  ERR_clear_error();  // the end of the PEM text reads as an error
  if (added == 0) return unexpected(std::string("no certificate in the extra root certificates"));
  return {};
}

// Where a request goes, from its URL.
struct Target {
  bool tls = false;
  std::string host;  // without brackets
  bool host_is_ip = false;
  std::string port;
  std::string host_header;
  std::string path_and_query;
};

HttpError url_error(std::string cause) { return HttpError{HttpErrorKind::Url, "invalid request URL", {std::move(cause)}}; }

Result<Target, HttpError> parse_target(const std::string& url) {
  // An absolute URI has no fragment in its grammar, so a URL with "#" fails here.
  const auto parsed = boost::urls::parse_absolute_uri(url);
  if (!parsed) return unexpected(url_error(parsed.error().message()));
  const boost::urls::url_view u = *parsed;
  Target t;
  if (u.scheme_id() == boost::urls::scheme::https) {
    t.tls = true;
  } else if (u.scheme_id() != boost::urls::scheme::http) {
    return unexpected(url_error("URL scheme is not http or https"));
  }
  if (!u.has_authority() || u.host_address().empty()) return unexpected(url_error("no host name in the URL"));
  if (u.has_userinfo()) return unexpected(url_error("credentials in the URL are not supported"));
  t.host = std::string(u.host_address());
  // Plain http is refused for any host that is not loopback. This checks the name only;
  // run_request checks the resolved addresses as well.
  if (!t.tls && !is_loopback_host(t.host)) return unexpected(url_error(std::string(kPlainHttpRemote)));
  t.host_is_ip = u.host_type() == boost::urls::host_type::ipv4 || u.host_type() == boost::urls::host_type::ipv6;
  // An https URL without port and path gets port "443" and the path "/"; one with port 8443, path
  // /a and query b=1 gets "8443" and "/a?b=1".
  t.port = u.has_port() && !u.port().empty() ? std::string(u.port()) : (t.tls ? "443" : "80");
  // Keeps the brackets of an IPv6 address and a port given in the URL, unlike host, which is the
  // bare form for the resolver and the certificate check.
  t.host_header = std::string(u.encoded_host_and_port());
  t.path_and_query = std::string(u.encoded_path());
  if (t.path_and_query.empty()) t.path_and_query = "/";
  if (u.has_query()) {
    t.path_and_query += '?';
    t.path_and_query += std::string(u.encoded_query());
  }
  return t;
}

// The I/O of one request. The watchdog and the request's steps all run on one strand.
struct Exchange {
  explicit Exchange(const asio::any_io_executor& ex) : resolver(ex), watchdog(ex) {}
  asio::ip::tcp::resolver resolver;
  asio::steady_timer watchdog;
  // At most one of the two streams exists, and neither does until the name is resolved; stop
  // therefore tests both.
  std::optional<beast::tcp_stream> plain;
  std::optional<beast::ssl_stream<beast::tcp_stream>> secure;
  bool timed_out = false;

  // Cancelling and closing make the pending operation complete with an error, which resumes the
  // request's coroutine so that it can return.
  void stop() {
    resolver.cancel();
    if (plain) plain->close();
    if (secure) beast::get_lowest_layer(*secure).close();
  }
};

// Builds the error for a failed step. After the watchdog has fired the kind is Timeout whatever
// the step reports, since the step itself sees only an aborted operation. It holds references, so
// the Exchange and the URL must outlive it; in run_request both do.
class Failures {
 public:
  Failures(const Exchange& x, const std::string& url) : x_(x), url_(url) {}
  HttpError operator()(HttpErrorKind kind, std::string step, std::string detail) const {
    std::string message = (kind == HttpErrorKind::Body ? "error reading the reply body from url (" : "error sending request for url (") + url_ + ")";
    if (x_.timed_out) return HttpError{HttpErrorKind::Timeout, std::move(message), {"operation timed out"}};
    return HttpError{kind, std::move(message), {std::move(step), std::move(detail)}};
  }
  HttpError operator()(HttpErrorKind kind, std::string step, const error_code& ec) const {
    return (*this)(kind, std::move(step), ec.message());
  }

 private:
  const Exchange& x_;
  const std::string& url_;
};

// How a reply's body is read: its size limit and who hears of each piece.
struct BodyReading {
  std::size_t limit = kDefaultMaxBodyBytes;
  std::function<void(const BodyChunk&)> on_chunk;
};

// Reads the body after its header, piece by piece when someone listens, at once otherwise.
template <class Stream>
asio::awaitable<error_code> read_body(Stream& stream, beast::flat_buffer& buffer,
                                      bhttp::response_parser<bhttp::string_body>& parser, const BodyReading& reading) {
  if (!reading.on_chunk) {
    auto [ec, body_bytes] = co_await bhttp::async_read(stream, buffer, parser, kAsTuple);
    (void)body_bytes;
    co_return ec;
  }
  const unsigned status = parser.get().result_int();
  std::optional<std::uint64_t> announced;
  // Stays empty when the reply declares no length, as with chunked encoding.
  if (const auto length = parser.content_length()) announced = *length;
  while (!parser.is_done()) {
    const std::size_t before = parser.get().body().size();
    auto [ec, read] = co_await bhttp::async_read_some(stream, buffer, parser, kAsTuple);
    (void)read;
    const std::size_t after = parser.get().body().size();
    // A piece is measured by how much the body grew: from 4096 to 12288 bytes reports 8192. Steps
    // that add nothing are not reported, and bytes that came along with an error are reported
    // before it is returned.
    if (after > before) reading.on_chunk(BodyChunk{status, after - before, announced});
    if (ec) co_return ec;
  }
  co_return error_code();
}

template <class Stream>
asio::awaitable<Result<HttpResponse, HttpError>> exchange(Stream& stream, const bhttp::request<bhttp::string_body>& req,
                                                          const BodyReading& reading, const Failures& fail) {
  auto [wec, written] = co_await bhttp::async_write(stream, req, kAsTuple);
  (void)written;
  if (wec) co_return unexpected(fail(HttpErrorKind::Send, "error writing the request", wec));

  beast::flat_buffer buffer;
  bhttp::response_parser<bhttp::string_body> parser;
  parser.header_limit(kHeaderLimit);
  // Must be set before the header is read, because the parser compares a declared length with the
  // limit as it finishes the header.
  parser.body_limit(reading.limit);
  auto [hec, header_bytes] = co_await bhttp::async_read_header(stream, buffer, parser, kAsTuple);
  (void)header_bytes;
  // A declared length beyond the limit fails once the header is read: that is still a reply.
  const bool too_long = hec == bhttp::error::body_limit && parser.is_header_done();
  if (hec && !too_long) co_return unexpected(fail(HttpErrorKind::Send, "no reply header received", hec));

  HttpResponse out;
  out.status = parser.get().result_int();
  // Status and headers are copied before the body is read, so a reply whose body fails still
  // carries them.
  for (const auto& field : parser.get()) out.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  error_code bec = too_long ? hec : error_code();
  // The parser is already done after the header when the reply has no body, such as a 204; there
  // is nothing to read then.
  if (!bec && !parser.is_done()) bec = co_await read_body(stream, buffer, parser, reading);
  if (bec == bhttp::error::body_limit) {
    out.body_error = fail(HttpErrorKind::Body, "reading the reply body",
                          "the reply body exceeds the limit of " + std::to_string(reading.limit) + " bytes");
    co_return out;
  }
  if (bec) {
    out.body_error = fail(HttpErrorKind::Body, "reading the reply body", bec);
    co_return out;
  }
  // Reached only when the whole body was read; after an error the partial text is dropped and body
  // stays as constructed.
  out.body = std::move(parser.get().body());
  co_return out;
}

// Takes its arguments by value so that the coroutine's frame owns them across every suspension;
// fail refers to request.url in that frame.
asio::awaitable<Result<HttpResponse, HttpError>> run_request(std::shared_ptr<const HttpClient::Shared> shared,
                                                             Target target, HttpRequest request) {
  const auto ex = co_await asio::this_coro::executor;
  const auto verb = bhttp::string_to_verb(request.method);
  if (verb == bhttp::verb::unknown) co_return unexpected(url_error("unknown request method"));
  // 11 is Beast's notation for HTTP/1.1.
  bhttp::request<bhttp::string_body> req{verb, target.path_and_query, 11};
  req.set(bhttp::field::host, target.host_header);
  if (request.content_type) req.set(bhttp::field::content_type, *request.content_type);
  // insert, unlike set, keeps earlier fields of the same name, so a repeated header is sent as
  // often as it is listed.
  for (const auto& [name, value] : request.headers) req.insert(name, value);
  req.body() = std::move(request.body);
  // Derives Content-Length from the body, so it has to follow the line that sets the body.
  req.prepare_payload();
  const BodyReading reading{request.max_body_bytes.value_or(shared->options.max_body_bytes),
                            std::move(request.on_body_chunk)};

  const auto x = std::make_shared<Exchange>(ex);
  const Failures fail(*x, request.url);
  // Armed once and never extended: the limit covers everything from resolving the name to the last
  // byte of the body.
  x->watchdog.expires_after(shared->options.time_limit);
  // The weak pointer keeps a waiting timer from holding the Exchange alive. A cancelled wait
  // arrives with an error and does nothing; a real expiry sets timed_out before stopping, so the
  // resumed step already sees it.
  x->watchdog.async_wait([weak = std::weak_ptr<Exchange>(x)](const error_code& ec) {
    if (ec) return;
    if (const auto live = weak.lock()) {
      live->timed_out = true;
      live->stop();
    }
  });
  // Cancels the watchdog on every way out of the coroutine, early returns included.
  struct Disarm {
    Exchange& x;
    ~Disarm() { x.watchdog.cancel(); }
  } disarm{*x};

  auto [rec, endpoints] = co_await x->resolver.async_resolve(target.host, target.port, kAsTuple);
  // timed_out is tested as well as the code: the watchdog may fire when the step has already
  // succeeded but its coroutine has not resumed. Going on would then start a connection with no
  // timer left to end it.
  if (rec || x->timed_out) co_return unexpected(fail(HttpErrorKind::Connect, "dns error", rec));

  if (!target.tls) {
    // The name was a loopback one; what it resolves to must be too, or nothing is connected.
    for (const auto& entry : endpoints) {
      if (!is_loopback_host(entry.endpoint().address().to_string()))
        co_return unexpected(url_error(std::string(kPlainHttpRemote)));
    }
    auto& stream = x->plain.emplace(ex);
    auto [cec, ep] = co_await stream.async_connect(endpoints, kAsTuple);
    (void)ep;
    if (cec || x->timed_out) co_return unexpected(fail(HttpErrorKind::Connect, "tcp connect error", cec));
    Result<HttpResponse, HttpError> out = co_await exchange(stream, req, reading, fail);
    co_return out;
  }

  auto& stream = x->secure.emplace(ex, *shared->tls);
  SSL* ssl = stream.native_handle();
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
  // A wildcard must stand for a whole label, so a certificate name like "f*" plus a domain does
  // not match.
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  // An IP address is matched against the certificate's address entries and sends no server name,
  // as that TLS extension carries host names only. A name is set both for the check and for the
  // extension.
  const bool named = target.host_is_ip ? X509_VERIFY_PARAM_set1_ip_asc(param, target.host.c_str()) == 1
                                       : X509_VERIFY_PARAM_set1_host(param, target.host.data(), target.host.size()) == 1 &&
                                             SSL_set_tlsext_host_name(ssl, target.host.c_str()) == 1;
  if (!named) co_return unexpected(fail(HttpErrorKind::Connect, "tls error", openssl_error_text("cannot set the expected host")));
  auto [cec, ep] = co_await beast::get_lowest_layer(stream).async_connect(endpoints, kAsTuple);
  (void)ep;
  if (cec || x->timed_out) co_return unexpected(fail(HttpErrorKind::Connect, "tcp connect error", cec));
  auto [hec] = co_await stream.async_handshake(asio::ssl::stream_base::client, kAsTuple);
  if (hec || x->timed_out) {
    // The verification result says why a certificate was refused, where the handshake error is
    // only general, so it is preferred unless time ran out.
    const long verdict = SSL_get_verify_result(ssl);
    if (verdict != X509_V_OK && !x->timed_out)
      co_return unexpected(fail(HttpErrorKind::Connect, "tls handshake error",
                                std::string("certificate verify failed: ") + X509_verify_cert_error_string(verdict)));
    co_return unexpected(fail(HttpErrorKind::Connect, "tls handshake error", hec));
  }
  Result<HttpResponse, HttpError> out = co_await exchange(stream, req, reading, fail);
  co_return out;
}

}  // namespace

namespace {

// Beast also names three codes that only some servers use (444, 499 and 599): they have no standard phrase.
bool has_standard_reason(bhttp::status s) {
  return s != bhttp::status::unknown && s != bhttp::status::connection_closed_without_response &&
         s != bhttp::status::client_closed_request && s != bhttp::status::network_connect_timeout_error;
}

}  // namespace

// Gives "404 Not Found" for 404, and "499 <unknown status code>" for 499 or a number Beast does
// not know.
std::string HttpResponse::status_line() const {
  const bhttp::status known = bhttp::int_to_status(status);
  const std::string_view reason = has_standard_reason(known) ? bhttp::obsolete_reason(known) : "<unknown status code>";
  return std::to_string(status) + " " + std::string(reason);
}

Result<HttpClient, std::string> HttpClient::build(HttpOptions options) {
  auto shared = std::make_shared<Shared>();
  shared->tls = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
  SSL_CTX* ctx = shared->tls->native_handle();
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  if (SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1)
    return unexpected(openssl_error_text("cannot set the TLS version"));
  // Governs TLS 1.2 and below; OpenSSL configures the TLS 1.3 suites separately.
  if (SSL_CTX_set_cipher_list(ctx, kTls12CipherSuites) != 1)
    return unexpected(openssl_error_text("cannot set the cipher suites"));
  if (SSL_CTX_set_default_verify_paths(ctx) != 1)
    return unexpected(openssl_error_text("cannot load the system's trust store"));
  // Extra roots join the system's in the same store rather than replacing them.
  if (options.extra_roots_pem) {
    if (auto added = add_roots(ctx, *options.extra_roots_pem); !added) return unexpected(std::move(added).error());
  }
  // Moved last, because the extra roots are read from options above.
  shared->options = std::move(options);
  return HttpClient(std::move(shared));
}

const HttpOptions& HttpClient::options() const { return shared_->options; }

asio::awaitable<Result<HttpResponse, HttpError>> HttpClient::send(HttpRequest request) const {
  auto target = parse_target(request.url);
  if (!target) co_return unexpected(std::move(target).error());
  // The strand keeps the watchdog's handler and the request's steps from running at once on a
  // multi-threaded executor, so timed_out and the streams need no lock.
  const auto strand = asio::make_strand(co_await asio::this_coro::executor);
  // Two steps, not `co_return co_await`: GCC 12 can destroy that expression's temporaries twice.
  Result<HttpResponse, HttpError> out =
      co_await asio::co_spawn(strand, run_request(shared_, std::move(*target), std::move(request)), asio::use_awaitable);
  co_return out;
}

}  // namespace velnor::http
