// The MCP server as a local agent meets it: the official MCP client (testing/mcp_client, run with Node)
// connects over the Streamable HTTP transport with the bearer token to the program of a user whose real
// core talks to the protocol test server, reads a direct message holding the peer's message, sends one
// that the peer receives, joins an open channel and reads its post there, is told that an unknown
// conversation id is unknown, and is refused with a wrong token.

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "desktop/events/event_forwarder.h"
#include "desktop/mcp/mcp_core_access.h"
#include "desktop/tests/mcp_test_support.h"
#include "desktop/tests/real_core_shell.h"
#include "json/writer.h"
#include "testing/process/child_process.h"

namespace velnor::desktop {
namespace {

using testing::json_of;
using testing::json_text;
using testing::kind_of;
using testing::RealCoreShells;
using testing::RealDevice;

std::string client_args(std::initializer_list<std::pair<const char*, json::Value>> members) {
  json::Value::Object o;
  for (auto& [k, v] : members) o.push_back(json::Member{k, v});
  return json::to_text(json::Value(std::move(o)));
}

std::string client_text(const json::Value& v, std::string_view key) {
  const json::Value* f = v.is_object() ? v.find(key) : nullptr;
  return f != nullptr && f->is_string() ? f->as_string() : std::string();
}

/// A port that was free a moment ago.
std::uint16_t client_port() {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor probe(io, {boost::asio::ip::make_address_v4("127.0.0.1"), 0});
  return probe.local_endpoint().port();
}

/// The messages of `conv` in the device's store (a read of the store: it applies nothing that arrived).
bool stored(RealDevice& d, const std::string& conv, std::string_view body) {
  auto messages = d.call<commands::ListMessages>(conv);
  return messages &&
         std::any_of(messages->begin(), messages->end(), [&](const WireMessage& m) { return m.body == body; });
}

/// Switches the device's MCP server on at `port`; the token an agent is given.
std::string switch_mcp_on(RealDevice& d, std::uint16_t port) {
  const json::Value status = json_of(d.invoke("mcp_configure", client_args({{"enabled", true}, {"port", int(port)}})));
  const std::string token = client_text(status, "token");
  EXPECT_FALSE(token.empty()) << json::to_text(status);
  return token;
}

/// Runs the official client's check.mjs on the MCP server at `port` with `args` after the URL and token:
/// what the client saw, or none when it failed (the test fails with its output).
std::optional<json::Value> run_official_client(std::uint16_t port, const std::string& token,
                                               std::vector<std::string> args) {
  const std::filesystem::path client = VELNOR_MCP_CLIENT_DIR;
  if (!std::filesystem::exists(client / "node_modules" / "@modelcontextprotocol" / "sdk")) {
    ADD_FAILURE() << "the MCP client is not installed: run scripts/setup";
    return std::nullopt;
  }
  std::vector<std::string> command = {VELNOR_NODE_PROGRAM, (client / "check.mjs").string(),
                                      "http://127.0.0.1:" + std::to_string(port) + "/mcp", token};
  command.insert(command.end(), args.begin(), args.end());
  velnor::testing::TempFolder folder("mcp-client");
  velnor::testing::Child node;
  if (!node.start(command, velnor::testing::environment_with({}), folder.path() / "out", folder.path() / "err")) {
    ADD_FAILURE() << "node did not start";
    return std::nullopt;
  }
  const auto ended = node.wait_for(std::chrono::seconds(120));
  const std::string seen = velnor::testing::read_text(folder.path() / "out");
  if (!ended || !WIFEXITED(*ended) || WEXITSTATUS(*ended) != 0) {
    ADD_FAILURE() << velnor::testing::describe_status(ended) << "\n"
                  << seen << velnor::testing::read_text(folder.path() / "err");
    return std::nullopt;
  }
  auto answer = json::parse(seen);
  if (!answer) ADD_FAILURE() << seen;
  return answer ? std::optional<json::Value>(std::move(*answer)) : std::nullopt;
}

/// Switches the device's MCP server on at a free port and runs the official client on it.
std::optional<json::Value> run_official_client(RealDevice& d, std::vector<std::string> args) {
  const std::uint16_t port = client_port();
  const std::string token = switch_mcp_on(d, port);
  return run_official_client(port, token, std::move(args));
}

TEST(McpClientEndToEnd, TheOfficialClientReadsAndSendsAsTheUser) {
  RealCoreShells net;
  RealDevice& alice = net.first_device("alice");
  RealDevice& bob = net.first_device("bob");

  // Bob writes to Alice; her program stores the message as it arrives.
  const std::string dm = json_text(bob.invoke("open_dm", client_args({{"peer", "alice"}, {"workspaceId", "ws:team"}})));
  ASSERT_TRUE(bob.open_send_gate(dm));
  json_text(bob.invoke("send_message", client_args({{"conv", dm}, {"body", "lunch at noon?"}})));
  ASSERT_TRUE(alice.poll_until([&](const json::Value& e) {
    return kind_of(e) == "message" && client_text(e, "conversation") == dm && client_text(e, "body") == "lunch at noon?";
  }));
  ASSERT_TRUE(alice.open_send_gate(dm));
  // Bob's open channel, which Alice has not joined, with a post of his.
  const std::string channel =
      json_text(bob.invoke("create_open_channel", client_args({{"name", "town"}, {"workspaceId", "ws:team"}})));
  json_text(bob.invoke("send_message", client_args({{"conv", channel}, {"body", "town meeting at six"}})));

  const auto answer = run_official_client(alice, {dm, "lunch at noon?", "noon works", channel, "town meeting at six"});
  ASSERT_TRUE(answer);
  EXPECT_EQ(client_text(*answer, "server"), "velnor-desktop");
  EXPECT_EQ(json::to_text(*answer->find("tools")), "22");
  EXPECT_EQ(client_text(*answer, "chunked"), "answered") << "a body in the chunked transfer coding is read";
  EXPECT_EQ(client_text(*answer, "huge_id"), "as written") << "an id beyond a double's range comes back as sent";
  EXPECT_EQ(client_text(*answer, "before_join"), kJoinOpenChannelFirst);
  EXPECT_EQ(client_text(*answer, "nonexistent"), kUnknownOpenChannel);
  EXPECT_EQ(json::to_text(*answer->find("wrong_token")), "401");
  EXPECT_EQ(json::to_text(*answer->find("post_found")), "true");
  EXPECT_EQ(client_text(*answer, "unknown"), kUnknownConversation);
  const std::string sent = client_text(*answer, "message_id");
  ASSERT_TRUE(sent.starts_with("msg:")) << json::to_text(*answer);

  auto received = bob.poll_until([&](const json::Value& e) { return kind_of(e) == "message" && client_text(e, "id") == sent; });
  ASSERT_TRUE(received) << "bob never received the agent's message";
  EXPECT_EQ(client_text(*received, "body"), "noon works");
  EXPECT_EQ(client_text(*received, "senderUser"), "alice");
}

// Without a display no page calls start_events, and the core applies an arriving message only when its
// event poll runs: setup starts the forwarder, so what comes in while nobody polls is applied and an
// agent reads it. It used to stay unapplied for as long as the program ran.
TEST(McpClientEndToEnd, AProgramWithoutAWindowAppliesWhatArrives) {
  RealCoreShells net;
  RealDevice& alice = net.first_device("alice", "server", {.without_window = true});
  RealDevice& bob = net.first_device("bob");
  const std::string dm = json_text(bob.invoke("open_dm", client_args({{"peer", "alice"}, {"workspaceId", "ws:team"}})));
  ASSERT_TRUE(bob.open_send_gate(dm));
  json_text(bob.invoke("send_message", client_args({{"conv", dm}, {"body", "the build is green"}})));

  // Nobody polls Alice's program: only its own forwarder applies the welcome and the message, and hands
  // the window layer its event once it is stored.
  const auto emitted = [&] {
    const auto events = alice.shell().fakes().events.named(kCoreEventName);
    return std::any_of(events.begin(), events.end(),
                       [](const auto& e) { return e.payload.find("the build is green") != std::string::npos; });
  };
  const auto until = std::chrono::steady_clock::now() + testing::kRealCorePatience;
  while (!emitted() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(emitted()) << "the program without a window never applied the message";
  EXPECT_TRUE(stored(alice, dm, "the build is green"));

  const auto answer = run_official_client(alice, {dm, "the build is green"});
  ASSERT_TRUE(answer);
  EXPECT_EQ(json::to_text(*answer->find("found")), "true");
}

// The program itself, started as on a machine without a display, on a profile whose device registered
// in an earlier run: nothing but the program asks for `resume`, and its device must come back all the
// same, so that the server sends it its stream and an agent reads a peer's message. Such a program used
// to greet the server as no device at all for as long as it ran.
TEST(McpClientEndToEnd, TheProgramWithoutADisplayResumesItsDevice) {
  namespace fs = std::filesystem;
  velnor::testing::TempFolder home("velnor-headless-resume");
  const fs::path data = home.path() / "data" / "chat.velnor.desktop";
  fs::create_directories(home.path() / "run");
  fs::permissions(home.path() / "run", fs::perms::owner_all);
  // A raw key in SQLCipher's form: no passphrase derivation, which the sanitizers make slow.
  const std::string key = "x'5d2e8a1f3b7c9e0d4a6f8b1c3e5d7a9f0b2c4e6d8f1a3c5e7b9d0f2a4c6e8b1d'";
  const std::uint16_t port = client_port();

  RealCoreShells net;
  RealDevice& bob = net.first_device("bob");
  // Alice's device registers in a program of the tests, with her MCP server on; then that program ends.
  RealDevice& first_run = net.first_device("alice", "desk", {.data_folder = data, .db_key = key});
  const std::string token = switch_mcp_on(first_run, port);
  first_run.close();

  const std::size_t before = net.server().accepted();
  velnor::testing::Child program;
  const auto env = velnor::testing::environment_with({
      {"HOME", home.path().string()},
      {"XDG_DATA_HOME", (home.path() / "data").string()},
      {"XDG_CONFIG_HOME", (home.path() / "config").string()},
      {"XDG_RUNTIME_DIR", (home.path() / "run").string()},
      {"TMPDIR", home.path().string()},
      {"DISPLAY", std::nullopt},
      {"WAYLAND_DISPLAY", std::nullopt},
      {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home.path() / "no-bus").string()},
      {"VELNOR_DB_KEY", key},
      {"VELNOR_WS", net.server().url()},
      {"VELNOR_ALLOW_MULTI_INSTANCE", std::nullopt},
  });
  const fs::path err = home.path() / "program.err";
  ASSERT_TRUE(program.start({VELNOR_PROGRAM}, env, home.path() / "program.out", err));
  ASSERT_TRUE(velnor::testing::eventually([&] { return net.server().accepted() > before; },
                                          testing::kRealCorePatience))
      << "the program never linked to the server\n" << velnor::testing::read_text(err);

  const std::string dm = json_text(bob.invoke("open_dm", client_args({{"peer", "alice"}, {"workspaceId", "ws:team"}})));
  ASSERT_TRUE(bob.open_send_gate(dm));
  json_text(bob.invoke("send_message", client_args({{"conv", dm}, {"body", "the build is green"}})));

  // The program applies the welcome and the message on its own; an agent finds the message once it has.
  const std::string read = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"read_messages",)"
                           R"("arguments":{"conversation_id":")" + dm + R"("}}})";
  std::string last;
  const bool arrived = velnor::testing::eventually(
      [&] {
        last = testing::answer_body(testing::mcp_post(port, read, token));
        return last.find("the build is green") != std::string::npos;
      },
      testing::kRealCorePatience);
  ASSERT_TRUE(arrived) << "the program without a display never received the message: " << last << "\n"
                       << velnor::testing::read_text(err);
  const auto answer = run_official_client(port, token, {dm, "the build is green"});
  ASSERT_TRUE(answer);
  EXPECT_EQ(json::to_text(*answer->find("found")), "true");

  program.signal(SIGTERM);
  const auto status = program.wait_for(std::chrono::seconds(30));
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
      << velnor::testing::describe_status(status) << "\n" << velnor::testing::read_text(err);
}

}  // namespace
}  // namespace velnor::desktop
