#pragma once
// One small HTTP/1.1 client for the shell's requests to the identity provider, the server and the update
// feed: one connection per request, http and https, no redirects followed, no proxy.
//
// Every request runs under one time limit from the name lookup to the last byte of the reply's body
// (resolve, connect, TLS handshake, write, read); a reply body is held to a size limit. https always
// verifies the server's certificate chain against the system's trust store and the certificate's name
// against the URL's host (a DNS name or an IP address); nothing switches that off. It speaks TLS 1.2 or
// later, under TLS 1.2 only the forward-secret AEAD suites (`kTls12CipherSuites`). Plain http is taken only
// to a loopback host, whose name must also resolve to loopback addresses only (kPlainHttpRemote otherwise):
// tokens and codes cross no network in the clear. Tests add their own CA through `extra_roots_pem`.
//
// Thread-safe: a client may be shared; each request has its own connection and runs on a strand of the
// caller's executor, so the awaiting coroutine may live on a multi-thread pool.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/result.h"
#include "http/http_error.h"

namespace velnor::http {

/// The cause of the URL error of a plain http request to a host off this machine.
inline constexpr std::string_view kPlainHttpRemote =
    "plain http:// is allowed only to a loopback host (localhost, 127.0.0.0/8 or [::1]); use https:// for any "
    "other host";

/// The body size limit of a client that is given none.
inline constexpr std::size_t kDefaultMaxBodyBytes = 4 * 1024 * 1024;

struct HttpOptions {
  std::chrono::milliseconds time_limit{15'000};  // the whole request, reply body included
  std::size_t max_body_bytes = kDefaultMaxBodyBytes;
  std::optional<std::string> extra_roots_pem;  // certificates trusted besides the system's store (tests)
};

using Headers = std::vector<std::pair<std::string, std::string>>;

/// One piece of a reply's body as it arrived from the connection.
struct BodyChunk {
  unsigned status = 0;                     // the reply's status
  std::size_t length = 0;                  // bytes of this piece
  std::optional<std::uint64_t> announced;  // the reply's Content-Length, none without one
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  Headers headers;  // sent after Host, and Content-Type and Content-Length when there is a body
  std::optional<std::string> content_type;
  std::string body;
  /// The body size limit of this request's reply; the client's own when none.
  std::optional<std::size_t> max_body_bytes;
  /// Called on the request's strand for every piece of the reply body, before the piece is kept; a
  /// reply whose body arrives in one read gives one call. Not called for a reply without a body.
  std::function<void(const BodyChunk&)> on_body_chunk;
};

struct HttpResponse {
  unsigned status = 0;
  Headers headers;
  std::string body;
  /// Set when the header arrived but the body could not be read (then `body` is empty).
  std::optional<HttpError> body_error;

  /// The status number, a space and the standard reason phrase of that number: "404 Not Found"; a number
  /// without a standard phrase reads "599 <unknown status code>".
  std::string status_line() const;
  bool is_success() const { return status >= 200 && status <= 299; }
};

class HttpClient {
 public:
  /// Fails with the TLS library's text when the system's trust store or the extra roots cannot be loaded.
  static Result<HttpClient, std::string> build(HttpOptions options = {});

  /// Sends one request and reads its reply. A reply of any status is a response; only a request that got
  /// no reply header fails.
  boost::asio::awaitable<Result<HttpResponse, HttpError>> send(HttpRequest request) const;

  const HttpOptions& options() const;

  struct Shared;

 private:
  explicit HttpClient(std::shared_ptr<const Shared> shared) : shared_(std::move(shared)) {}
  std::shared_ptr<const Shared> shared_;
};

}  // namespace velnor::http
