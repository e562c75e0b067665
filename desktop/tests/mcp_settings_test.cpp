/*
 * Checks the MCP settings from the file up to the commands: reading and writing mcp.json,
 * generating tokens, and the status and regenerate commands. The config lives both in McpState and
 * on disk, and the tests compare the two after a change, including when randomness or the write
 * fails. Commands reach McpState through the shell's shared state, which load_mcp_config fills, so
 * that call must come before they can succeed. No listener is needed; the running flag is tested
 * with a hand-made server record.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "desktop/mcp/mcp_commands.h"
#include "desktop/mcp/mcp_config_file.h"
#include "desktop/mcp/mcp_state.h"
#include "desktop/tests/shell_test_support.h"
#include "shell/tests/support/test_shell.h"

namespace velnor::desktop {
namespace {

using platform::ReplyOutcome;
using testing::plant;
using testing::slurp;
using testing::TempDir;

// Accepts the 11-character prefix followed by 64 lower-case hex digits, two for each of 32 random
// bytes.
bool is_token(std::string_view t) {
  if (t.size() != 75 || !t.starts_with("velnor-mcp-")) return false;
  for (const char c : t.substr(11))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

TEST(McpConfigFile, ReadWholeOrAllDefaults) {
  const McpConfig defaults{};
  // Missing keys take their defaults and unknown keys are ignored, and an array is read by
  // position. A wrong type, a fraction, a repeated key or trailing text discards the values that
  // did read: with port 70000, enabled falls back to false too.
  const std::pair<std::string_view, McpConfig> cases[] = {
      {R"({"enabled": true, "port": 41234, "token": "velnor-mcp-ab"})", {true, 41234, "velnor-mcp-ab"}},
      {R"({"enabled": true})", {true, 41100, ""}},
      {R"({"port": 80, "other": [1]})", {false, 80, ""}},  // no lower bound when read
      {R"([true, 5000])", {true, 5000, ""}},
      {R"({"enabled": true, "port": 70000})", defaults},  // one bad key spoils the whole file
      {R"({"enabled": "true"})", defaults},
      {R"({"port": 8080.5})", defaults},
      {R"({"enabled": true, "enabled": true})", defaults},
      {R"({"enabled": true} x)", defaults},
      {"", defaults},
  };
  for (const auto& [text, config] : cases) {
    TempDir tmp;
    plant(tmp.path() / "mcp.json", text);
    EXPECT_EQ(load_mcp_config_file(tmp.path()), config) << text;
  }
  TempDir none;
  EXPECT_EQ(load_mcp_config_file(none.path()), defaults);
  EXPECT_TRUE(std::filesystem::is_empty(none.path())) << "reading writes nothing";
}

TEST(McpConfigFile, WrittenWholeAndPrivate) {
  TempDir tmp;
  // Neither "new" nor "app" exists yet, so saving has to create both directories.
  const auto dir = tmp.path() / "new" / "app";
  ASSERT_TRUE(save_mcp_config(dir, {true, 41100, "velnor-mcp-00"}));
  EXPECT_EQ(slurp(dir / "mcp.json"), "{\n  \"enabled\": true,\n  \"port\": 41100,\n  \"token\": \"velnor-mcp-00\"\n}");
  struct stat st {};
  ASSERT_EQ(::stat((dir / "mcp.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the file holds the bearer token";
  EXPECT_EQ(load_mcp_config_file(dir), (McpConfig{true, 41100, "velnor-mcp-00"}));
}

TEST(McpToken, FormAndRandomness) {
  auto a = generate_mcp_token();
  auto b = generate_mcp_token();
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(is_token(*a)) << *a;
  EXPECT_TRUE(is_token(*b)) << *b;
  EXPECT_NE(*a, *b);

  // The bytes appear first byte first, two lower-case digits each.
  auto counted = generate_mcp_token([](std::span<std::uint8_t> out) {
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i * 9);
    return true;
  });
  ASSERT_TRUE(counted);
  EXPECT_EQ(counted->substr(0, 21), "velnor-mcp-0009121b24");
  // The last byte has index 31, and the cast to eight bits keeps only 0x17 of 0x117.
  EXPECT_EQ(counted->substr(73), "17");  // 31 * 9 = 279 = 0x117

  // A source that returns false must give an error, never a token built from an unfilled buffer.
  auto none = generate_mcp_token([](std::span<std::uint8_t>) { return false; });
  ASSERT_FALSE(none);
  EXPECT_TRUE(none.error().starts_with("couldn't gather randomness: ")) << none.error();
}

// Registers the commands but loads no config, so a test can plant mcp.json first or observe the
// commands without McpState.
struct SettingsShell {
  SettingsShell() : shell({mcp_command_rows()}) {}
  std::filesystem::path data() { return shell.app().folders.app_data().value(); }
  std::shared_ptr<McpState> state() { return shell.app().state.get<McpState>(); }
  shell::testing::TestShell shell;
};

TEST(McpCommands, StatusFromStartUp) {
  SettingsShell s;
  EXPECT_EQ(s.shell.invoke("mcp_status"),
            (ReplyOutcome{false, "command mcp_status needs the shared state `state`, which is not registered"}));
  load_mcp_config(s.shell.app(), s.data());
  EXPECT_EQ(s.shell.invoke("mcp_status"),
            (ReplyOutcome{true, R"({"enabled":false,"running":false,"port":41100,"token":"","lastError":""})"}));
  EXPECT_FALSE(std::filesystem::exists(s.data() / "mcp.json")) << "start-up makes no token and writes nothing";

  SettingsShell enabled;
  plant(enabled.data() / "mcp.json", R"({"enabled": false, "port": 5000, "token": "velnor-mcp-x"})");
  load_mcp_config(enabled.shell.app(), enabled.data());
  // Changes only the memory copy after loading, which gives an enabled server that is not running
  // without trying to bind a port.
  enabled.state()->config().with([](McpConfig& c) { c.enabled = true; });
  enabled.state()->last_error().set("address in use");
  EXPECT_EQ(enabled.shell.invoke("mcp_status").body,
            R"({"enabled":true,"running":false,"port":5000,"token":"velnor-mcp-x","lastError":"address in use"})");
  // The null handle is enough: running follows from a server record being present, not from a live
  // listener behind it.
  enabled.state()->server().set(RunningServer{5000, nullptr});
  EXPECT_EQ(mcp_status_snapshot(*enabled.state()).running, true);
}

TEST(McpCommands, RegenerateToken) {
  SettingsShell s;
  plant(s.data() / "mcp.json", R"({"enabled": false, "port": 5000, "token": "velnor-mcp-old"})");
  load_mcp_config(s.shell.app(), s.data());

  std::set<std::string> tokens;
  // Two rounds, so that the set's size shows that each call made a different token.
  for (int i = 0; i < 2; ++i) {
    const auto r = s.shell.invoke("mcp_regenerate_token");
    ASSERT_TRUE(r.ok) << r.body;
    const McpStatus status = mcp_status_snapshot(*s.state());
    EXPECT_EQ(r.body, json::to_text(status));
    EXPECT_FALSE(status.enabled) << "regenerating does not enable";
    EXPECT_EQ(status.port, 5000);
    EXPECT_TRUE(is_token(status.token)) << status.token;
    EXPECT_EQ(load_mcp_config_file(s.data()), (McpConfig{false, 5000, status.token}));
    tokens.insert(status.token);
  }
  EXPECT_EQ(tokens.size(), 2u);

  // No randomness: the old token stays, in memory and in the file.
  const std::string kept = s.state()->config().get().token;
  // The source fails before anything is replaced, so memory and file must still agree on the old
  // token.
  auto none = regenerate_mcp_token(*s.state(), [](std::span<std::uint8_t>) { return false; });
  ASSERT_FALSE(none);
  EXPECT_TRUE(none.error().starts_with("couldn't gather randomness: "));
  EXPECT_EQ(s.state()->config().get().token, kept);
  EXPECT_EQ(load_mcp_config_file(s.data()).token, kept);
}

TEST(McpCommands, AFailedWriteKeepsTheNewTokenInMemory) {
  TempDir tmp;
  plant(tmp.path() / "blocker", "");
  // "blocker" is a regular file, so no directory can be created beneath it and the save must fail.
  McpState state(tmp.path() / "blocker" / "app", McpConfig{true, 41100, "velnor-mcp-old"});
  auto r = regenerate_mcp_token(state);
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().empty());
  // The new token goes into memory before the write and is not rolled back, so after this error
  // the state holds a token that no file contains.
  const std::string token = state.config().get().token;
  EXPECT_NE(token, "velnor-mcp-old");
  EXPECT_TRUE(is_token(token));
}

}  // namespace
}  // namespace velnor::desktop
