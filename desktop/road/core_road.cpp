/*
 * Runs the shared part of a core-backed command: a row's start function reads and pushes its
 * payload, then one coroutine waits for the reply and settles the call. An error on the way, from
 * the state lookup to the encoding, rejects the call with its text.
 */
#include "desktop/road/core_road.h"

#include <utility>

#include "desktop/state/app_state.h"
#include "native/actor/await_ready.h"

namespace velnor::desktop::road {

namespace {
boost::asio::awaitable<void> run_call(shell::PendingCall call, Start start);
}  // namespace

Result<CoreCommandSender, std::string> push(const AppState& state, CoreCommand command) {
  auto sender = state.core_sender();
  if (!sender) return unexpected(std::move(sender).error());
  // A closed queue hands the command back, which drops it with its slot.
  if (auto refused = sender->send(std::move(command))) return unexpected(std::string(actor::kActorStoppedText));
  // The caller keeps this copy while it waits, so the queue does not lose its last sender before
  // the reply is in.
  return sender;
}

// run_call takes the call by value, so it lives in the coroutine's frame. The reference points at
// a parameter of detail::task, which is gone before the coroutine first runs.
boost::asio::awaitable<void> run(shell::PendingCall& call, Start start) { return run_call(std::move(call), start); }

namespace {

boost::asio::awaitable<void> run_call(shell::PendingCall call, Start start) {
  Started pending = [&]() -> Started {
    auto state = call.ctx.state<AppState>("state");
    if (!state) return unexpected(std::move(state).error());
    return start(call.ctx.command, call.invoke.payload, **state);
  }();
  // The arguments are already read, so their memory is not held through the wait.
  call.invoke.payload = {};
  if (!pending) {
    call.invoke.reply.reject(std::move(pending).error());
    co_return;
  }
  std::unique_ptr<PendingReply> waiting = std::move(*pending);
  co_await actor::wait_ready(*waiting);
  auto answer = waiting->answer();
  waiting.reset();
  if (answer) {
    call.invoke.reply.resolve(std::move(*answer));
  } else {
    call.invoke.reply.reject(std::move(answer).error());
  }
}

}  // namespace

}  // namespace velnor::desktop::road
