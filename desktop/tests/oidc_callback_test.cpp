#include "desktop/oidc/callback_server.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <array>
#include <future>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

namespace velnor::desktop {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// The listener on a port of its own, served on a thread of its own.
class CallbackServer {
 public:
  explicit CallbackServer(std::chrono::milliseconds read_limit = kCallbackReadLimit)
      : listener_(io_, {asio::ip::address_v4::loopback(), 0}),
        result_(asio::co_spawn(io_, oidc_callback_server(listener_, "xyz", read_limit), asio::use_future)),
        thread_([this] { io_.run(); }) {}
  ~CallbackServer() {
    io_.stop();
    thread_.join();
  }
  std::uint16_t port() const { return listener_.local_endpoint().port(); }
  bool finished() { return result_.wait_for(0s) == std::future_status::ready; }
  Result<CallbackParams, std::string> result() {
    EXPECT_EQ(result_.wait_for(10s), std::future_status::ready);
    return result_.get();
  }

 private:
  asio::io_context io_;
  tcp::acceptor listener_;
  std::future<Result<CallbackParams, std::string>> result_;
  std::thread thread_;
};

tcp::socket connect_to(asio::io_context& io, std::uint16_t port) {
  tcp::socket s(io);
  s.connect({asio::ip::address_v4::loopback(), port});
  return s;
}

std::string read_all(tcp::socket& s) {
  std::string out;
  boost::system::error_code ec;
  asio::read(s, asio::dynamic_buffer(out), ec);
  return out;
}

// Sends `request` (then ends the sending side) and reads the whole answer.
std::string ask(std::uint16_t port, std::string_view request) {
  asio::io_context io;
  auto s = connect_to(io, port);
  asio::write(s, asio::buffer(request));
  s.shutdown(tcp::socket::shutdown_send);
  return read_all(s);
}

std::string success() { return callback_page_answer(callback_success_page()); }
std::string failure() { return callback_page_answer(callback_failure_page()); }

TEST(CallbackPages, AreTheFixedAnswers) {
  EXPECT_EQ(kCallbackNotFound.size(), 64u);
  EXPECT_EQ(callback_success_page().size(), 235u);
  EXPECT_EQ(callback_failure_page().size(), 235u);
  EXPECT_TRUE(success().starts_with("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                                    "Content-Length: 235\r\nConnection: close\r\n\r\n<!doctype html>"));
  EXPECT_NE(callback_success_page().find("You're signed in to Velnor"), std::string_view::npos);
  EXPECT_NE(callback_failure_page().find("Sign-in didn't complete"), std::string_view::npos);
}

TEST(CallbackRequests, AreReadFromTheFirstLine) {
  struct Case {
    std::string_view request;
    bool redirect;
    std::optional<std::string> code, state, error;
  };
  const Case cases[] = {
      {"GET /favicon.ico HTTP/1.1\r\nHost: x\r\n\r\n", false, {}, {}, {}},
      {"GET\r\n\r\n", false, {}, {}, {}},
      {"", false, {}, {}, {}},
      {"GET /callback?code=abc&state=xyz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", true, "abc", "xyz", {}},
      {"GET /callback?error=access_denied&code=abc HTTP/1.1\r\n", true, "abc", {}, "access_denied"},
      {"GET /callback?state=xyz HTTP/1.1\r\n", true, {}, "xyz", {}},
      {"GET /callbackx?code=1 HTTP/1.1\r\n", false, {}, {}, {}},
      {"GET /callback/x?code=1 HTTP/1.1\r\n", false, {}, {}, {}},
      {"GET /callback HTTP/1.1\r\n", true, {}, {}, {}},
      {"GET /callback?code=a%2Bb+c&code=d HTTP/1.1\r\n", true, "d", {}, {}},
      {"GET /callback?code=a%2Bb+c HTTP/1.1\r\n", true, "a+b c", {}, {}},
      {"GET   /callback?code=x\tHTTP/1.1\n", true, "x", {}, {}},
      {"GET /callback?code=abc&sta", true, "abc", {}, {}},  // a read cut short is judged as it stands
      {"GET /callback?code=%zz HTTP/1.1\r\n", true, {}, {}, {}},
      {"GET /callback?other=1 HTTP/1.1\r\nGET /callback?code=2 HTTP/1.1\r\n", true, {}, {}, {}},
      {"GET /callback?error=a%0Ab HTTP/1.1\r\n", true, {}, {}, "a\\nb"},
      {"GET /Callback?code=1 HTTP/1.1\r\n", false, {}, {}, {}},
      {"GET http://x/callback?code=1 HTTP/1.1\r\n", false, {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    const auto params = read_callback_request(c.request);
    ASSERT_EQ(params.has_value(), c.redirect);
    if (!params) continue;
    EXPECT_EQ(params->code, c.code);
    EXPECT_EQ(params->state, c.state);
    EXPECT_EQ(params->error, c.error);
  }
}

// Found by fuzzing: the URL library stepped past the end of the text through an empty query before a
// fragment, which any local program can send while a sign-in waits.
TEST(CallbackRequests, AnEmptyQueryBeforeAFragmentIsReadSafely) {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"GET /callback?#error=access_statedate=xyz HTTP/1.1\r\n\r\n", std::nullopt},
      {"GET /callback?# HTTP/1.1\r\n", std::nullopt},
      {"GET /callback?code=c#state=xyz HTTP/1.1\r\n", "c"},
  };
  for (const auto& [request, code] : cases) {
    const auto params = read_callback_request(request);
    ASSERT_TRUE(params.has_value()) << request;
    EXPECT_EQ(params->code, code) << request;
    EXPECT_EQ(params->state, std::nullopt) << request << ": a fragment is no part of the query";
  }
}

TEST(CallbackRequests, TheProvidersErrorTextIsBounded) {
  const std::string request = "GET /callback?error=" + std::string(300, 'e') + "&state=xyz HTTP/1.1\r\n";
  const auto params = read_callback_request(request);
  ASSERT_TRUE(params && params->error);
  EXPECT_EQ(*params->error, std::string(kCallbackErrorShownScalars, 'e') + "\xE2\x80\xA6");
}

TEST(CallbackServer, AnswersOtherRequestsWithNotFoundUntilTheRedirect) {
  CallbackServer server;
  EXPECT_EQ(ask(server.port(), "GET /favicon.ico HTTP/1.1\r\nHost: x\r\n\r\n"), kCallbackNotFound);
  EXPECT_EQ(ask(server.port(), "GET\r\n\r\n"), kCallbackNotFound);
  EXPECT_EQ(ask(server.port(), ""), kCallbackNotFound);  // closed without data
  // Another sign-in's state, none, or a path that only begins like the redirect's: not this redirect.
  for (const char* request : {"GET /callback?error=access_denied&state=other HTTP/1.1\r\n\r\n",
                              "GET /callback?error=access_denied HTTP/1.1\r\n\r\n",
                              "GET /callbackx?code=abc&state=xyz HTTP/1.1\r\n\r\n"})
    EXPECT_EQ(ask(server.port(), request), kCallbackNotFound) << request;
  EXPECT_FALSE(server.finished());
  EXPECT_EQ(ask(server.port(), "GET /callback?code=abc&state=xyz HTTP/1.1\r\n\r\n"), success());
  const auto r = server.result();
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->code, "abc");
  EXPECT_EQ(r->state, "xyz");
  EXPECT_EQ(r->error, std::nullopt);
}

TEST(CallbackServer, ARedirectWithoutACodeOrWithAnErrorGetsTheFailurePage) {
  for (const char* request : {"GET /callback?error=access_denied&code=abc&state=xyz HTTP/1.1\r\n\r\n",
                              "GET /callback?state=xyz HTTP/1.1\r\n\r\n"}) {
    SCOPED_TRACE(request);
    CallbackServer server;
    EXPECT_EQ(ask(server.port(), request), failure());
    EXPECT_TRUE(server.result().has_value());
  }
}

TEST(CallbackServer, AnIdleConnectionIsDroppedSoTheRedirectIsServed) {
  CallbackServer server(200ms);
  asio::io_context io;
  auto idle = connect_to(io, server.port());  // a speculative connection that never sends
  EXPECT_EQ(ask(server.port(), "GET /callback?code=c&state=xyz HTTP/1.1\r\n\r\n"), success());
  EXPECT_EQ(server.result()->code, "c");
  EXPECT_EQ(read_all(idle), "");  // closed without an answer
}

TEST(CallbackServer, AConnectionThatResetsDoesNotEndTheSignIn) {
  CallbackServer server;
  for (int i = 0; i < 3; ++i) {
    asio::io_context io;
    auto reset = connect_to(io, server.port());
    std::this_thread::sleep_for(50ms);  // taken by the listener, waiting for its request
    reset.set_option(asio::socket_base::linger(true, 0));
    reset.close();  // with no linger: the peer is reset
  }
  std::this_thread::sleep_for(100ms);
  ASSERT_FALSE(server.finished()) << "the resets ended the sign-in";
  EXPECT_EQ(ask(server.port(), "GET /callback?code=c&state=xyz HTTP/1.1\r\n\r\n"), success());
  EXPECT_EQ(server.result()->code, "c");
}

// A local program that queued a few hundred idle connections before the browser's redirect used to push
// the sign-in past its limit: one connection was read at a time, each waited out its read limit. They are
// read side by side now, and only a bounded number stay open.
TEST(CallbackServer, TheRedirectIsAnsweredBehindHundredsOfIdleConnections) {
  CallbackServer server;  // the product's read limit: 300 of them one after the other would take 15 minutes
  asio::io_context io;
  std::vector<tcp::socket> idle;
  for (int i = 0; i < 300; ++i) idle.push_back(connect_to(io, server.port()));
  const auto from = std::chrono::steady_clock::now();
  auto redirect = connect_to(io, server.port());
  const timeval patience{10, 0};  // a read that waits longer gives up: the answer is then missing
  ASSERT_EQ(::setsockopt(redirect.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience), 0);
  asio::write(redirect, asio::buffer(std::string_view("GET /callback?code=c&state=xyz HTTP/1.1\r\n\r\n")));
  std::string answered;
  std::array<char, 4096> chunk{};
  for (ssize_t n; (n = ::recv(redirect.native_handle(), chunk.data(), chunk.size(), 0)) > 0;) answered.append(chunk.data(), n);
  ASSERT_EQ(answered, success()) << "the redirect waited behind the idle connections";
  EXPECT_LT(std::chrono::steady_clock::now() - from, kCallbackReadLimit);
  EXPECT_EQ(server.result()->code, "c");
  // Every idle connection is closed by now, unanswered: dropped to make room, or with the server's end.
  for (auto& s : idle) EXPECT_EQ(read_all(s), "");
}

}  // namespace
}  // namespace velnor::desktop
