/*
 * Checks how the assistant settings become the command line, the system prompt and the MCP
 * configuration file of a CLI session. The argument tests compare whole lists, since order matters
 * and each option has to sit directly before its values. The refusal test covers settings that
 * begin with a dash. The MCP tests first check the merged document in memory and then the file
 * written from it, including its permissions and what happens to an earlier file.
 */
#include <sys/stat.h>

#include <cmath>

#include <gtest/gtest.h>

#include "base/text.h"
#include "desktop/assistant/session_args.h"
#include "desktop/tests/shell_test_support.h"

namespace velnor::desktop {
namespace {

using testing::slurp;
using testing::TempDir;

// Leaves events and conversations unset, since the system prompt uses just the name, the text and
// the enabled flag.
PromptRule session_rule(std::string name, std::string prompt, bool enabled = true) {
  PromptRule r;
  r.name = std::move(name);
  r.prompt = std::move(prompt);
  r.is_enabled = enabled;
  return r;
}

// Stands in place of the rule sections when no rule is enabled. It is written out in full here, so
// a change to the wording has to be made in both places.
const std::string kNoRulesNote =
    "\n(The user has not written any standing instructions yet. Until they do, reply `NOOP` to every Velnor event "
    "and take no action of your own \u2014 but always answer their chat messages.)\n";

TEST(AssistantSessionArgs, DefaultSettingsWithOurServer) {
  // Pins the length of the base prompt, so an edit that changes its size fails here until the
  // number is updated too.
  EXPECT_EQ(count_scalars(kSystemPromptBase), 2832u);
  // With no built-in tools, "--tools" is still passed with an empty value, whereas an empty
  // allowed list, model or permission mode leaves its option out. The default budget of 5.0 is
  // written with two decimals.
  EXPECT_EQ(build_session_args(AssistantConfig{}, std::filesystem::path("/d/assistant-mcp.json")),
            (std::vector<std::string>{"-p", "--input-format", "stream-json", "--output-format", "stream-json",
                                      "--verbose", "--system-prompt", std::string(kSystemPromptBase) + kNoRulesNote,
                                      "--tools", "", "--max-budget-usd", "5.00", "--no-session-persistence",
                                      "--mcp-config", "/d/assistant-mcp.json"}));
}

TEST(AssistantSessionArgs, OptionsFromTheSettings) {
  AssistantConfig c;
  c.builtin_tools = {"Read", "Grep"};
  c.allowed_tools = {"a", "b", "c"};
  c.model = "  opus ";
  c.permission_mode = " acceptEdits";
  // Any budget above zero keeps the option. Two decimals turn 0.004 into "0.00".
  c.max_budget_usd = 0.004;
  // Keeping the transcript removes "--no-session-persistence", and not inheriting the user's
  // servers adds "--strict-mcp-config". No path is given below, so "--mcp-config" is absent as
  // well.
  c.persists_transcript = true;
  c.inherits_user_mcp = false;
  auto args = build_session_args(c, std::nullopt);
  // Index 7 follows "--system-prompt" at index 6. Removing that long text keeps the expected list
  // readable, but the number has to change if an option is added before it.
  args.erase(args.begin() + 7);  // the system prompt
  EXPECT_EQ(args, (std::vector<std::string>{"-p", "--input-format", "stream-json", "--output-format", "stream-json",
                                            "--verbose", "--system-prompt", "--tools", "Read", "Grep", "--allowedTools",
                                            "a", "b", "c", "--model", "opus", "--permission-mode", "acceptEdits",
                                            "--max-budget-usd", "0.00", "--strict-mcp-config"}));
  // Zero, negative and NaN budgets all mean no limit is passed.
  for (double budget : {0.0, -1.0, std::nan("")}) {
    c.max_budget_usd = budget;
    const auto a = build_session_args(c, std::nullopt);
    EXPECT_EQ(std::find(a.begin(), a.end(), "--max-budget-usd"), a.end()) << budget;
  }
  c.max_budget_usd = 12;
  // The model is trimmed before the emptiness check, so blanks alone count as no model.
  c.model = "   ";
  const auto a = build_session_args(c, std::nullopt);
  EXPECT_NE(std::find(a.begin(), a.end(), "12.00"), a.end());
  EXPECT_EQ(std::find(a.begin(), a.end(), "--model"), a.end());
}

TEST(AssistantSessionArgs, SystemPromptSections) {
  const std::string base(kSystemPromptBase);
  AssistantConfig c;
  // Names and texts are trimmed. The disabled second rule gets no section but still takes up its
  // number, so the blank third one is called "Prompt 3". Its text is empty after trimming, so a
  // placeholder is written instead.
  c.prompts = {session_rule("  Triage ", "  Sort the inbox.\n"), session_rule("", "x", false), session_rule(" ", "  \n")};
  EXPECT_EQ(build_system_prompt(c),
            base + "\n## Triage\nSort the inbox.\n\n## Prompt 3\n(No instructions written for this prompt yet. Reply "
                   "`NOOP` to events sent only for it.)\n\n");
  // A list holding only disabled rules is treated like an empty one.
  c.prompts = {session_rule("a", "b", false)};
  EXPECT_EQ(build_system_prompt(c), base + kNoRulesNote);
}

TEST(AssistantSessionArgs, OptionLikeSettingsAreRefused) {
  AssistantConfig c;
  EXPECT_FALSE(refuse_option_like_settings(c));
  c.builtin_tools = {""};
  // Tool names are checked as written, so a leading space means " -spaced" does not begin with a
  // dash. The model is trimmed first, which is why "  --verbose" is refused below and quoted
  // without its spaces.
  c.allowed_tools = {"mcp__velnor__send_message", " -spaced"};
  EXPECT_FALSE(refuse_option_like_settings(c));
  // Each call starts from a fresh config, so one refused setting cannot hide the next. A config
  // that is accepted gives an empty string, which matches none of the expected messages.
  const auto refused = [](auto change) {
    AssistantConfig c;
    change(c);
    return refuse_option_like_settings(c).value_or("");
  };
  EXPECT_EQ(refused([](AssistantConfig& c) { c.allowed_tools = {"ok", "--dangerously-skip-permissions"}; }),
            "the allowed tool \"--dangerously-skip-permissions\" cannot begin with \"-\"");
  EXPECT_EQ(refused([](AssistantConfig& c) { c.builtin_tools = {"-x"}; }),
            "the built-in tool \"-x\" cannot begin with \"-\"");
  EXPECT_EQ(refused([](AssistantConfig& c) { c.model = "  --verbose"; }),
            "the model \"--verbose\" cannot begin with \"-\"");
  EXPECT_EQ(refused([](AssistantConfig& c) { c.permission_mode = "-p"; }),
            "the permission mode \"-p\" cannot begin with \"-\"");
}

TEST(AssistantMcpConfig, DocumentCases) {
  const McpEndpoint own{41100, "tok"};
  // The headers, type and url appear in sorted key order, as the document writer puts them.
  const std::string own_entry =
      R"("velnor":{"headers":{"Authorization":"Bearer tok"},"type":"http","url":"http://127.0.0.1:41100/mcp"})";
  struct Case {
    const char* name;
    bool with_own;
    std::string user;
    std::optional<std::string> text;  // none: nothing to write
    bool has_own;
    // Compared as a prefix, with an empty string meaning success. A text ending in a space is
    // continued by the parser's own message, which must include the position.
    std::string error;
  };
  // User servers and ours are merged and sorted by name, while other top-level keys such as
  // "other" are dropped. If the user already defines "velnor", that entry is kept and has_own is
  // false. A blank or empty list without our server is a success with nothing to write, unlike a
  // missing or wrongly typed "mcpServers", which is an error even when our server is offered.
  const Case cases[] = {
      {"our server alone", true, "", R"({"mcpServers":{)" + own_entry + "}}", true, ""},
      {"nothing at all", false, "  ", std::nullopt, false, ""},
      {"an empty user list", false, R"({"mcpServers":{}})", std::nullopt, false, ""},
      {"sorted with the user's", true, R"( {"mcpServers":{"zeta":{"b":2,"a":1},"alpha":{"url":"u"}},"other":1} )",
       R"({"mcpServers":{"alpha":{"url":"u"},)" + own_entry + R"(,"zeta":{"a":1,"b":2}}})", true, ""},
      {"the user's velnor wins", true, R"({"mcpServers":{"velnor":{"type":"stdio"}}})",
       R"({"mcpServers":{"velnor":{"type":"stdio"}}})", false, ""},
      {"no mcpServers", true, R"({"servers":{}})", std::nullopt, false,
       R"(the MCP configuration needs a top-level "mcpServers" object)"},
      {"mcpServers not an object", false, R"({"mcpServers":[]})", std::nullopt, false,
       R"(the MCP configuration needs a top-level "mcpServers" object)"},
      {"trailing comma", false, R"({"mcpServers":{},})", std::nullopt, false,
       "the MCP configuration is not valid JSON: "},
      {"two values", false, R"({} {})", std::nullopt, false, "the MCP configuration is not valid JSON: "},
  };
  for (const auto& c : cases) {
    auto doc = assistant_mcp_document(c.with_own ? std::optional<McpEndpoint>(own) : std::nullopt, c.user);
    if (!c.error.empty()) {
      ASSERT_FALSE(doc) << c.name;
      EXPECT_EQ(doc.error().rfind(c.error, 0), 0u) << c.name << ": " << doc.error();
      if (c.error.back() == ' ') {
        EXPECT_NE(doc.error().find(" at line 1 column "), std::string::npos) << c.name;
      }
      continue;
    }
    ASSERT_TRUE(doc) << c.name << ": " << doc.error();
    // Must hold before the text is read, because a successful result may still contain no
    // document.
    ASSERT_EQ(doc->has_value(), c.text.has_value()) << c.name;
    if (!c.text) continue;
    EXPECT_EQ((*doc)->text, *c.text) << c.name;
    EXPECT_EQ((*doc)->has_own_server, c.has_own) << c.name;
  }
}

TEST(AssistantMcpConfig, WrittenWholeAndPrivate) {
  TempDir dir;
  // The test does not create this subfolder, so writing the file has to.
  const auto folder = dir.path() / "data";
  // Nothing to write counts as success: no error, no path and no file.
  auto none = write_assistant_mcp_config(std::nullopt, folder, "");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->path);
  EXPECT_FALSE(std::filesystem::exists(folder / "assistant-mcp.json"));

  auto written = write_assistant_mcp_config(McpEndpoint{5000, "secret"}, folder, "");
  ASSERT_TRUE(written) << written.error();
  ASSERT_EQ(written->path, folder / "assistant-mcp.json");
  EXPECT_TRUE(written->has_own_server);
  EXPECT_EQ(slurp(*written->path),
            R"({"mcpServers":{"velnor":{"headers":{"Authorization":"Bearer secret"},"type":"http","url":"http://127.0.0.1:5000/mcp"}}})");
  // The file holds the bearer token, so only its owner may read or write it. The mask removes the
  // file type bits that st_mode also carries.
  struct stat st {};
  ASSERT_EQ(::stat(written->path->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A fault in the user's document writes nothing; an earlier file stays.
  EXPECT_FALSE(write_assistant_mcp_config(McpEndpoint{5001, "other"}, folder, "{"));
  // Finding port 5000 proves that the failed call for 5001 left the first contents in place.
  EXPECT_NE(slurp(*written->path).find("5000"), std::string::npos);
  // Having nothing to write succeeds without deleting the earlier file, so the returned path, and
  // not the file's existence, tells whether there is a configuration to use.
  EXPECT_TRUE(write_assistant_mcp_config(std::nullopt, folder, ""));
  EXPECT_TRUE(std::filesystem::exists(*written->path));
}

}  // namespace
}  // namespace velnor::desktop
