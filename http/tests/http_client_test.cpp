/*
 * Exercises the form encoder and the HTTP client, the latter mostly over real connections to
 * servers that the tests start on this machine. A test gives the server a handler that builds the
 * reply, runs a request to its end through a local helper, and checks the reply or the error.
 * Failures are checked by kind, by text or by both, because different causes can share a kind: a
 * refused connection and a bad certificate are both Connect.
 */
#include "http/http_client.h"

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include "http/form_encoding.h"
#include "testing/http/http_test_server.h"

namespace velnor::http {
namespace {

using testing::HttpTestReply;
using testing::HttpTestRequest;
using testing::HttpTestServer;
using namespace std::chrono_literals;

// Blocks until the request is finished: co_spawn only queues the coroutine, run() drives it on
// this thread and returns once no work is left, and get() then hands out the result or rethrows an
// exception.
Result<HttpResponse, HttpError> send(const HttpClient& client, HttpRequest request) {
  boost::asio::io_context io;
  auto done = boost::asio::co_spawn(io, client.send(std::move(request)), boost::asio::use_future);
  io.run();
  return done.get();
}

HttpClient client(HttpOptions options = {}) {
  auto built = HttpClient::build(std::move(options));
  EXPECT_TRUE(built.has_value()) << built.error();
  return std::move(*built);
}

HttpOptions with_time_limit(std::chrono::milliseconds limit) {
  HttpOptions o;
  o.time_limit = limit;
  return o;
}
HttpOptions with_body_limit(std::size_t limit) {
  HttpOptions o;
  o.max_body_bytes = limit;
  return o;
}
HttpOptions with_roots(std::string pem) {
  HttpOptions o;
  o.extra_roots_pem = std::move(pem);
  return o;
}

HttpRequest get(std::string url) {
  HttpRequest r;
  r.url = std::move(url);
  return r;
}

// A port on which nothing listens (bound once, then let go).
std::uint16_t closed_port() {
  boost::asio::io_context io;
  // Port 0 makes the system choose a free port. The acceptor closes on return, so a later
  // connection is refused.
  boost::asio::ip::tcp::acceptor a(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  return a.local_endpoint().port();
}

// A space becomes '+', so a real '+' must become %2B; '~' is escaped while '*' is kept. Non-ASCII
// text is escaped byte by byte. In a field list names are encoded too, and an empty value keeps
// its '='.
TEST(FormEncoding, KeepsOnlyTheFormSafeBytes) {
  EXPECT_EQ(form_encode("http://127.0.0.1:8129/callback"), "http%3A%2F%2F127.0.0.1%3A8129%2Fcallback");
  EXPECT_EQ(form_encode("openid email profile"), "openid+email+profile");
  EXPECT_EQ(form_encode("aZ09*-._~+&=\xc3\xa9"), "aZ09*-._%7E%2B%26%3D%C3%A9");
  EXPECT_EQ(form_encode(FormFields{{"a b", "1"}, {"c", ""}}), "a+b=1&c=");
}

TEST(HttpClient, SendsTheRequestAndReadsTheReply) {
  HttpTestServer server([](const HttpTestRequest&) { return HttpTestReply::json(R"({"ok":true})", 201); });
  const auto reply = send(client(), HttpRequest{.method = "POST",
                                                .url = server.base_url() + "/a/b?x=1",
                                                .headers = {{"X-Extra", "yes"}},
                                                .content_type = "application/x-www-form-urlencoded",
                                                .body = "k=v",
                                                .max_body_bytes = std::nullopt,
                                                .on_body_chunk = {}});
  // The text after << is evaluated only when the check fails, so error() is not called on a result
  // that holds a reply.
  ASSERT_TRUE(reply.has_value()) << http_error_text(reply.error());
  EXPECT_EQ(reply->status, 201u);
  EXPECT_EQ(reply->status_line(), "201 Created");
  EXPECT_TRUE(reply->is_success());
  EXPECT_EQ(reply->body, R"({"ok":true})");
  EXPECT_FALSE(reply->body_error.has_value());

  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/a/b?x=1");
  EXPECT_EQ(seen[0].body, "k=v");
  EXPECT_EQ(seen[0].header("Host"), "127.0.0.1:" + std::to_string(server.port()));
  EXPECT_EQ(seen[0].header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(seen[0].header("Content-Length"), "3");
  EXPECT_EQ(seen[0].header("X-Extra"), "yes");
  EXPECT_EQ(seen[0].header("User-Agent"), std::nullopt);
}

// Success and phrase are decided apart: 299 counts as a success by its range, yet has no standard
// phrase.
TEST(HttpClient, StatusLinesUseTheStandardReasonPhrase) {
  for (const auto& [status, line] : std::vector<std::pair<unsigned, std::string>>{
           {400, "400 Bad Request"}, {404, "404 Not Found"}, {500, "500 Internal Server Error"}, {204, "204 No Content"},
           {503, "503 Service Unavailable"}, {599, "599 <unknown status code>"}, {499, "499 <unknown status code>"},
           {299, "299 <unknown status code>"}}) {
    HttpResponse r;
    r.status = status;
    EXPECT_EQ(r.status_line(), line);
    EXPECT_EQ(r.is_success(), status == 204 || status == 299);
  }
}

TEST(HttpClient, FailuresCarryTheirKindAndChainOfCauses) {
  const auto port = closed_port();
  const std::string refused_url = "http://127.0.0.1:" + std::to_string(port) + "/token";
  const auto refused = send(client(), get(refused_url));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, HttpErrorKind::Connect);
  // Comparing the whole text also fixes the order of the chain: the request, the failed step, the
  // system's reason.
  EXPECT_EQ(http_error_text(refused.error()),
            "error sending request for url (" + refused_url + ") \u2192 tcp connect error \u2192 Connection refused");

  // In turn: no scheme, a scheme other than http or https, an empty host, and a URL with
  // credentials, whose password must not reach the error text.
  for (const char* bad : {"not a url", "ftp://127.0.0.1/x", "http:///path", "http://user:pw@127.0.0.1/"}) {
    SCOPED_TRACE(bad);
    const auto r = send(client(), get(bad));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, HttpErrorKind::Url);
    EXPECT_EQ(http_error_text(r.error()).find("pw"), std::string::npos);
  }

  // Here the connection succeeds and ends before a reply's header, so the kind is Send and not
  // Connect.
  HttpTestServer closing([](const HttpTestRequest&) { return HttpTestReply::close(); });
  const auto closed = send(client(), get(closing.base_url() + "/"));
  ASSERT_FALSE(closed.has_value());
  EXPECT_EQ(closed.error().kind, HttpErrorKind::Send);
}

TEST(HttpClient, TheTimeLimitCoversTheWholeRequest) {
  HttpTestServer hanging([](const HttpTestRequest&) { return HttpTestReply::hang(); });
  const auto start = std::chrono::steady_clock::now();
  const auto r = send(client(with_time_limit(300ms)), get(hanging.base_url() + "/"));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, HttpErrorKind::Timeout);
  EXPECT_EQ(http_error_text(r.error()), "error sending request for url (" + hanging.base_url() + "/) \u2192 operation timed out");
  // Ten seconds leaves room for a slow machine but is below the default limit of 15, so a client
  // that ignored the 300 ms option would fail here although it reported a time-out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);

  // A listener that never accepts: TCP connects, the TLS handshake never completes.
  boost::asio::io_context io;
  // The system completes the TCP connection from the listen queue without an accept. The kind must
  // be Timeout, not the Connect that other handshake failures get.
  boost::asio::ip::tcp::acceptor silent(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  const auto stalled = send(client(with_time_limit(300ms)),
                            get("https://127.0.0.1:" + std::to_string(silent.local_endpoint().port()) + "/"));
  ASSERT_FALSE(stalled.has_value());
  EXPECT_EQ(stalled.error().kind, HttpErrorKind::Timeout);
}

TEST(HttpClient, ABodyBeyondTheLimitIsABodyError) {
  HttpTestServer server([](const HttpTestRequest&) { return HttpTestReply::json(std::string(2048, 'x'), 200); });
  // One byte too many: 2048 against 2047. The header had arrived, so the result is still a reply
  // with its status, and the failure sits in body_error. The limit itself is inclusive, as the
  // second request shows.
  const auto over = send(client(with_body_limit(2047)), get(server.base_url() + "/"));
  ASSERT_TRUE(over.has_value());
  EXPECT_EQ(over->status, 200u);
  EXPECT_TRUE(over->body.empty());
  ASSERT_TRUE(over->body_error.has_value());
  EXPECT_EQ(over->body_error->kind, HttpErrorKind::Body);
  EXPECT_NE(http_error_text(*over->body_error).find("exceeds the limit of 2047 bytes"), std::string::npos);

  const auto at = send(client(with_body_limit(2048)), get(server.base_url() + "/"));
  ASSERT_TRUE(at.has_value());
  EXPECT_FALSE(at->body_error.has_value());
  EXPECT_EQ(at->body.size(), 2048u);
}

TEST(HttpClient, ABodyInPartsReachesTheListenerPieceByPiece) {
  for (const bool announce : {true, false}) {
    SCOPED_TRACE(announce ? "Content-Length" : "chunked");
    // These are declared before the server, whose handler holds references to them, so they are
    // destroyed after it.
    std::mutex mutex;
    std::vector<BodyChunk> heard;
    std::atomic<std::size_t> count{0};
    HttpTestServer server([&](const HttpTestRequest&) {
      auto reply = HttpTestReply::in_parts({std::string(100, 'a'), std::string(200, 'b'), std::string(50, 'c')}, 0ms,
                                           announce, 599);
      // Each part goes out once the client has heard of the one before.
      reply.before_part = [&count](std::size_t i) {
        // Part 0 goes out at once, part 1 after the first call. Without the wait one read could
        // return several parts, and there would be fewer than 3 calls. The loop gives up after
        // 1000 sleeps of 5 ms, so a listener that is never called fails the test instead of
        // hanging it.
        for (int n = 0; n < 1000 && count.load() < i; ++n) std::this_thread::sleep_for(5ms);
      };
      return reply;
    });
    HttpRequest request = get(server.base_url() + "/package");
    request.on_body_chunk = [&](const BodyChunk& chunk) {
      std::lock_guard lock(mutex);
      heard.push_back(chunk);
      count.store(heard.size());
    };
    const auto reply = send(client(), std::move(request));
    ASSERT_TRUE(reply.has_value()) << http_error_text(reply.error());
    EXPECT_EQ(reply->status_line(), "599 <unknown status code>");
    EXPECT_EQ(reply->body, std::string(100, 'a') + std::string(200, 'b') + std::string(50, 'c'));
    const std::optional<std::uint64_t> announced = announce ? std::optional<std::uint64_t>(350) : std::nullopt;
    std::lock_guard lock(mutex);
    ASSERT_EQ(heard.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(heard[i].status, 599u);
      EXPECT_EQ(heard[i].length, (std::vector<std::size_t>{100, 200, 50}[i]));
      EXPECT_EQ(heard[i].announced, announced);
    }
  }
}

TEST(HttpClient, ARequestMaySetItsOwnBodyLimit) {
  HttpTestServer server([](const HttpTestRequest&) {
    return HttpTestReply::in_parts({std::string(3000, 'x'), std::string(3000, 'y')}, 0ms, false);
  });
  // The request's limit replaces the client's in both directions: 6000 is allowed by a client
  // limited to 1000, and 5999 tightens a client with the 4 MiB default.
  const HttpClient small = client(with_body_limit(1000));
  HttpRequest larger = get(server.base_url() + "/");
  larger.max_body_bytes = 6000;
  const auto fits = send(small, std::move(larger));
  ASSERT_TRUE(fits.has_value());
  EXPECT_FALSE(fits->body_error.has_value());
  EXPECT_EQ(fits->body.size(), 6000u);

  HttpRequest tighter = get(server.base_url() + "/");
  // The reply announces no length, so it cannot be refused up front: the first 3000 bytes fit, the
  // second part brings the total to 6000.
  tighter.max_body_bytes = 5999;
  const auto over = send(client(), std::move(tighter));
  ASSERT_TRUE(over.has_value());
  ASSERT_TRUE(over->body_error.has_value()) << "a body without a length is held to the limit as it grows";
  EXPECT_NE(http_error_text(*over->body_error).find("exceeds the limit of 5999 bytes"), std::string::npos);
  EXPECT_TRUE(over->body.empty());
}

TEST(HttpClient, HttpsVerifiesTheChainAndTheHostName) {
  testing::TestCa ca;
  HttpTestServer server([](const HttpTestRequest&) { return HttpTestReply::json("{}"); },
                        ca.issue({"localhost"}, {"127.0.0.1"}));
  const auto trusted = send(client(with_roots(ca.cert_pem())), get(server.base_url() + "/"));
  ASSERT_TRUE(trusted.has_value()) << http_error_text(trusted.error());
  EXPECT_EQ(trusted->status, 200u);
  const auto by_name =
      send(client(with_roots(ca.cert_pem())), get(server.base_url("localhost") + "/"));
  ASSERT_TRUE(by_name.has_value()) << http_error_text(by_name.error());

  const auto untrusted = send(client(), get(server.base_url() + "/"));
  ASSERT_FALSE(untrusted.has_value());
  EXPECT_EQ(untrusted.error().kind, HttpErrorKind::Connect);
  EXPECT_NE(http_error_text(untrusted.error()).find("certificate verify failed"), std::string::npos);

  // The reverse case: the chain leads to the trusted CA, but the certificate was issued for other
  // names, so only the host check can refuse it.
  HttpTestServer elsewhere([](const HttpTestRequest&) { return HttpTestReply::json("{}"); },
                           ca.issue({"other.example"}, {"10.1.2.3"}));
  for (const char* host : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(host);
    const auto wrong = send(client(with_roots(ca.cert_pem())), get(elsewhere.base_url(host) + "/"));
    ASSERT_FALSE(wrong.has_value());
    EXPECT_NE(http_error_text(wrong.error()).find("certificate verify failed"), std::string::npos);
  }
  EXPECT_EQ(server.requests().size(), 2u);  // the refused connections sent nothing
  EXPECT_TRUE(elsewhere.requests().empty());

  EXPECT_FALSE(HttpClient::build(with_roots("no certificate here")).has_value());
}

// Against a server that offers nothing but the named TLS 1.2 suites: only forward-secret AEAD ones agree.
TEST(HttpClient, TlsWithoutAForwardSecretAeadSuiteIsRefused) {
  testing::TestCa ca;
  // Both properties are needed, and the rows take them apart: the first includes an AEAD suite
  // without forward secrecy, the next two have forward secrecy with CBC, the last two have both.
  const struct {
    const char* suites;
    // The key type must match the suites' signature algorithm, RSA or ECDSA; otherwise the
    // handshake would fail for lack of a usable certificate and prove nothing about the suites.
    bool rsa_key;
    bool agrees;
  } cases[] = {
      {"AES128-SHA:AES256-GCM-SHA384", true, false},  // static RSA key exchange
      {"ECDHE-RSA-AES128-SHA:ECDHE-RSA-AES256-SHA384", true, false},  // CBC
      {"ECDHE-ECDSA-AES128-SHA", false, false},
      {"ECDHE-RSA-AES128-GCM-SHA256", true, true},
      {"ECDHE-ECDSA-CHACHA20-POLY1305", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.suites);
    HttpTestServer server([](const HttpTestRequest&) { return HttpTestReply::json("{}"); },
                          ca.issue({"localhost"}, {"127.0.0.1"}, c.rsa_key), c.suites);
    const auto got = send(client(with_roots(ca.cert_pem())), get(server.base_url() + "/"));
    // This check can fail in either direction, so the message first asks which side the result
    // holds before it calls error().
    EXPECT_EQ(got.has_value(), c.agrees) << (got ? std::string() : http_error_text(got.error()));
    if (!got) {
      EXPECT_NE(http_error_text(got.error()).find("tls handshake error"), std::string::npos);
    }
    EXPECT_EQ(server.requests().size(), c.agrees ? 1u : 0u);
  }
}

TEST(HttpClient, PlainHttpOnlyToALoopbackHost) {
  HttpTestServer server([](const HttpTestRequest&) { return HttpTestReply::json("{}"); });
  for (const std::string host : {"127.0.0.1", "localhost"}) {
    const auto got = send(client(), get(server.base_url(host) + "/"));
    EXPECT_TRUE(got.has_value()) << host << ": " << http_error_text(got.error());
  }
  for (const char* url : {"http://example.com/", "http://10.0.0.1:8080/x", "http://192.168.1.5/",
                          "http://localhost.example/", "http://[::2]/", "http://0.0.0.0/"}) {
    SCOPED_TRACE(url);
    const auto got = send(client(), get(url));
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().kind, HttpErrorKind::Url);
    EXPECT_NE(http_error_text(got.error()).find(kPlainHttpRemote), std::string::npos);
  }
}

}  // namespace
}  // namespace velnor::http
