// The WebSocket door with the client's own transport: the door behind the shared scenarios, its path and
// frame limit, and the standalone program.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>

#include "native/transport/ws_transport.h"
#include "testing/server/tests/door_fixture.h"
#include "testing/server/ws_door.h"

// Drives a WsDoor over loopback TCP in two ways: through the client's WebSocket transport, and
// with hand-written HTTP requests where exact headers or answer bytes matter. ws_client opens the
// transport connections, and WsDoorForTests wraps a door as the Door that make_ws_door returns,
// while tests here reach the WsDoor itself through door(). The last test instead spawns the
// program as a child process, hands it this process's environment and learns its address from its
// output. It is built only when VELNOR_TEST_SERVER_PROGRAM is defined.
extern char** environ;

namespace velnor::test_server::testing {

namespace asio = boost::asio;

namespace {

transport::WsLinkOptions link_options(const std::string& ca_pem) {
  transport::WsLinkOptions o;
  o.connect_timeout = 5s;
  if (!ca_pem.empty()) o.trust_roots_pem = ca_pem;
  return o;
}

// A client over the real WebSocket transport; its transport is none when the connect failed.
std::unique_ptr<Client> ws_client(const std::string& url, const std::string& ca_pem,
                                  std::string* error = nullptr) {
  auto c = std::make_unique<Client>();
  // The coroutine captures locals by reference, so it has to finish inside drive, before ws_client
  // returns. The same closed flag and notify go to both the opening call and the transport.
  c->drive([&]() -> asio::awaitable<void> {
    ConnectionClosedFlag closed;
    InboundNotify notify;
    auto conn = co_await transport::open_ws_connection(c->io.get_executor(), url, closed, notify,
                                                       link_options(ca_pem));
    if (!conn) {
      if (error != nullptr) *error = conn.error();
      co_return;
    }
    c->transport = transport::new_ws_transport(c->io.get_executor(), url, std::move(*conn), closed, notify,
                                               link_options(ca_pem));
  });
  return c;
}

// Door is constructed first, so the inherited router_ exists when door_ is built on it. door_ is
// destroyed before the base, so the WsDoor goes away while the wrapper's router_ is still there.
class WsDoorForTests final : public Door {
 public:
  WsDoorForTests(bool tls, RouterOptions options) : Door(std::move(options)) {
    WsDoorOptions o;
    o.tls = tls;
    o.tick_interval = 0ms;  // the tests tick
    door_ = std::make_unique<WsDoor>(router_, o);
  }
  std::unique_ptr<Client> connect() override {
    auto c = ws_client(door_->url(), door_->ca_pem());
    // ASSERT_NE needs a function returning void, so a failed connection is only recorded here and
    // the client is still returned, with a null transport.
    EXPECT_NE(c->transport, nullptr) << "no connection to " << door_->url();
    return c;
  }
  WsDoor& door() { return *door_; }

 private:
  std::unique_ptr<WsDoor> door_;
};

}  // namespace

// Placed between the unnamed namespaces to have external linkage, while WsDoorForTests stays local
// to this file.
std::unique_ptr<Door> make_ws_door(bool tls, RouterOptions options) {
  return std::make_unique<WsDoorForTests>(tls, std::move(options));
}

namespace {

TEST(WsDoor, OnlyItsPathUpgradesAndAnOversizedMessageEndsTheConnection) {
  RouterOptions options;
  options.max_frame_bytes = 1024;
  WsDoorForTests door(false, options);
  EXPECT_EQ(door.door().url(), "ws://127.0.0.1:" + std::to_string(door.door().port()) + "/ws");
  std::string error;
  auto elsewhere = ws_client("ws://127.0.0.1:" + std::to_string(door.door().port()) + "/other", "", &error);
  EXPECT_EQ(elsewhere->transport, nullptr);
  EXPECT_NE(error.find("404"), std::string::npos) << error;

  auto c = door.connect();
  register_as(*c, "alice");
  // The blob alone is 2048 bytes, twice the 1024 limit, so the message is too large however the
  // rest is encoded.
  c->send(proto::MessageBackupPutRequest{.conv = "dm:1", .blob = proto::Bytes(2048, 1)});
  EXPECT_FALSE(c->next().has_value());  // the link ends without an answer
  EXPECT_TRUE(c->transport->is_closed());
  // One dropped link must not take the door down: a second connection says hello as the same
  // device, then expects nothing further to arrive.
  auto again = door.connect();
  hello(*again, c->device_id);
  expect_quiet(*again);
}

// The status line the door answers an upgrade of its path with, sent with `headers` (lines ending in CR LF).
std::string upgrade_status(std::uint16_t port, const std::string& headers) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.connect({asio::ip::make_address_v4("127.0.0.1"), port});
  // The caller's headers follow the request line directly, so an empty string sends a request with
  // no Host at all.
  const std::string request = "GET /ws HTTP/1.1\r\n" + headers +
                              "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
  asio::write(socket, asio::buffer(request));
  std::string answer;
  boost::system::error_code ec;
  asio::read_until(socket, asio::dynamic_buffer(answer), "\r\n", ec);
  // read_until may read past the first line, hence the cut. If the door closes without a full
  // line, find gives npos and whatever arrived is returned, so the comparison fails and shows it.
  return answer.substr(0, answer.find("\r\n"));
}

TEST(WsDoor, AWebPageCannotUpgrade) {
  WsDoorForTests door(false, {});
  const std::uint16_t port = door.door().port();
  const std::string at = ":" + std::to_string(port);
  const struct {
    std::string headers;
    bool upgrades;
  } cases[] = {
      {"Host: 127.0.0.1" + at + "\r\n", true},
      {"Host: localhost\r\n", true},
      {"Host: [::1]" + at + "\r\n", true},
      {"Host: 127.0.0.2" + at + "\r\n", true},
      {"Host: [::1\r\n", false},
      {"Host: 127.0.0.1" + at + "\r\nOrigin: http://127.0.0.1" + at + "\r\n", false},
      {"Host: 127.0.0.1" + at + "\r\nOrigin: https://evil.example\r\n", false},
      {"Host: 127.0.0.1" + at + "\r\nOrigin: null\r\n", false},
      {"Host: evil.example" + at + "\r\n", false},
      {"Host: localhost.evil.example\r\n", false},
      {"Host: 127.0.0.1:x\r\n", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(upgrade_status(port, c.headers),
              c.upgrades ? "HTTP/1.1 101 Switching Protocols" : "HTTP/1.1 403 Forbidden")
        << c.headers;
  }
}

// The whole answer to one plain request for `target` with `headers`.
std::string plain_answer(std::uint16_t port, const std::string& target, const std::string& headers) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.connect({asio::ip::make_address_v4("127.0.0.1"), port});
  // Connection: close makes the door end the stream after its answer. Without it the read below,
  // which runs until end of stream, could wait forever.
  asio::write(socket, asio::buffer("GET " + target + " HTTP/1.1\r\n" + headers + "Connection: close\r\n\r\n"));
  std::string answer;
  boost::system::error_code ec;
  asio::read(socket, asio::dynamic_buffer(answer), ec);
  return answer;
}

TEST(WsDoor, TheVersionDocumentLinkPreviewsAndGifsAreServedBesideTheSocketToLocalProgramsOnly) {
  RouterOptions options;
  options.protocol_version = 3;
  WsDoorForTests door(false, options);
  const std::uint16_t port = door.door().port();
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  const std::string answer = plain_answer(port, "/version", host);
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer;
  EXPECT_NE(answer.find("Content-Type: application/json\r\n"), std::string::npos) << answer;
  // Matching from the blank line that ends the headers pins the whole body, so nothing may follow
  // the JSON.
  EXPECT_TRUE(answer.ends_with("\r\n\r\n{\"protocol_version\":3}")) << answer;
  // The Host is a good one, so the Origin alone must cause the 403.
  EXPECT_TRUE(plain_answer(port, "/version", host + "Origin: https://evil.example\r\n")
                  .starts_with("HTTP/1.1 403 Forbidden\r\n"));
  // One extra letter must give 404: the path is matched whole, not by prefix.
  EXPECT_TRUE(plain_answer(port, "/versions", host).starts_with("HTTP/1.1 404 Not Found\r\n"));
  // A link's preview, the same for every link.
  const std::string preview = plain_answer(port, "/unfurl?url=https%3A%2F%2Fexample.org%2F", host);
  EXPECT_TRUE(preview.starts_with("HTTP/1.1 200 OK\r\n")) << preview;
  EXPECT_TRUE(preview.ends_with("\r\n\r\n" + std::string(kTestLinkPreview))) << preview;
  EXPECT_TRUE(plain_answer(port, "/unfurl?url=x", host + "Origin: https://evil.example\r\n")
                  .starts_with("HTTP/1.1 403 Forbidden\r\n"));
  // A GIF search, the same for every query.
  EXPECT_TRUE(plain_answer(port, "/giphy/search?q=wave", host).ends_with("\r\n\r\n" + std::string(kTestGifResults)));
}

TEST(WsDoor, StoppingEndsEveryConnectionAndTellsTheRouter) {
  // With tls set, connect() passes the door's own ca_pem as the trust root.
  WsDoorForTests door(true, {});
  auto c = door.connect();
  register_as(*c, "alice");
  door.door().stop();
  EXPECT_FALSE(c->next().has_value());
  EXPECT_EQ(door.door().connections(), 0u);
}

// A stop that lands while the ticker's wait has fired but not yet resumed must still end the door's thread.
TEST(WsDoor, StopEndsTheTickerWhateverItsPhase) {
  auto router = std::make_shared<Router>();
  for (int i = 0; i < 300; ++i) {
    WsDoor door(router, WsDoorOptions{.tick_interval = std::chrono::milliseconds(1)});
    // The delay cycles through 0, 150, up to 900 microseconds, so stops aim at different points of
    // the 1 ms tick; i = 8 sleeps for 150.
    std::this_thread::sleep_for(std::chrono::microseconds(i % 7 * 150));
    door.stop();  // returns, or the test hangs
  }
}

#ifdef VELNOR_TEST_SERVER_PROGRAM
// The program under a signal: it prints its URL, serves a client, and ends with status 0.
class Program : public ::testing::TestWithParam<int> {};

TEST_P(Program, ServesThenStopsCleanlyOnTheSignal) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string program = VELNOR_TEST_SERVER_PROGRAM;
  // Port 0 lets the system pick a free port, so the real one is known only from the printed URL.
  std::vector<std::string> args = {program, "--port", "0", "--path", "/velnor", "--posture", "compliance"};
  std::vector<char*> argv;
  // argv points into the strings of args, which must stay alive and unchanged until the spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's write end closed, fgets sees end of file if the child exits without
  // printing, instead of blocking.
  close(out[1]);
  FILE* lines = fdopen(out[0], "r");
  char line[256] = {};
  ASSERT_NE(fgets(line, sizeof line, lines), nullptr);
  const std::string first = line;
  const std::string prefix = "velnor-test-server listening on ws://127.0.0.1:";
  ASSERT_EQ(first.rfind(prefix, 0), 0u) << first;
  const std::string url = first.substr(first.find("ws://"), first.size() - first.find("ws://") - 1);
  EXPECT_EQ(url.substr(url.size() - 7), "/velnor");

  {
    // The inner scope destroys the client before the signal is sent.
    auto c = ws_client(url, "");
    ASSERT_NE(c->transport, nullptr);
    EXPECT_EQ(hello(*c).posture, "compliance");
    register_as(*c, "alice");
  }
  ASSERT_EQ(kill(pid, GetParam()), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // False if the signal itself killed the program, so this shows that it handled the signal and
  // exited by itself.
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The pipe keeps what the child wrote, so its last line can still be read after it has exited.
  ASSERT_NE(fgets(line, sizeof line, lines), nullptr);
  EXPECT_EQ(std::string(line).rfind("velnor-test-server stopped", 0), 0u) << line;
  fclose(lines);
}

INSTANTIATE_TEST_SUITE_P(Signals, Program, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) { return info.param == SIGINT ? "Sigint" : "Sigterm"; });
#endif

}  // namespace
}  // namespace velnor::test_server::testing
