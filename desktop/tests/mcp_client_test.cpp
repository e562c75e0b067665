// The MCP server as a local agent meets it: the official MCP client (testing/mcp_client, run with Node)
// connects over the Streamable HTTP transport with the bearer token to the program of a user whose real
// core talks to the protocol test server, reads a direct message holding the peer's message, sends one
// that the peer receives, joins an open channel and reads its post there, is told that an unknown
// conversation id is unknown, and is refused with a wrong token.

#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "desktop/mcp/mcp_core_access.h"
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

TEST(McpClientEndToEnd, TheOfficialClientReadsAndSendsAsTheUser) {
  const std::filesystem::path client = VELNOR_MCP_CLIENT_DIR;
  ASSERT_TRUE(std::filesystem::exists(client / "node_modules" / "@modelcontextprotocol" / "sdk"))
      << "the MCP client is not installed: run scripts/setup";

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

  // Alice switches her MCP server on; the answer holds the token an agent is given.
  const std::uint16_t port = client_port();
  const json::Value status = json_of(alice.invoke("mcp_configure", client_args({{"enabled", true}, {"port", int(port)}})));
  const std::string token = client_text(status, "token");
  ASSERT_FALSE(token.empty()) << json::to_text(status);

  velnor::testing::TempFolder folder("mcp-client");
  velnor::testing::Child node;
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/mcp";
  ASSERT_TRUE(node.start({VELNOR_NODE_PROGRAM, (client / "check.mjs").string(), url, token, dm, "lunch at noon?",
                          "noon works", channel, "town meeting at six"},
                         velnor::testing::environment_with({}), folder.path() / "out", folder.path() / "err"));
  const auto ended = node.wait_for(std::chrono::seconds(120));
  const std::string seen = velnor::testing::read_text(folder.path() / "out");
  ASSERT_TRUE(ended && WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0)
      << velnor::testing::describe_status(ended) << "\n"
      << seen << velnor::testing::read_text(folder.path() / "err");
  const auto answer = json::parse(seen);
  ASSERT_TRUE(answer) << seen;
  EXPECT_EQ(client_text(*answer, "server"), "velnor-desktop");
  EXPECT_EQ(json::to_text(*answer->find("tools")), "22");
  EXPECT_EQ(json::to_text(*answer->find("wrong_token")), "401");
  EXPECT_EQ(json::to_text(*answer->find("post_found")), "true") << seen;
  EXPECT_EQ(client_text(*answer, "unknown"), kUnknownConversation);
  const std::string sent = client_text(*answer, "message_id");
  ASSERT_TRUE(sent.starts_with("msg:")) << seen;

  auto received = bob.poll_until([&](const json::Value& e) { return kind_of(e) == "message" && client_text(e, "id") == sent; });
  ASSERT_TRUE(received) << "bob never received the agent's message";
  EXPECT_EQ(client_text(*received, "body"), "noon works");
  EXPECT_EQ(client_text(*received, "senderUser"), "alice");
}

}  // namespace
}  // namespace velnor::desktop
