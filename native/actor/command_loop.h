#pragma once
// The actor's command loop: takes commands one at a time from its queue and runs each through a dispatch
// function under the command time limit. Generic over the command type and the dispatch function, so any
// command set plugs in. Include only where the loop is instantiated (it pulls in Asio).
//
// A command type provides `name()` (a short name of the command itself, never of its arguments: it goes
// into diagnostics) and `runs_unlimited()` (true for the one command that is served without a time limit
// and without measurement).

#include <chrono>
#include <concepts>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "base/result.h"
#include "native/actor/actor_text.h"
#include "native/actor/command_queue.h"
#include "native/actor/command_queue_await.h"

namespace velnor::actor {

/// The time limits of the loop; tests shorten them.
struct ActorLimits {
  /// Limit of every command except the unlimited one.
  std::chrono::nanoseconds command_timeout = std::chrono::seconds(30);
  /// A command that completes in time but ran strictly longer than this is reported.
  std::chrono::nanoseconds slow_threshold = std::chrono::seconds(5);
};

template <class C>
concept ActorCommand = requires(const C& c) {
  { c.name() } -> std::convertible_to<std::string_view>;
  { c.runs_unlimited() } -> std::convertible_to<bool>;
};

/// Strictly longer than the threshold: exactly the threshold is not slow.
inline bool is_slow(std::chrono::nanoseconds elapsed, std::chrono::nanoseconds threshold) {
  return elapsed > threshold;
}

/// "core actor: command timed out after 30s and was dropped — …: <name>"
std::string expired_command_line(std::chrono::nanoseconds limit, std::string_view command);
/// "core actor: slow command held the actor for 5.5s: <name>"
std::string slow_command_line(std::chrono::nanoseconds elapsed, std::string_view command);
/// The line for a failure that escaped a command's run; the command's reply is dropped.
std::string failed_command_line(std::string_view command, std::string_view failure);
/// "core-actor PANICKED while starting (a bug, not a network problem): {}"
std::string startup_panic_line(std::string_view payload_text);
/// "core-actor failed to start: {}"
std::string startup_failed_line(std::string_view error_text);

enum class RunOutcome { completed, expired };

/// How many times a fired deadline lets work that is already due run before it cancels the operation.
/// Work that became ready in the same wakeup as the deadline resumes, finishes and reports its completion
/// within this many turns of the executor, so it counts as completed.
inline constexpr int kDeadlineSettleTurns = 3;

/// Runs `op` until it completes or `deadline` passes. On expiry the operation gets a terminal
/// cancellation at its current wait point and is awaited until it has unwound (every await of an
/// operation honours cancellation), so that nothing of it runs alongside the next command. A failure that
/// escapes `op` is returned through `failure`.
inline boost::asio::awaitable<RunOutcome> run_with_deadline(boost::asio::awaitable<void> op,
                                                            std::chrono::steady_clock::time_point deadline,
                                                            std::exception_ptr* failure = nullptr) {
  namespace asio = boost::asio;
  auto ex = co_await asio::this_coro::executor;
  // The run must never outlive this call, even when the caller is cancelled meanwhile (a deadline inside
  // a command under the actor's own limit): waits here do not throw on cancellation, and the caller's
  // setting is restored before returning.
  const bool caller_throws = co_await asio::this_coro::throw_if_cancelled();
  co_await asio::this_coro::throw_if_cancelled(false);
  struct Run {
    explicit Run(asio::any_io_executor ex) : wake(ex) {}
    bool done = false;
    std::exception_ptr error;
    asio::steady_timer wake;
  };
  auto run = std::make_shared<Run>(ex);
  asio::cancellation_signal cancel;
  run->wake.expires_at(deadline);
  asio::co_spawn(ex, std::move(op), asio::bind_cancellation_slot(cancel.slot(), [run](std::exception_ptr e) {
                   run->done = true;
                   run->error = std::move(e);
                   run->wake.cancel();
                 }));
  // The timer is cancelled when the run finishes: that ends the wait with an error code, not an exception,
  // so a command's way to its reply throws nothing.
  auto settle = [&]() -> asio::awaitable<void> {
    (void)co_await run->wake.async_wait(asio::as_tuple(asio::use_awaitable));
  };
  co_await settle();
  RunOutcome outcome = RunOutcome::completed;
  for (int turn = 0; !run->done && turn < kDeadlineSettleTurns; ++turn) {
    co_await asio::post(ex, asio::use_awaitable);
  }
  if (!run->done) {
    outcome = RunOutcome::expired;
    cancel.emit(asio::cancellation_type::terminal);
    while (!run->done) {
      run->wake.expires_at(std::chrono::steady_clock::time_point::max());
      co_await settle();
    }
  }
  if (failure) *failure = run->error;
  co_await asio::this_coro::throw_if_cancelled(caller_throws);
  // A caller cancelled meanwhile ends here, as any of its awaits would have.
  if (caller_throws && (co_await asio::this_coro::cancellation_state).cancelled() != asio::cancellation_type::none) {
    throw boost::system::system_error(asio::error::operation_aborted);
  }
  co_return outcome;
}

/// Serves commands from `rx` until the queue ends. `dispatch(Cmd)` returns an awaitable<void> that answers
/// the command's reply; dropping it unanswered (expiry, an escaped failure) lets the caller's wait fail.
/// `sink` receives the expiry, slow-command and failure lines.
template <ActorCommand Cmd, class Dispatch>
boost::asio::awaitable<void> serve_commands(CommandReceiver<Cmd>& rx, Dispatch dispatch, ActorLimits limits,
                                            DiagnosticSink sink) {
  using clock = std::chrono::steady_clock;
  for (;;) {
    std::optional<Cmd> cmd = co_await receive(rx);
    if (!cmd) co_return;
    const std::string name(cmd->name());
    if (cmd->runs_unlimited()) {
      std::exception_ptr failure;
      co_await run_with_deadline(dispatch(std::move(*cmd)), clock::time_point::max(), &failure);
      if (failure) sink(failed_command_line(name, panic_payload_text(failure)));
      continue;
    }
    const auto start = clock::now();
    std::exception_ptr failure;
    const RunOutcome outcome =
        co_await run_with_deadline(dispatch(std::move(*cmd)), start + limits.command_timeout, &failure);
    if (outcome == RunOutcome::expired) {
      sink(expired_command_line(limits.command_timeout, name));
      continue;
    }
    if (failure) {
      sink(failed_command_line(name, panic_payload_text(failure)));
      continue;
    }
    if (is_slow(clock::now() - start, limits.slow_threshold)) {
      sink(slow_command_line(clock::now() - start, name));
    }
  }
}

/// Runs the actor's start-up. A failure escaping it produces the start-up panic line, an error the
/// start-up failure line; either way the result is empty and the actor ends.
template <class State>
boost::asio::awaitable<std::optional<State>> run_startup(boost::asio::awaitable<Result<State, std::string>> startup,
                                                         DiagnosticSink sink) {
  std::optional<Result<State, std::string>> got;
  std::exception_ptr failure;
  try {
    got.emplace(co_await std::move(startup));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    sink(startup_panic_line(panic_payload_text(failure)));
    co_return std::nullopt;
  }
  if (!got->has_value()) {
    sink(startup_failed_line(got->error()));
    co_return std::nullopt;
  }
  co_return std::optional<State>(std::move(got->value()));
}

}  // namespace velnor::actor
