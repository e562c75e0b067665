#pragma once
// Test support for the assistant: a shell with the assistant's commands and state, the stand-in agent
// placed as `claude` in a folder of the test's own (with its settings file and its record), and waits for
// what the session's tasks change.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/assistant/assistant_commands.h"
#include "desktop/assistant/assistant_state.h"
#include "desktop/assistant/cli_session.h"
#include "desktop/settings/settings_json.h"
#include "desktop/setup/setup_hooks.h"
#include "desktop/tests/shell_test_support.h"
#include "json/value.h"
#include "shell/tests/support/test_shell.h"

namespace velnor::desktop::testing {

/// An answer's JSON.
inline json::Value answer_json(const platform::ReplyOutcome& answer) {
  auto v = json::parse(answer.body);
  return v ? std::move(*v) : json::Value();
}

/// Polls `done` until it holds or a minute has passed (a busy machine is slow, never this slow).
inline bool eventually_holds(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

class AssistantShell {
 public:
  explicit AssistantShell(std::vector<std::span<const shell::CommandRow>> more = {})
      : shell(with_assistant(std::move(more))) {
    std::filesystem::create_directories(bin());
    std::filesystem::create_symlink(VELNOR_STAND_IN_CLI, cli());
    init_assistant(shell.app(), data());
    state().with([](AssistantFields& f) {
      f.limits.version = std::chrono::seconds(20);
      f.limits.self_test = std::chrono::seconds(20);
    });
  }

  std::filesystem::path data() { return shell.app().folders.app_data().value(); }
  std::filesystem::path bin() const { return shell.root() / "bin"; }
  std::filesystem::path cli() const { return bin() / "claude"; }
  AssistantState& state() { return *shell.app().state.get<AssistantState>(); }

  /// Puts `change` of the settings in force (enabled and pointed at the stand-in first).
  void configure(const std::function<void(AssistantConfig&)>& change = nullptr) {
    AssistantConfig c;
    c.is_enabled = true;
    c.cli_path = cli().string();
    if (change) change(c);
    state().with([&](AssistantFields& f) {
      f.config = c;
      f.status.is_enabled = c.is_enabled;
    });
  }
  /// The stand-in's stand_in.json.
  void stand_in(std::string_view json) { plant(bin() / "stand_in.json", json); }

  /// What the stand-in recorded, one value per line.
  std::vector<json::Value> record() {
    std::vector<json::Value> out;
    std::string text = slurp(bin() / "record.jsonl");
    for (std::size_t at = 0; at < text.size();) {
      const auto end = text.find('\n', at);
      auto v = json::parse(std::string_view(text).substr(at, end - at));
      if (v) out.push_back(std::move(*v));
      at = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
  }
  /// The input lines the stand-in's sessions read, in order.
  std::vector<std::string> lines_read() {
    std::vector<std::string> out;
    for (const auto& r : record())
      if (const json::Value* l = r.find("line")) out.push_back(l->as_string());
    return out;
  }
  /// The "start" records, in order.
  std::vector<json::Value> starts() {
    std::vector<json::Value> out;
    for (const auto& r : record())
      if (const json::Value* s = r.find("start")) out.push_back(*s);
    return out;
  }

  platform::ReplyOutcome invoke(std::string command, std::string_view args = "{}") {
    return shell.invoke(std::move(command), args);
  }

  /// Starts a session on the stand-in and waits until it has told its initialisation.
  void start_ready() {
    const auto answer = invoke("assistant_start");
    ASSERT_TRUE(answer.ok) << answer.body;
    // Ready once the agent has told its initialisation, whose log entry follows the status by a moment.
    ASSERT_TRUE(eventually_holds([&] {
      const auto entries = log();
      const auto newest = [&](std::string_view summary) {
        return std::find_if(entries.rbegin(), entries.rend(),
                            [&](const LogEntry& e) { return e.summary.starts_with(summary); });
      };
      return !status().session_id.empty() && newest("Session ready") < newest("Started the Claude CLI");
    }));
  }

  Status status() { return state().with([](const AssistantFields& f) { return f.status; }); }
  std::vector<LogEntry> log() {
    return state().with([](const AssistantFields& f) { return std::vector<LogEntry>(f.log.begin(), f.log.end()); });
  }
  std::vector<ChatMessage> chat() {
    return state().with(
        [](const AssistantFields& f) { return std::vector<ChatMessage>(f.chat.begin(), f.chat.end()); });
  }
  /// The log as "kind: summary | detail" lines, for comparing whole sequences.
  std::vector<std::string> log_lines() {
    std::vector<std::string> out;
    for (const auto& e : log()) out.push_back(e.kind + ": " + e.summary + (e.detail.empty() ? "" : " | " + e.detail));
    return out;
  }
  std::vector<std::string> chat_lines() {
    std::vector<std::string> out;
    for (const auto& m : chat()) out.push_back(m.role + ": " + m.text + (m.detail.empty() ? "" : " | " + m.detail));
    return out;
  }
  bool log_has(std::string_view line) {
    const auto lines = log_lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  bool idle() {
    return state().with([](const AssistantFields& f) { return !f.status.is_running && !f.session && !f.starting; });
  }
  /// Waits until every turn written has had its result and each result's log entry is in (the entry
  /// follows the result's count by a moment).
  bool turns_done() {
    return eventually_holds([&] {
      return state().with([](const AssistantFields& f) {
        const auto logged = std::count_if(f.log.begin(), f.log.end(),
                                          [](const LogEntry& e) { return e.summary.starts_with("Turn finished"); });
        return f.pending_turns.empty() && static_cast<std::uint64_t>(logged) >= f.status.turns;
      });
    });
  }

  shell::testing::TestShell shell;

 private:
  static std::vector<std::span<const shell::CommandRow>> with_assistant(
      std::vector<std::span<const shell::CommandRow>> more) {
    more.insert(more.begin(), assistant_command_rows());
    return more;
  }
};

/// A session handle over a queue the test reads, for what is written to a session without an agent.
struct QueueSession {
  explicit QueueSession(AssistantState& state, bool writer_alive = true) {
    auto [tx, rx] = actor::make_command_queue<std::string>();
    if (writer_alive) lines.emplace(std::move(rx));
    state.with([&](AssistantFields& f) {
      f.session.emplace(CliSession{std::move(tx), std::make_shared<SessionStop>(platform::ProcessKiller()), 0, 0});
      f.status.is_running = true;
    });
  }
  /// The lines queued so far.
  std::vector<std::string> taken() {
    std::vector<std::string> out;
    if (!lines) return out;
    while (auto got = lines->try_take().item) out.push_back(std::move(*got));
    return out;
  }
  std::optional<actor::CommandReceiver<std::string>> lines;
};

}  // namespace velnor::desktop::testing
