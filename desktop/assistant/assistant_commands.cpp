/*
 * Implements the assistant's commands as coroutines and lists them by name in kAssistantRows. A
 * handler that uses the state directly fetches it from the context first and returns the lookup's
 * error if there is none. Finding and testing the CLI run on the blocking pool, working on copies
 * of the settings rather than on the shared state. Changes are announced only after the locked
 * step that made them has ended, because the announcing functions take the state's lock
 * themselves.
 */
#include "desktop/assistant/assistant_commands.h"

#include <exception>
#include <mutex>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <fmt/format.h>

#include "desktop/assistant/assistant_announce.h"
#include "desktop/assistant/assistant_config_file.h"
#include "desktop/assistant/assistant_state.h"
#include "desktop/assistant/chat_turn.h"
#include "desktop/assistant/cli_discovery.h"
#include "desktop/assistant/cli_self_test.h"
#include "desktop/assistant/event_forwarding.h"
#include "desktop/assistant/session.h"
#include "desktop/settings/settings_json.h"
#include "desktop/views/assistant_views.h"
#include "shell/ipc/run_blocking.h"

namespace velnor::desktop {

struct AssistantSendArgs {
  std::string text;
};
struct AssistantChatArgs {
  std::string text;
  std::optional<ChatContext> context;
};
struct AssistantSetConfigArgs {
  AssistantConfig config;
};

}  // namespace velnor::desktop

// These specializations stand between two openings of velnor::desktop because a template of
// velnor::json cannot be specialized from inside that namespace. They come after the structs they
// describe and before kAssistantRows, which instantiates the commands that take those structs.
template <>
struct velnor::json::Record<velnor::desktop::AssistantSendArgs> {
  static constexpr std::string_view expecting = "assistant_send arguments";
  static constexpr Field<velnor::desktop::AssistantSendArgs> fields[] = {
      required<&velnor::desktop::AssistantSendArgs::text>("text")};
};
template <>
struct velnor::json::Record<velnor::desktop::AssistantChatArgs> {
  using T = velnor::desktop::AssistantChatArgs;
  static constexpr std::string_view expecting = "assistant_chat arguments";
  static constexpr Field<T> fields[] = {required<&T::text>("text"), field<&T::context>("context")};
};
template <>
struct velnor::json::Record<velnor::desktop::AssistantSetConfigArgs> {
  static constexpr std::string_view expecting = "assistant_set_config arguments";
  static constexpr Field<velnor::desktop::AssistantSetConfigArgs> fields[] = {
      required<&velnor::desktop::AssistantSetConfigArgs::config>("config")};
};

namespace velnor::desktop {
namespace {

namespace asio = boost::asio;
using shell::CommandContext;
using shell::JsonText;

// Expected failures travel as an error text in the Result, not as exceptions.
template <class T>
using Task = asio::awaitable<Result<T, std::string>>;

Task<JsonText> assistant_state(CommandContext& ctx) {
  auto state = ctx.state<AssistantState>("state");
  if (!state) co_return unexpected(std::move(state).error());
  co_return JsonText{assistant_panel_serialize(copy_assistant_panel(**state))};
}

Task<void> assistant_clear_log(CommandContext& ctx) {
  auto state = ctx.state<AssistantState>("state");
  if (!state) co_return unexpected(std::move(state).error());
  (*state)->with([](AssistantFields& f) { f.log.clear(); });
  // Called once with has returned and released the lock. The event carries the status alone, so it
  // does not itself show the emptied log.
  emit_assistant_status(ctx.app);
  co_return Result<void, std::string>{};
}

Task<void> assistant_clear_chat(CommandContext& ctx) {
  auto state = ctx.state<AssistantState>("state");
  if (!state) co_return unexpected(std::move(state).error());
  (*state)->with([](AssistantFields& f) { f.chat.clear(); });
  emit_assistant_status(ctx.app);
  co_return Result<void, std::string>{};
}

Task<void> assistant_send(CommandContext& ctx, AssistantSendArgs args) {
  auto state = ctx.state<AssistantState>("state");
  if (!state) co_return unexpected(std::move(state).error());
  co_return send_test_event(ctx.app, args.text);
}

// Runs `job` on the blocking pool; a job that fails is the command's error. What goes to the pool holds a
// reference only: GCC 12 may destroy what an awaiting expression's temporaries own twice.
template <class F>
Task<std::invoke_result_t<F&>> on_blocking_pool(CommandContext& ctx, F job) {
  // Whether this holds a value decides the outcome, not whether failure has text: an exception
  // with an empty message is still reported as an error.
  std::optional<std::invoke_result_t<F&>> value;
  std::string failure;
  // job is a parameter and so lives in this coroutine's frame, which keeps the reference valid
  // while the coroutine is suspended.
  auto run = [&job] { return job(); };
  try {
    value = co_await shell::run_blocking(ctx.runtime, run);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // The prefix is the same for each job, so a self-test that throws "timeout" also gives "could
  // not probe the Claude CLI: timeout".
  if (!value) co_return unexpected(fmt::format("could not probe the Claude CLI: {}", failure));
  co_return std::move(*value);
}

Task<CliProbe> assistant_probe(CommandContext& ctx) {
  auto state = ctx.state<AssistantState>("state");
  if (!state) co_return unexpected(std::move(state).error());
  const std::string path = (*state)->config_snapshot().cli_path;
  const CliLimits limits = (*state)->with([](const AssistantFields& f) { return f.limits; });
  // path and limits are captured by reference; both are locals of this coroutine and outlive the
  // job, since the coroutine waits for it before it returns.
  auto search = [&path, &limits] { return find_claude_cli(path, CliSearchEnvironment::from_process(), limits); };
  auto probe = co_await on_blocking_pool(ctx, search);
  co_return probe;
}

Task<CliTestResult> assistant_test(CommandContext& ctx) {
  auto state = ctx.state<AssistantState>("state");
  if (!state) co_return unexpected(std::move(state).error());
  const AssistantConfig config = (*state)->config_snapshot();
  const CliLimits limits = (*state)->with([](const AssistantFields& f) { return f.limits; });
  // Search and self-test form one job, so the path found is used at once on the same pool thread.
  auto test = [&config, &limits] {
    const CliProbe found = find_claude_cli(config.cli_path, CliSearchEnvironment::from_process(), limits);
    // A CLI that is not found is an ordinary result carrying the probe's detail, not an error of
    // the command; only a throw becomes one.
    if (!found.is_found) return CliTestResult{false, "", found.detail};
    return run_cli_self_test(found.path, config.model, limits);
  };
  auto tested = co_await on_blocking_pool(ctx, test);
  co_return tested;
}

Task<void> assistant_start(CommandContext& ctx) {
  auto started = co_await start_assistant_session(ctx.app, ctx.runtime);
  co_return started;
}

Task<void> assistant_stop(CommandContext& ctx) {
  // The log entry is written whether or not a session was running.
  stop_assistant_session(ctx.app);
  log_now(ctx.app, "info", "Session stopped");
  co_return Result<void, std::string>{};
}

Task<void> assistant_chat(CommandContext& ctx, AssistantChatArgs args) {
  auto sent = co_await send_chat_turn(ctx.app, ctx.runtime, std::move(args.text), std::move(args.context));
  co_return sent;
}

// Replaces the settings and saves them; stops the session when the assistant is switched off; tells
// whether a running session must be restarted for the change.
Task<RestartNotice> assistant_set_config(CommandContext& ctx, AssistantSetConfigArgs args) {
  auto found = ctx.state<AssistantState>("state");
  if (!found) co_return unexpected(std::move(found).error());
  AssistantState& state = **found;
  // What the locked step saw before it replaced the settings, kept for the decisions taken after
  // the lock is released.
  struct Change {
    bool was_running = false;
    bool was_enabled = false;
    bool needs_restart = false;
  };
  // Read up front because args.config is moved into the state below, while this value is needed
  // again after that.
  const bool now_enabled = args.config.is_enabled;
  const Change change = state.with([&](AssistantFields& f) {
    Change c{f.status.is_running, f.config.is_enabled, false};
    // Must come before the move into f.config, or the old settings would be gone. With no session
    // running the comparison is skipped and needs_restart stays false.
    c.needs_restart = c.was_running && session_settings_differ(args.config, f.config);
    f.status.is_enabled = now_enabled;
    f.config = std::move(args.config);
    return c;
  });
  {
    // The file ends with the settings in force, however two changes' saves interleave.
    std::lock_guard saving(state.save_mutex());
    // Saves the state's current settings, not this call's arguments. If change A is followed by
    // change B and B saves first, A's later save writes B's settings again instead of bringing
    // back its own.
    if (auto saved = save_assistant_config(state.data_dir(), state.config_snapshot()); !saved)
      co_return unexpected(std::move(saved).error());
  }
  // Stops the session only on a change from on to off while it runs. The event sent by log_now
  // already carries the status, so this branch needs no separate emit; each other change, such as
  // a new model with the assistant left on, takes the else branch.
  if (change.was_running && change.was_enabled && !now_enabled) {
    stop_assistant_session(ctx.app);
    log_now(ctx.app, "info", "Assistant turned off \u2014 session stopped");
  } else {
    emit_assistant_status(ctx.app);
  }
  co_return RestartNotice{change.needs_restart};
}

constexpr shell::CommandRow kAssistantRows[] = {
    shell::task_command<&assistant_state>("assistant_state"),
    shell::task_command<&assistant_clear_log>("assistant_clear_log"),
    shell::task_command<&assistant_clear_chat>("assistant_clear_chat"),
    shell::task_command<&assistant_send>("assistant_send"),
    shell::task_command<&assistant_probe>("assistant_probe"),
    shell::task_command<&assistant_test>("assistant_test"),
    shell::task_command<&assistant_start>("assistant_start"),
    shell::task_command<&assistant_stop>("assistant_stop"),
    shell::task_command<&assistant_chat>("assistant_chat"),
    shell::task_command<&assistant_set_config>("assistant_set_config"),
};

}  // namespace

// The rows have static storage, so the returned view does not expire.
std::span<const shell::CommandRow> assistant_command_rows() { return kAssistantRows; }

}  // namespace velnor::desktop
