#pragma once
// Finding the assistant's command-line agent (the Claude CLI) and turning the file found into the command
// that starts it. The search tries the configured path alone, or else a list of candidates (the PATH
// folders, then ten fixed places under the home folder or at the root), runs each existing file with
// "--version" and keeps the first that answers. An npm batch shim (".cmd", ".bat") is started through the
// script or program behind it.
//
// How the agent is run (one place for every run: the search, the self-test and the session): from an
// argument vector, never through a shell, with this process's environment less the secret variables of
// kSecretVariables, and with no descriptor but its three streams. The search and the self-test read
// /dev/null as input and have a time limit each (CliLimits).
//
// Everything here but find_claude_cli and the runs is pure or reads the file system only. find_claude_cli
// blocks its thread while each candidate runs: call it on the blocking pool.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "desktop/assistant/cli_limits.h"
#include "desktop/views/shell_views.h"
#include "platform/process/child_process.h"

namespace velnor::desktop {

/// Variables of this program that hold secrets; no child process is given them.
inline constexpr std::string_view kSecretVariables[] = {"VELNOR_DB_KEY", "VELNOR_RECOVERY_CODE", "VELNOR_BACKUP_CODE"};

inline constexpr std::string_view kCliSourceConfigured = "the path set in Preferences";
inline constexpr std::string_view kCliSourceFound = "found automatically";

/// The command that starts one agent file: `program`, then `args`, then the run's own arguments.
struct CliLaunch {
  std::filesystem::path program;
  std::vector<std::filesystem::path> args;  // empty, or the one script that `program` (Node.js) runs
  bool search_path = false;                 // `program` is the bare name "node", looked up in PATH
  friend bool operator==(const CliLaunch&, const CliLaunch&) = default;
};

/// What the automatic search reads of the environment: PATH, and the home folder (HOME when it is set,
/// otherwise USERPROFILE).
struct CliSearchEnvironment {
  std::optional<std::string> path;
  std::optional<std::string> home;
  static CliSearchEnvironment from_process();
};

/// The candidates in the order they are tried. A `cli_path` that is not blank is the one candidate, taken
/// as it is (trimmed). Otherwise: each PATH folder (split at ":"; empty and relative entries are skipped,
/// being relative to whatever folder the program runs in) with "claude.exe", "claude.cmd" and "claude";
/// then the ten fixed places, each through push_exe_cmd_variants: those that are absolute as they stand,
/// the others joined onto the home folder, and left out when there is no home folder (or it is empty or
/// relative). Duplicates stay.
std::vector<std::filesystem::path> cli_candidates(std::string_view cli_path, const CliSearchEnvironment& env);

/// Appends `path` with the extension "exe", with "cmd", and as it is, in this order.
void push_exe_cmd_variants(std::vector<std::filesystem::path>& list, const std::filesystem::path& path);


/// The command that starts `path`: the file itself, or for an npm batch shim the program or the Node.js
/// script it names (or the package beside it). Never fails: any problem ends at the shim itself. A shim's
/// backslashes are folder separators.
CliLaunch resolve_cli_launch(const std::filesystem::path& path);

/// This process's environment less kSecretVariables.
std::vector<std::string> cli_child_environment();

/// The spawn options of one run of `launch` with `args` after its own.
platform::SpawnOptions cli_spawn_options(const CliLaunch& launch, std::span<const std::string> args);

/// Searches for the agent (see cli_candidates) and runs each existing regular file with "--version":
/// the first that exits with 0 and prints something other than white space answers.
CliProbe find_claude_cli(std::string_view cli_path, const CliSearchEnvironment& env, const CliLimits& limits);

/// "exit code: N" in decimal, or "exit code: 0x…" in lower-case hexadecimal when the 32-bit code has its top
/// bit set; "signal: N" for a child ended by a signal.
std::string exit_status_text(const platform::ExitStatus& status);
std::string exit_code_text(std::uint32_t code);

}  // namespace velnor::desktop
