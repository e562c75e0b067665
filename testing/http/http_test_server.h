#pragma once
// An HTTP/1.1 server of our own on 127.0.0.1 for tests of the HTTP client and of the programs that speak to
// an identity provider or a server through it. Each request is answered by the test's handler: a status and
// a body, after a delay, or no answer at all (the connection closed, or held open until the server ends).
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

  static HttpTestReply json(std::string body, unsigned status = 200) {
    return HttpTestReply{Kind::answer, status, "application/json", std::move(body), {}};
  }
  /// The connection closes without an answer.
  static HttpTestReply close() { return HttpTestReply{Kind::close, 0, {}, {}, {}}; }
  /// The connection stays open without an answer until the server ends.
  static HttpTestReply hang() { return HttpTestReply{Kind::hang, 0, {}, {}, {}}; }
};

class HttpTestServer {
 public:
  using Handler = std::function<HttpTestReply(const HttpTestRequest&)>;

  /// Plain http without a certificate, https with one.
  explicit HttpTestServer(Handler handler, std::optional<TestCertificate> tls = std::nullopt);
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
