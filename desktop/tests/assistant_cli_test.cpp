/*
 * These checks pin down how the assistant finds a CLI, decides how to start it and words the
 * result of trying it. A setting and an environment first become an ordered list of candidate
 * paths. A chosen file is then turned into a program with arguments, for which the shim fixture
 * plants real files in a temporary folder, since the answer depends on what exists there. The
 * self-test checks take the argument list and ready-made run results, so no CLI is started here.
 */
#include <gtest/gtest.h>

#include "desktop/assistant/cli_discovery.h"
#include "desktop/assistant/cli_self_test.h"
#include "desktop/tests/shell_test_support.h"

namespace velnor::desktop {
namespace {

namespace fs = std::filesystem;
using testing::plant;
using testing::TempDir;

// Comparing texts is stricter than comparing paths, because fs::path equality works by component
// and would accept "/a//b" for "/a/b".
std::vector<std::string> cli_path_texts(const std::vector<fs::path>& paths) {
  std::vector<std::string> out;
  for (const auto& p : paths) out.push_back(p.string());
  return out;
}

// Twelve places times three names give the 36 entries: two from PATH, five under the home, three
// absolute ones, then two more under the home. Place n starts at index 3n, so index 21 is the
// first name of place 7.
TEST(AssistantCliCandidates, AutomaticSearchOrder) {
  const auto list = cli_candidates("", {std::string("/usr/bin:/opt/x"), std::string("/home/u")});
  ASSERT_EQ(list.size(), 36u);
  const auto t = cli_path_texts(list);
  EXPECT_EQ(std::vector<std::string>(t.begin(), t.begin() + 9),
            (std::vector<std::string>{"/usr/bin/claude.exe", "/usr/bin/claude.cmd", "/usr/bin/claude",
                                      "/opt/x/claude.exe", "/opt/x/claude.cmd", "/opt/x/claude",
                                      "/home/u/.local/bin/claude.exe", "/home/u/.local/bin/claude.cmd",
                                      "/home/u/.local/bin/claude"}));
  EXPECT_EQ(t[21], "/opt/homebrew/bin/claude.exe");
  // /usr/bin came from PATH at index 2 already and is listed again here, so duplicates are kept
  // and the count stays a plain multiple of three.
  EXPECT_EQ(t[29], "/usr/bin/claude");
  EXPECT_EQ(t[30], "/home/u/AppData/Roaming/npm/claude.exe");
  // A drive letter is no root for a POSIX path, so this place ends up below the home folder.
  EXPECT_EQ(t[35], "/home/u/C:/Program Files/nodejs/claude");
}

TEST(AssistantCliCandidates, EnvironmentCases) {
  struct Case {
    const char* name;
    std::string_view cli_path;
    CliSearchEnvironment env;
    std::size_t count;
    std::string first;
  };
  // Counts are three per place. ":bin:/a:" splits into an empty entry, "bin", "/a" and an empty
  // entry; just "/a" is absolute, so 3 + 9 = 12. A home without PATH gives ten places, hence 30. A
  // non-blank setting replaces the whole search with one path.
  const Case cases[] = {
      {"no home: the three absolute places", "", {std::nullopt, std::nullopt}, 9, "/opt/homebrew/bin/claude.exe"},
      {"empty and relative PATH entries skipped", "", {std::string(":bin:/a:"), std::nullopt}, 12, "/a/claude.exe"},
      {"an empty home is no home", "", {std::nullopt, std::string("")}, 9, "/opt/homebrew/bin/claude.exe"},
      {"a relative home is no home", "", {std::nullopt, std::string("home")}, 9, "/opt/homebrew/bin/claude.exe"},
      {"blank setting searches", " \t", {std::nullopt, std::string("/h")}, 30, "/h/.local/bin/claude.exe"},
      {"configured path alone, trimmed", "  ./my claude ", {std::string("/a"), std::string("/h")}, 1, "./my claude"},
      {"configured without extension variants", "claude", {std::nullopt, std::nullopt}, 1, "claude"},
  };
  for (const auto& c : cases) {
    const auto list = cli_candidates(c.cli_path, c.env);
    EXPECT_EQ(list.size(), c.count) << c.name;
    // The size check above does not stop the test, and front() on an empty vector is undefined, so
    // a wrong count must not reach it.
    if (!list.empty()) {
      EXPECT_EQ(list.front().string(), c.first) << c.name;
    }
  }
}

// The extension is replaced, not appended to, and the path as given comes last.
TEST(AssistantCliCandidates, ExeAndCmdVariants) {
  std::vector<fs::path> list;
  push_exe_cmd_variants(list, "/x/claude.sh");
  EXPECT_EQ(cli_path_texts(list), (std::vector<std::string>{"/x/claude.exe", "/x/claude.cmd", "/x/claude.sh"}));
}

TEST(AssistantCliCandidates, ExitStatusTexts) {
  EXPECT_EQ(exit_code_text(1), "exit code: 1");
  // 3221225477 is 0xc0000005. Codes with the top bit set print in hexadecimal, and 0x80000000 is
  // the lowest of them; small codes stay decimal.
  EXPECT_EQ(exit_code_text(3221225477u), "exit code: 0xc0000005");
  EXPECT_EQ(exit_code_text(0x80000000u), "exit code: 0x80000000");
  EXPECT_EQ(exit_status_text({true, 9}), "signal: 9");
  EXPECT_EQ(exit_status_text({false, 2}), "exit code: 2");
}

// An npm install's folder: the shim beside its package.
class NpmShim : public ::testing::Test {
 protected:
  fs::path dir() const { return tmp_.path(); }
  fs::path shim(std::string_view text, std::string_view name = "claude.cmd") {
    plant(dir() / name, text);
    return dir() / name;
  }
  // The content is a dummy: resolving these files depends on their name and presence.
  fs::path file(std::string_view relative) {
    plant(dir() / relative, "x");
    return dir() / relative;
  }
  // GoogleTest builds a new fixture for each test, so files planted by one test cannot change what
  // another resolves.
  TempDir tmp_;
};

// Three quoted pieces precede the arguments, and the script is the last. The node.exe piece and
// the variable must be passed over to reach it, and the backslashes must turn into path
// separators.
constexpr std::string_view kNpmShimLine =
    "\"%dp0%\\node.exe\"  \"%_prog%\"  \"%dp0%\\node_modules\\@anthropic-ai\\claude-code\\cli.js\" %*\r\n";

TEST_F(NpmShim, TheScriptItNamesRunsUnderNodeBesideIt) {
  const fs::path script = file("node_modules/@anthropic-ai/claude-code/cli.js");
  const fs::path cmd = shim(std::string("@ECHO off\r\n") + std::string(kNpmShimLine));
  // With no node beside the shim the program is the bare name "node" and the last field is true.
  // Once node.exe exists, the same shim gives its full path and false, so the folder is looked at
  // on each call.
  EXPECT_EQ(resolve_cli_launch(cmd), (CliLaunch{"node", {script}, true}));
  const fs::path node = file("node.exe");
  EXPECT_EQ(resolve_cli_launch(cmd), (CliLaunch{node, {script}, false}));
}

TEST_F(NpmShim, AMissingReferenceFallsBackToThePackage) {
  // The first qualifying piece names a file that is not there: later pieces are not tried.
  const fs::path other = file("other.js");
  // The second piece is a full path to a file that exists, so trying it would give a different
  // answer from the shim itself.
  const fs::path cmd = shim("\"%~dp0\\missing.js\" \"" + other.string() + "\"\n");
  EXPECT_EQ(resolve_cli_launch(cmd), (CliLaunch{cmd, {}, false}));
  const fs::path script = file("node_modules/@anthropic-ai/claude-code/cli.js");
  file("node");
  EXPECT_EQ(resolve_cli_launch(cmd), (CliLaunch{dir() / "node", {script}, false}));
  // Both the script and the native program are now present, and the native one wins, with no node
  // and no arguments.
  const fs::path native = file("node_modules/@anthropic-ai/claude-code/bin/claude.exe");
  EXPECT_EQ(resolve_cli_launch(cmd), (CliLaunch{native, {}, false}));
}

TEST_F(NpmShim, OtherFilesStartAsThemselves) {
  const fs::path plain = shim("@echo off\r\necho hello\r\n", "tool.bat");
  EXPECT_EQ(resolve_cli_launch(plain), (CliLaunch{plain, {}, false}));
  const fs::path binary = file("claude");
  EXPECT_EQ(resolve_cli_launch(binary), (CliLaunch{binary, {}, false}));
  // The byte 0xff cannot occur in UTF-8, so the text is not searched and the file is returned as
  // its own program.
  const fs::path not_utf8 = shim("\"%dp0%\\x.js\xff\"\n", "bad.cmd");
  EXPECT_EQ(resolve_cli_launch(not_utf8), (CliLaunch{not_utf8, {}, false}));
  // An .exe named by the shim starts directly.
  const fs::path exe = file("bin/claude.EXE");
  // The upper-case extension and the forward slash after the variable are both accepted.
  const fs::path cmd = shim("\"%dp0%/bin/claude.EXE\" %*\n", "c.cmd");
  EXPECT_EQ(resolve_cli_launch(cmd), (CliLaunch{exe, {}, false}));
}

TEST(AssistantSelfTest, Arguments) {
  EXPECT_EQ(self_test_args("  opus  "),
            (std::vector<std::string>{"-p", "Reply with the single word OK.", "--output-format", "json", "--tools", "",
                                      "--strict-mcp-config", "--no-session-persistence", "--model", "opus"}));
  // A blank model drops the flag together with its value, 10 - 2 = 8. The empty string after
  // --tools is an argument of its own and is counted.
  EXPECT_EQ(self_test_args("   ").size(), 8u);
}

TEST(AssistantSelfTest, Outcomes) {
  using platform::ExitStatus;
  using platform::RunOutput;
  const std::string long_text(1000, 'e');
  const std::string result_500(500, 'r');
  struct Case {
    const char* name;
    Result<RunOutput, std::string> run;
    CliTestResult want;
  };
  const auto ran = [](int code, std::string out, std::string err = {}) {
    return Result<RunOutput, std::string>(RunOutput{ExitStatus{false, code}, std::move(out), std::move(err)});
  };
  // A zero exit still fails if the output is not JSON or is_error is the boolean true; the string
  // "true" does not count. Of several models the first in key order is reported, a-model here
  // although b-model is written first. Long texts are cut to 400 characters, and error output
  // loses its leading blank space before the cut. A missing exit status means the time limit
  // passed.
  const Case cases[] = {
      {"passed", ran(0, R"({"is_error":false,"modelUsage":{"b-model":{},"a-model":{}},"result":"OK"})"),
       {true, "a-model", "The CLI is installed and signed in."}},
      {"not an object", ran(0, " 42\n"), {true, "", "The CLI is installed and signed in."}},
      {"is_error as a string", ran(0, R"({"is_error":"true"})"), {true, "", "The CLI is installed and signed in."}},
      {"reported error, long result", ran(0, R"({"is_error":true,"modelUsage":{"m":1},"result":")" + result_500 + "\"}"),
       {false, "m", std::string(400, 'r')}},
      {"reported error, no text", ran(0, R"({"is_error":true,"result":5})"), {false, "", "The CLI reported an error."}},
      {"a log line first", ran(0, "starting\n{}"),
       {false, "", "The CLI answered, but not in JSON: expected a value at line 1 column 1"}},
      {"exit 1, silent", ran(1, "{}"), {false, "", "The CLI exited with status exit code: 1."}},
      {"exit 2, stderr", ran(2, "", "\n\n  " + long_text), {false, "", std::string(400, 'e')}},
      {"signal", Result<RunOutput, std::string>(RunOutput{ExitStatus{true, 9}, "", ""}),
       {false, "", "The CLI exited with status signal: 9."}},
      {"did not start", Result<RunOutput, std::string>(unexpected(std::string("Permission denied"))),
       {false, "", "Could not run /x/claude: Permission denied"}},
      {"past the limit", Result<RunOutput, std::string>(RunOutput{std::nullopt, "", ""}),
       {false, "", "The CLI did not answer within 120 seconds."}},
  };
  for (const auto& c : cases) {
    const CliTestResult got = self_test_outcome("/x/claude", c.run, std::chrono::seconds(120));
    EXPECT_EQ(got, c.want) << c.name << ": " << got.is_ok << " " << got.model << " " << got.detail;
  }
}

}  // namespace
}  // namespace velnor::desktop
