#pragma once
// An HTTP/1.1 server of our own on 127.0.0.1 for tests of the HTTP client and of the programs that speak to
// an identity provider or a server through it. Each request is answered by the test's handler: any status
// and a body, after a delay, or no answer at all (the connection closed, or held open until the server
// ends). A body may be written in parts with pauses between them, with a Content-Length or without one
// (chunked).
// http, or https with a server certificate the test issued. It runs on its own thread; every method is
// safe from the test's thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testing/ws/test_ca.h"

namespace velnor::testing {

struct HttpTestRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // as sent, in order
  std::string body;

  /// The first header of that name (case-insensitive), or none.
  std::optional<std::string> header(std::string_view name) const;
};

struct HttpTestReply {
  enum class Kind { answer, close, hang };
  Kind kind = Kind::answer;
  unsigned status = 200;
  std::string content_type = "application/json";
  std::string body;
  std::chrono::milliseconds delay{0};  // before the answer is written
  /// When not empty, the body is these parts, each written on its own after the header, `pause` apart;
  /// `before_part(i)` runs on the server's thread before part i (from 1) is written.
  std::vector<std::string> parts;
  std::chrono::milliseconds pause{0};
  std::function<void(std::size_t)> before_part;
  bool announce_length = true;  // false: no Content-Length, the parts go as chunks
  std::vector<std::pair<std::string, std::string>> headers;  // more reply headers

  static HttpTestReply json(std::string body, unsigned status = 200) {
    HttpTestReply r;
    r.status = status;
    r.body = std::move(body);
    return r;
  }
  static HttpTestReply text(std::string content_type, std::string body, unsigned status = 200) {
    HttpTestReply r;
    r.status = status;
    r.content_type = std::move(content_type);
    r.body = std::move(body);
    return r;
  }
  /// A body written in parts.
  static HttpTestReply in_parts(std::vector<std::string> parts, std::chrono::milliseconds pause,
                                bool announce_length = true, unsigned status = 200) {
    HttpTestReply r;
    r.status = status;
    r.content_type = "application/octet-stream";
    r.parts = std::move(parts);
    r.pause = pause;
    r.announce_length = announce_length;
    return r;
  }
  /// The connection closes without an answer.
  static HttpTestReply close() {
    HttpTestReply r;
    r.kind = Kind::close;
    return r;
  }
  /// The connection stays open without an answer until the server ends.
  static HttpTestReply hang() {
    HttpTestReply r;
    r.kind = Kind::hang;
    return r;
  }
};

class HttpTestServer {
 public:
  using Handler = std::function<HttpTestReply(const HttpTestRequest&)>;

  /// Plain http without a certificate, https with one. `tls12_only_suites`, when not empty, makes the
  /// https server speak TLS 1.2 at most with only those suites (OpenSSL names), however weak.
  explicit HttpTestServer(Handler handler, std::optional<TestCertificate> tls = std::nullopt,
                          std::string tls12_only_suites = {});
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  std::uint16_t port() const;
  /// "http://127.0.0.1:<port>" or "https://<host>:<port>".
  std::string base_url(std::string_view host = "127.0.0.1") const;
  std::vector<HttpTestRequest> requests() const;
  /// TCP connections accepted so far.
  std::size_t connections() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace velnor::testing
