/*
 * Runs the agent process from start to end. A start claims the state under its lock, does the slow
 * work without it (search, configuration file, spawn), then takes the lock again to keep the
 * result only if its generation is still current. Once the handle is stored, four tasks own the
 * pipes and the process, and the watcher's report settles what the session left behind. A stop
 * only takes the handle out and kills the agent; the watcher still reports afterwards. Generation
 * numbers tie these steps together, since a start, a stop and a late report can overlap.
 */
#include "desktop/assistant/session.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <fmt/format.h>

#include "base/clock.h"
#include "base/text.h"
#include "desktop/assistant/assistant_announce.h"
#include "desktop/assistant/assistant_state.h"
#include "desktop/assistant/cli_discovery.h"
#include "desktop/assistant/session_args.h"
#include "desktop/files/file_names.h"
#include "desktop/assistant/stream_messages.h"
#include "desktop/assistant/stream_reading.h"
#include "desktop/mcp/mcp_state.h"
#include "desktop/setup/setup_hooks.h"
#include "json/value.h"
#include "native/actor/command_queue_await.h"
#include "platform/process/async_child.h"
#include "shell/ipc/run_blocking.h"

namespace velnor::desktop {

namespace asio = boost::asio;
namespace fs = std::filesystem;

namespace {

// Also a marker, not only text: the end report compares its reason with this value to decide
// whether an error is kept.
constexpr std::string_view kStoppedReason = "stopped";
constexpr std::string_view kStartOvertaken = "the session was stopped while it was starting";
constexpr std::string_view kOwnServerWired = " \u2014 Velnor's own MCP server wired in automatically";
constexpr std::size_t kCliReadStep = 8192;

// A started agent whose tasks have not begun: they start once its handle is in the state.
struct SpawnedSession {
  // Keeps everything a new agent needs in one movable value. Until the tasks take it over,
  // dropping it ends the agent, which the overtaken start relies on.
  CliSession handle;
  platform::ChildProcess child;
  platform::UniqueFd in, out, err;
  actor::CommandReceiver<std::string> lines;
};

std::string npm_shim_hint() {
  return ". This is an npm `.cmd` shim, which cannot carry the session's arguments on Windows. Reinstall the CLI "
         "with the native installer (the installation page of the Claude CLI's documentation explains how), or "
         "point \"Claude CLI path\" in Preferences at a claude.exe.";
}

// Creates the working folder, starts the agent with all three standard streams piped, and packs
// handle, process and pipe ends together. Every failure comes back as text for the user, and no
// task is running yet when it returns.
Result<SpawnedSession, std::string> spawn_cli_session(std::string_view cli_path, const AssistantConfig& config,
                                                      const fs::path& working_dir,
                                                      const std::optional<fs::path>& mcp_config) {
  std::error_code ec;
  // A folder that exists already is no error here, so later sessions reuse the same one.
  fs::create_directories(working_dir, ec);
  if (ec) return unexpected(fmt::format("could not create {}: {}", utf8_lossy(working_dir.string()), ec.message()));

  const fs::path path{std::string(cli_path)};
  const CliLaunch launch = resolve_cli_launch(path);
  const std::vector<std::string> args = build_session_args(config, mcp_config);
  platform::SpawnOptions o = cli_spawn_options(launch, args);
  o.working_dir = working_dir;
  o.stdin_mode = o.stdout_mode = o.stderr_mode = platform::Stdio::Pipe;
  auto child = platform::ChildProcess::spawn(o);
  if (!child) {
    std::string error = fmt::format("could not start the Claude CLI at {}: {}", cli_path, child.error());
    // The hint is added only when a batch script was launched with no launch arguments of its own;
    // other failures keep the plain system error.
    if (launch.args.empty() && is_batch_script(cli_path)) error += npm_shim_hint();
    return unexpected(std::move(error));
  }
  auto in = child->take_stdin();
  auto out = child->take_stdout();
  auto err = child->take_stderr();
  // The killer is taken apart from the process because the two part ways: the watcher will own the
  // process, while a stop must be able to kill it through the shared stop signal.
  auto killer = child->killer();
  if (!in || !out || !err || !killer) return unexpected(std::string("the Claude CLI started without usable pipes"));

  auto [sender, receiver] = actor::make_command_queue<std::string>();
  // The last value is the generation, unknown here; the start fills it in before the handle is
  // stored.
  CliSession handle{std::move(sender), std::make_shared<SessionStop>(std::move(*killer)),
                    ms_since_epoch(std::chrono::system_clock::now()), 0};
  return SpawnedSession{std::move(handle), std::move(*child), std::move(in), std::move(out), std::move(err),
                        std::move(receiver)};
}

// Tells a wait cut short by the runtime's end from a real failure. An exception of another type,
// or with another error code, counts as a failure.
bool is_cancellation(const std::exception& e) {
  const auto* se = dynamic_cast<const boost::system::system_error*>(&e);
  return se != nullptr && se->code() == asio::error::operation_aborted;
}

// The standard-input writer: each queued line and a line feed, until the queue ends or a write fails.
asio::awaitable<void> cli_stdin_writer(actor::CommandReceiver<std::string> lines, platform::UniqueFd fd) {
  auto in = platform::async_stream(co_await asio::this_coro::executor, std::move(fd));
  try {
    // The line lives in the coroutine until its write has finished, as the buffer passed to the
    // write only points at it.
    while (auto line = co_await actor::receive(lines)) {
      line->push_back('\n');
      boost::system::error_code ec;
      co_await asio::async_write(in, asio::buffer(*line), asio::redirect_error(asio::use_awaitable, ec));
      // A failed write means the agent no longer reads its input. The loop just ends; reporting
      // the end is the watcher's task, so it is not told twice.
      if (ec) break;
    }
  } catch (const std::exception&) {
    // Cancelled with the runtime: the pipe closes as the task ends.
  }
}

// Reads `fd` line by line, handing each line that is not blank to `on_line`, until the stream ends.
template <class OnLine>
asio::awaitable<void> read_lines(platform::UniqueFd fd, OnLine on_line) {
  auto stream = platform::async_stream(co_await asio::this_coro::executor, std::move(fd));
  // Carries an unfinished line from one read to the next. A line of 10,000 bytes needs at least
  // two reads of up to 8,192 bytes, yet is delivered once and whole.
  LineSplitter splitter;
  std::string buffer(kCliReadStep, '\0');
  auto deliver = [&](const std::string& line) {
    if (!is_blank(line)) on_line(line);
  };
  for (;;) {
    boost::system::error_code ec;
    const std::size_t n =
        co_await stream.async_read_some(asio::buffer(buffer), asio::redirect_error(asio::use_awaitable, ec));
    // On cancellation the partial line is dropped too: the task leaves before the remainder is
    // handed out.
    if (ec == asio::error::operation_aborted) co_return;
    // The bytes are fed before the error is looked at, so data arriving together with the end of
    // the stream is not lost.
    splitter.feed(std::string_view(buffer.data(), n));
    while (auto line = splitter.next_line()) deliver(*line);
    if (ec) break;
  }
  // The agent's last line may lack a line feed; without this step it would vanish.
  if (auto last = splitter.rest()) deliver(*last);
}

asio::awaitable<void> cli_stdout_reader(platform::App& app, platform::UniqueFd fd) {
  co_await read_lines(std::move(fd), [&app](const std::string& line) {
    // A line that does not read as a stream message is passed over, and reading goes on with the
    // next.
    if (auto message = read_stream_line(line)) handle_cli_stream_message(app, *message);
  });
}

asio::awaitable<void> cli_stderr_reader(platform::App& app, platform::UniqueFd fd) {
  co_await read_lines(std::move(fd), [&app](const std::string& line) { log_cli_problem(app, line); });
}

// Waits for the agent's end and reports it once. A stop has killed the agent already; the runtime's end
// (the task cancelled) kills it here.
asio::awaitable<void> cli_exit_watcher(platform::App& app, platform::ChildProcess child,
                                       std::shared_ptr<SessionStop> stop, std::uint64_t generation) {
  std::string reason;
  try {
    auto status = co_await platform::async_wait_exit(child);
    // The stop is checked first because a killed agent also yields an exit status, which would
    // otherwise be reported as if the agent had ended by itself.
    if (stop->raised()) reason = kStoppedReason;
    else if (!status) reason = "lost track of the Claude CLI: " + status.error();
    else reason = exit_reason(*status);
  } catch (const std::exception& e) {
    child.kill();
    // After the kill the process is reaped so that it does not linger. Only a failed reap after
    // something other than a cancellation is reported as lost; the rest counts as stopped.
    if (auto ended = child.reap(); !ended && !is_cancellation(e)) reason = "lost track of the Claude CLI: " + ended.error();
    else reason = kStoppedReason;
  }
  end_assistant_session(app, reason, generation);
}

// Takes the session by value and hands each part to the task that uses it. Its remaining copy of
// the line sender goes when this returns, so the one in the state is what keeps the queue fed.
void start_session_tasks(platform::App& app, shell::CommandRuntime& runtime, SpawnedSession io,
                         std::uint64_t generation) {
  runtime.spawn_service(cli_stdin_writer(std::move(io.lines), std::move(io.in)), nullptr);
  runtime.spawn_service(cli_stdout_reader(app, std::move(io.out)), nullptr);
  runtime.spawn_service(cli_stderr_reader(app, std::move(io.err)), nullptr);
  runtime.spawn_service(cli_exit_watcher(app, std::move(io.child), io.handle.stop_signal, generation), nullptr);
}

// Yields nothing when there is no MCP state; the session then starts without the app's own server
// instead of failing.
std::optional<McpEndpoint> own_mcp_endpoint(platform::App& app) {
  auto mcp = app.state.get<McpState>();
  if (!mcp) return std::nullopt;
  return running_mcp_endpoint(*mcp);
}

// What a start copies out of the state once its checks have passed.
struct StartInputs {
  AssistantConfig config;
  CliLimits limits;
  std::uint64_t generation = 0;
};

}  // namespace

asio::awaitable<Result<void, std::string>> start_assistant_session(platform::App& app, shell::CommandRuntime& runtime) {
  auto state = app.state.get<AssistantState>();
  if (!state) co_return unexpected(std::string(kAssistantUnavailable));
  // Checking and claiming happen under one lock, so of two starts arriving together the second
  // sees `starting` and is refused. Example: at generation 4 this start becomes 5; a stop during
  // the search makes it 6, and the comparison further down then fails.
  auto checked = state->with([](AssistantFields& f) -> Result<StartInputs, std::string> {
    if (!f.config.is_enabled) return unexpected(std::string("turn the assistant on first"));
    if (f.status.is_running || f.starting) return unexpected(std::string(kSessionAlreadyRunning));
    f.starting = true;
    return StartInputs{f.config, f.limits, ++f.generation};
  });
  if (!checked) co_return unexpected(std::move(checked).error());
  const StartInputs in = std::move(*checked);
  const fs::path working_dir = state->session_base_dir() / kSessionFolder;

  CliProbe probe;
  std::optional<SpawnedSession> spawned;
  bool has_own_server = false;
  std::string error;
  // Checked before the search, so settings that are refused cost no probe and start no process.
  // The error takes the same path as the others, which also releases the claim.
  if (auto refused = refuse_option_like_settings(in.config)) {
    error = std::move(*refused);
  } else {
    // The job holds references only: GCC 12 may destroy what an awaiting expression's temporaries own twice.
    auto search = [&in] { return find_claude_cli(in.config.cli_path, CliSearchEnvironment::from_process(), in.limits); };
    try {
      probe = co_await shell::run_blocking(runtime, search);
    } catch (const std::exception& e) {
      error = fmt::format("could not probe the Claude CLI: {}", e.what());
    }
    // From here each step runs only while `error` is empty, so the first failure is the one the
    // user sees.
    if (error.empty() && !probe.is_found) error = probe.detail;
    std::optional<fs::path> mcp_path;
    if (error.empty()) {
      auto written = write_assistant_mcp_config(own_mcp_endpoint(app), state->data_dir(), in.config.mcp_config_json);
      if (written) {
        mcp_path = written->path;
        has_own_server = written->has_own_server;
      } else {
        error = std::move(written).error();
      }
    }
    if (error.empty()) {
      auto made = spawn_cli_session(probe.path, in.config, working_dir, mcp_path);
      if (!made) error = std::move(made).error();
      else spawned = std::move(*made);
    }
  }

  if (!error.empty()) {
    // Clearing `starting` is essential: left set, it would make every later start answer that a
    // session is already running. The kept error is cut to the log limit, while the caller gets
    // the full text.
    state->with([&](AssistantFields& f) {
      f.starting = false;
      f.status.last_error = cut_text(error, kLogTextLimit);
    });
    log_now(app, "error", "Could not start the session", error);
    co_return unexpected(std::move(error));
  }

  // A stop or the switch-off that came while this start ran wins: its agent goes again.
  spawned->handle.generation = in.generation;
  // Releases the claim whatever the outcome, then keeps the agent only if nothing moved the
  // generation and the assistant is still on. The fields of the new session are set under the same
  // lock, so no reader sees half of them.
  const bool kept = state->with([&](AssistantFields& f) {
    f.starting = false;
    if (f.generation != in.generation || !f.config.is_enabled) return false;
    f.status.is_running = true;
    f.status.started_at = spawned->handle.started_at;
    f.status.cli_path = probe.path;
    f.status.cli_version = probe.version;
    f.status.last_error.clear();
    f.status.session_id.clear();
    // The new session begins with an empty rate window and no waiting turns, so nothing of an
    // earlier one counts against it.
    f.forward_times.clear();
    f.pending_turns.clear();
    f.status.pending_chat = 0;
    f.status.has_local_velnor_mcp = has_own_server;
    // Built from copies, because `spawned` still needs its own handle when the tasks are started.
    CliSession handle{spawned->handle.line_sender, spawned->handle.stop_signal, spawned->handle.started_at,
                      in.generation};
    f.session.emplace(std::move(handle));
    return true;
  });
  if (!kept) {
    spawned.reset();  // kills and reaps the agent
    emit_assistant_status(app);
    co_return unexpected(std::string(kStartOvertaken));
  }
  log_now(app, "info",
          fmt::format("Started the Claude CLI ({}){}", probe.version, has_own_server ? kOwnServerWired : ""));
  start_session_tasks(app, runtime, std::move(*spawned), in.generation);
  co_return Result<void, std::string>{};
}

void stop_assistant_session(platform::App& app) {
  auto state = app.state.get<AssistantState>();
  if (!state) return;
  std::optional<CliSession> taken = state->with([](AssistantFields& f) {
    // Moving out of an optional leaves it engaged, so the reset that follows is needed for the
    // state to show no session.
    std::optional<CliSession> s = std::move(f.session);
    f.session.reset();
    ++f.generation;
    f.status.is_running = false;
    return s;
  });
  // Empty when nothing ran or a start is still under way; in the second case the raised generation
  // alone makes that start give up its agent. The kill itself happens outside the lock.
  if (taken) {
    taken->stop_signal->raise();
    taken.reset();
  }
  emit_assistant_status(app);
}

void end_assistant_session(platform::App& app, std::string_view reason, std::uint64_t generation) {
  auto state = app.state.get<AssistantState>();
  if (!state) return;
  struct Ended {
    bool current = false;
    bool was_running = false;
    std::uint32_t pending_chat = 0;
  };
  const Ended ended = state->with([&](AssistantFields& f) {
    // A later session is not this report's to end.
    if (f.session && f.session->generation != generation) return Ended{};
    Ended e{true, f.status.is_running, f.status.pending_chat};
    f.status.is_running = false;
    f.session.reset();
    f.pending_turns.clear();
    f.status.pending_chat = 0;
    if (reason != kStoppedReason) f.status.last_error = cut_text(reason, kLogTextLimit);
    return e;
  });
  if (!ended.current) return;
  if (ended.pending_chat > 0) chat_now(app, "note", fmt::format("The session ended before that was answered \u2014 {}.", reason));
  // After a stop the running flag is down already, so only the status goes out; an agent ending by
  // itself also gets a log entry.
  if (ended.was_running) log_now(app, "info", fmt::format("Session ended \u2014 {}", reason));
  else emit_assistant_status(app);
}

void stop_assistant_for_account_change(platform::App& app) {
  auto state = app.state.get<AssistantState>();
  if (!state) return;
  // Forgets the old account's user id, directory, chat and waiting turns. This comes before the
  // stop, so the watcher later finds no pending chat and adds no note about the old account's
  // question to the emptied chat.
  const bool was_running = state->with([](AssistantFields& f) {
    const bool running = f.status.is_running;
    f.directory.self_user_id.clear();
    f.directory.conversation_directory = {};
    f.chat.clear();
    f.pending_turns.clear();
    f.status.pending_chat = 0;
    return running;
  });
  if (!was_running) return;
  stop_assistant_session(app);
  log_now(app, "info", "Session stopped \u2014 the signed-in account changed");
}

void start_assistant_on_launch(platform::App& app) {
  auto state = app.state.get<AssistantState>();
  if (!state) return;
  const AssistantConfig config = state->config_snapshot();
  if (!config.is_enabled || !config.starts_on_launch) return;
  shell::CommandRuntime* runtime = shell::registered_runtime(app);
  if (runtime == nullptr) return;
  // App and runtime are passed as parameters, not captured: parameters live in the coroutine,
  // while captures would die with the temporary lambda. The result is dropped because a failed
  // start records its own error.
  runtime->spawn([](platform::App& app, shell::CommandRuntime& runtime) -> asio::awaitable<void> {
    (void)co_await start_assistant_session(app, runtime);
  }(app, *runtime));
}

}  // namespace velnor::desktop
