#pragma once
// The self-test of the assistant's command-line agent: one run in print mode with a fixed prompt and JSON
// output, without built-in tools, MCP servers or a transcript, and what its exit, standard error and
// standard output say. The run blocks its thread (call it on the blocking pool) and ends at
// CliLimits::self_test; the test changes nothing of the assistant's state.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "desktop/assistant/cli_discovery.h"

namespace velnor::desktop {

inline constexpr std::string_view kSelfTestPrompt = "Reply with the single word OK.";
inline constexpr std::string_view kSelfTestPassed = "The CLI is installed and signed in.";
/// Texts taken from the agent's output keep at most this many characters.
inline constexpr std::size_t kSelfTestTextLimit = 400;

/// The run's arguments after the launch's own: "-p", the prompt, JSON output, no built-in tools, only the
/// MCP servers named (none), no transcript, and "--model" with `model` trimmed when it is not blank.
std::vector<std::string> self_test_args(std::string_view model);

/// What a run of the agent found at `path` says: `run` is the run's output, or the system's text when it
/// could not be started or waited for; a run without a status was ended at `limit`.
CliTestResult self_test_outcome(std::string_view path, const Result<platform::RunOutput, std::string>& run,
                                std::chrono::milliseconds limit);

/// Runs the self-test on the agent that the search found at `path`.
CliTestResult run_cli_self_test(std::string_view path, std::string_view model, const CliLimits& limits);

}  // namespace velnor::desktop
