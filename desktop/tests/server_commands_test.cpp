/*
 * Drives the server commands by name through a shell whose cores are recorded by the test support,
 * and compares the exact answers. Reading covers the defaults and a stored configuration. Writing
 * is followed through its effects: the file, the core started for the new address, the dropped
 * snapshot and the end of the core before it. The refusals check how much of that has happened
 * when a step fails.
 */
#include <gtest/gtest.h>

#include "desktop/tests/setup_test_support.h"

namespace velnor::desktop {
namespace {

namespace fs = std::filesystem;
using platform::ReplyOutcome;
using testing::plant;
using testing::SetupShell;
using testing::slurp;

// The three addresses all differ, so a mix-up of two fields shows in the answers.
constexpr std::string_view kConfig = R"({"config": {"serverUrl": "https://b", "wsUrl": "wss://b/ws", "kcUrl": "https://id-b"}})";

// With nothing configured the whole record is null, while the two single addresses still answer
// with their defaults.
TEST(ServerCommands, ReadTheEndpointsInEffect) {
  SetupShell s;
  ASSERT_TRUE(s.run());
  EXPECT_EQ(s.shell.invoke("get_server_config"), (ReplyOutcome{true, "null"}));
  EXPECT_EQ(s.shell.invoke("kc_url"), (ReplyOutcome{true, "\"http://localhost:8081\""}));
  EXPECT_EQ(s.shell.invoke("http_url"), (ReplyOutcome{true, "\"http://localhost:8080\""}));
}

TEST(ServerCommands, SetServerConfigWritesTheFileAndStartsTheFirstCore) {
  SetupShell s;
  ASSERT_TRUE(s.run());
  auto state = s.state();
  // Without a WebSocket address setup starts no core, so the one counted below comes from the
  // command.
  ASSERT_EQ(s.cores.count(), 0u);
  // Planted so that the test can see the change of server drop it.
  ProfileSnapshot cached;
  cached.device_id = "dev";
  state->store_snapshot(cached);

  EXPECT_EQ(s.shell.invoke("set_server_config", kConfig), (ReplyOutcome{true, "null"}));
  EXPECT_EQ(slurp(s.data() / "server.json"),
            "{\n  \"serverUrl\": \"https://b\",\n  \"wsUrl\": \"wss://b/ws\",\n  \"kcUrl\": \"https://id-b\"\n}");
  ASSERT_EQ(s.cores.count(), 1u);
  EXPECT_EQ(s.cores.at(0).input.ws_url, "wss://b/ws");
  // The new core gets the very database handle the state holds, not a second one on the same file.
  EXPECT_EQ(s.cores.at(0).input.db.get(), state->core_handle().value().get());
  EXPECT_TRUE(state->core_sender()) << "core-backed commands find a core now";
  EXPECT_FALSE(state->cached_snapshot().has_value());
  EXPECT_EQ(s.shell.invoke("get_server_config"),
            (ReplyOutcome{true, R"({"serverUrl":"https://b","wsUrl":"wss://b/ws","kcUrl":"https://id-b"})"}));
  EXPECT_EQ(s.shell.invoke("kc_url").body, "\"https://id-b\"");
  EXPECT_EQ(s.shell.invoke("http_url").body, "\"https://b\"");

  // A second change starts another core; the first loses the shell's sender and ends.
  EXPECT_TRUE(s.shell.invoke("set_server_config", R"({"config": ["http://c", "", ""]})").ok);
  ASSERT_EQ(s.cores.count(), 2u);
  EXPECT_TRUE(s.cores.ended(0));
  EXPECT_FALSE(s.cores.ended(1));
  // The configuration may also be an array, read in the order serverUrl, wsUrl, kcUrl.
  EXPECT_EQ(s.shell.invoke("get_server_config").body, R"({"serverUrl":"http://c","wsUrl":"","kcUrl":""})")
      << "texts are stored unchecked, empty ones too";
}

TEST(ServerCommands, SetServerConfigRefusals) {
  {
    SetupShell s;
    ASSERT_TRUE(s.run());
    // wsUrl is left out. The error names it, and no file appears, so the payload is checked before
    // anything is written.
    auto r = s.shell.invoke("set_server_config", R"({"config": {"serverUrl": "https://b", "kcUrl": "https://k"}})");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.body.find("wsUrl"), std::string::npos) << r.body;
    EXPECT_FALSE(fs::exists(s.data() / "server.json"));
    EXPECT_FALSE(s.shell.invoke("set_server_config", "{}").ok);
  }
  {
    // Locked: the file is written, the endpoints in effect stay.
    SetupShell s;
    // Planted before setup runs, this file makes the default profile count as locked.
    plant(s.data() / "profiles" / "default" / "velnor.db.rk", "{}");
    ASSERT_TRUE(s.run());
    EXPECT_EQ(s.shell.invoke("set_server_config", kConfig),
              (ReplyOutcome{false, "profile locked — recover with your recovery phrase first"}));
    EXPECT_TRUE(fs::exists(s.data() / "server.json"));
    EXPECT_EQ(s.shell.invoke("get_server_config").body, "null");
    EXPECT_EQ(s.shell.invoke("kc_url").body, "\"http://localhost:8081\"");
    EXPECT_EQ(s.cores.count(), 0u);
  }
  {
    // No thread for the new core: the old one keeps serving.
    SetupShell s;
    auto o = s.options();
    o.endpoints.ws = "wss://a/ws";
    ASSERT_TRUE(s.run(std::move(o)));
    // Refused only after setup, so core 0 is already running and just its replacement fails.
    s.cores.refuse_threads();
    EXPECT_EQ(s.shell.invoke("set_server_config", kConfig), (ReplyOutcome{false, "failed to spawn thread"}));
    EXPECT_FALSE(s.cores.ended(0));
    EXPECT_EQ(s.state()->server_config()->ws_url, "wss://a/ws");
  }
}

}  // namespace
}  // namespace velnor::desktop
