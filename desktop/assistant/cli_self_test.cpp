/*
 * Runs the agent once with a fixed prompt and reduces the result to pass or fail, a model name and
 * a text for the user. Building the arguments and judging the outcome are kept apart from the run
 * itself, so both can be exercised without starting a process. The judgement goes from the outside
 * in: whether the process ran, whether it ended in time, how it exited, and only then what its
 * JSON says.
 */
#include "desktop/assistant/cli_self_test.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/text.h"
#include "desktop/assistant/assistant_records.h"
#include "json/value.h"

namespace velnor::desktop {

namespace {

constexpr std::string_view kSelfTestReportedError = "The CLI reported an error.";

CliTestResult self_test_failed(std::string detail) { return CliTestResult{false, "", std::move(detail)}; }

// The cut is made in characters, not bytes, so a multi-byte character is not split at the limit.
std::string self_test_text(std::string_view text) { return std::string(first_scalars(text, kSelfTestTextLimit)); }

// The smallest key of a non-empty `modelUsage` object, in byte order.
std::string self_test_model(const json::Value& value) {
  const json::Value* usage = value.find("modelUsage");
  if (usage == nullptr || !usage->is_object() || usage->as_object().empty()) return "";
  const json::Value::Object& models = usage->as_object();
  // Taking the smallest key makes the choice independent of the order in which the agent lists its
  // models. The empty case has returned above, so min_element has an element to point to.
  const auto smallest = std::min_element(models.begin(), models.end(),
                                         [](const json::Member& a, const json::Member& b) { return a.key < b.key; });
  return smallest->key;
}

// "120 seconds", "1 second", or "300 ms" for a limit under a second.
std::string self_test_limit_text(std::chrono::milliseconds limit) {
  // The cast drops the remainder: 1500 ms reads as "1 second", and 300 ms gives 0, which selects
  // the millisecond form.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
  if (seconds == 0) return fmt::format("{} ms", limit.count());
  return fmt::format("{} second{}", seconds, seconds == 1 ? "" : "s");
}

}  // namespace

std::vector<std::string> self_test_args(std::string_view model) {
  std::vector<std::string> args = {"-p",      std::string(kSelfTestPrompt), "--output-format", "json", "--tools", "",
                                   "--strict-mcp-config", "--no-session-persistence"};
  if (const std::string_view m = trim(model); !m.empty()) {
    args.emplace_back("--model");
    args.emplace_back(m);
  }
  return args;
}

CliTestResult self_test_outcome(std::string_view path, const Result<platform::RunOutput, std::string>& run,
                                std::chrono::milliseconds limit) {
  // The order of these checks matters: run may be dereferenced only once it is known to hold an
  // output, and status only once it is known to be set.
  if (!run) return self_test_failed(fmt::format("Could not run {}: {}", path, run.error()));
  if (!run->status) return self_test_failed(fmt::format("The CLI did not answer within {}.", self_test_limit_text(limit)));
  if (run->status->signaled || run->status->code != 0) {
    const std::string err(trim(utf8_lossy(run->err)));
    // The agent's own words say more than a number, so the exit status is shown only when standard
    // error is blank.
    if (!err.empty()) return self_test_failed(self_test_text(err));
    return self_test_failed(fmt::format("The CLI exited with status {}.", exit_status_text(*run->status)));
  }
  json::ParseOptions options;
  options.objects = json::ObjectMode::Document;
  auto value = json::parse(run->out, options);
  if (!value) return self_test_failed(fmt::format("The CLI answered, but not in JSON: {}", value.error().text()));
  const json::Value* is_error = value->find("is_error");
  std::string model = self_test_model(*value);
  // Only a boolean true counts as a reported error. After an exit with 0, JSON in which is_error
  // is absent, false or of another type passes.
  if (is_error != nullptr && is_error->is_bool() && is_error->as_bool()) {
    const json::Value* result = value->find("result");
    const std::string_view text = result != nullptr && result->is_string() ? std::string_view(result->as_string())
                                                                           : kSelfTestReportedError;
    // The model is kept although the test failed, so the user can still see which one the error
    // concerns.
    return CliTestResult{false, std::move(model), self_test_text(text)};
  }
  return CliTestResult{true, std::move(model), std::string(kSelfTestPassed)};
}

CliTestResult run_cli_self_test(std::string_view path, std::string_view model, const CliLimits& limits) {
  const std::vector<std::string> args = self_test_args(model);
  // The path goes through the same resolving and spawning as in the search, so a shim that
  // answered there is started the same way here.
  platform::SpawnOptions o = cli_spawn_options(resolve_cli_launch(std::filesystem::path(std::string(path))), args);
  o.stdout_mode = platform::Stdio::Pipe;
  o.stderr_mode = platform::Stdio::Pipe;
  return self_test_outcome(path, platform::run_to_exit(o, limits.self_test), limits.self_test);
}

}  // namespace velnor::desktop
