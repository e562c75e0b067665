#pragma once
// The command table: one row per IPC command, declared beside the command's area and gathered into one
// CommandTable when the program starts. A row names the command, where its body runs, and the function
// that reads its arguments (its args record, command_args.h), runs the body and answers:
//
//   Result<bool, std::string> notify(CommandContext& ctx, NotifyArgs args);
//   boost::asio::awaitable<Result<MessageList, std::string>> messages(CommandContext& ctx, MessagesArgs args);
//
//   constexpr CommandRow kNotificationRows[] = {
//       main_command<&notify>("notify"),                // on the main thread, answered before returning
//       task_command<&messages>("messages"),            // a detached task on the command runtime
//       blocking_command<&save_download>("save_download"),    // on the blocking pool
//   };
//
// A body takes (CommandContext&) or (CommandContext&, Args) and returns Result<T, std::string> (a task's
// body: boost::asio::awaitable of it). The value is answered as JSON: void as null, bool, numbers, texts,
// optionals (null when none), vectors, maps, records by their json::Record table, json::Value, and JsonText
// as the text it holds; an error as its text, unchanged.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/result.h"
#include "shell/ipc/command_args.h"
#include "shell/ipc/command_context.h"
#include "json/record.h"
#include "platform/ipc/invoke.h"

namespace velnor::shell {

/// Where a command's body runs.
enum class Runs : std::uint8_t {
  Main,      // on the calling (main) thread, answered before the handler returns
  Task,      // in a detached task on the command runtime's threads
  Blocking,  // in a detached job on the blocking pool (file, clipboard and backup work)
};

/// One call on its way through a command: its context and the invoke it answers.
struct PendingCall {
  CommandContext ctx;
  platform::Invoke invoke;
};

/// A value that is already JSON text, answered as it is.
struct JsonText {
  std::string json;
};

struct CommandRow {
  std::string_view name;
  Runs runs = Runs::Main;
  void (*run)(PendingCall&) = nullptr;                       // Main and Blocking rows
  boost::asio::awaitable<void> (*task)(PendingCall) = nullptr;  // Task rows
};

namespace detail {

template <class F>
struct Body;
template <class R>
struct Body<R (*)(CommandContext&)> {
  using Args = NoArgs;
  using Return = R;
};
template <class R, class A>
struct Body<R (*)(CommandContext&, A)> {
  using Args = std::remove_cvref_t<A>;
  using Return = R;
};

template <auto F, class Args>
decltype(auto) call_body(CommandContext& ctx, Args&& args) {
  if constexpr (std::is_same_v<typename Body<decltype(F)>::Args, NoArgs> &&
                std::is_invocable_v<decltype(F), CommandContext&>)
    return F(ctx);
  else
    return F(ctx, std::forward<Args>(args));
}

template <class T>
void answer(platform::Reply& reply, Result<T, std::string>&& result) {
  if (!result) {
    reply.reject(std::move(result).error());
  } else if constexpr (std::is_void_v<T>) {
    reply.resolve("null");
  } else if constexpr (std::is_same_v<T, JsonText>) {
    reply.resolve(std::move(result->json));
  } else {
    reply.resolve(json::to_text(*result));
  }
}

// Reads the arguments, runs the body, lets go of the payload and answers.
template <auto F>
void run_now(PendingCall& call) {
  using Args = typename Body<decltype(F)>::Args;
  auto args = read_args<Args>(call.ctx.command, call.invoke.payload);
  if (!args) {
    call.invoke.payload = {};
    call.invoke.reply.reject(std::move(args).error());
    return;
  }
  auto result = call_body<F>(call.ctx, std::move(*args));
  call.invoke.payload = {};
  answer(call.invoke.reply, std::move(result));
}

template <auto F>
boost::asio::awaitable<void> run_task(PendingCall call) {
  using Args = typename Body<decltype(F)>::Args;
  auto args = read_args<Args>(call.ctx.command, call.invoke.payload);
  if (!args) {
    call.invoke.payload = {};
    call.invoke.reply.reject(std::move(args).error());
    co_return;
  }
  auto result = co_await call_body<F>(call.ctx, std::move(*args));
  call.invoke.payload = {};
  answer(call.invoke.reply, std::move(result));
}

}  // namespace detail

template <auto F>
constexpr CommandRow main_command(std::string_view name) {
  return CommandRow{name, Runs::Main, &detail::run_now<F>, nullptr};
}

template <auto F>
constexpr CommandRow blocking_command(std::string_view name) {
  return CommandRow{name, Runs::Blocking, &detail::run_now<F>, nullptr};
}

template <auto F>
constexpr CommandRow task_command(std::string_view name) {
  return CommandRow{name, Runs::Task, nullptr, &detail::run_task<F>};
}

/// Every command of the program, fixed once built: names are matched byte for byte, by length first and
/// then by content, without allocating.
class CommandTable {
 public:
  /// Gathers the rows of every area; fails naming the first command that is declared twice.
  static Result<CommandTable, std::string> build(std::span<const std::span<const CommandRow>> areas);

  const CommandRow* find(std::string_view name) const noexcept;
  std::size_t size() const noexcept { return rows_.size(); }

 private:
  std::vector<const CommandRow*> rows_;  // ordered by (name length, name bytes)
};

}  // namespace velnor::shell
