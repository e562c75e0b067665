#include "native/dispatch/core_actor.h"

#include <optional>
#include <utility>

#include "native/actor/actor_runtime.h"
#include "native/commands/core_commands.h"

namespace velnor {

boost::asio::awaitable<void> core_actor_loop(CoreStartup startup, CoreCommandReceiver rx, CoreActorOptions options) {
  std::optional<std::unique_ptr<CoreState>> state;
  {
    // A start-up that throws before giving its coroutine counts as a start-up failure too.
    std::optional<boost::asio::awaitable<Result<std::unique_ptr<CoreState>, std::string>>> op;
    try {
      op.emplace(startup());
    } catch (...) {
      options.diagnostics(actor::startup_panic_line(actor::panic_payload_text(std::current_exception())));
      co_return;
    }
    state = co_await actor::run_startup(std::move(*op), options.diagnostics);
  }
  startup = nullptr;
  if (!state) co_return;
  CoreState& core = **state;
  const DispatchLimits dispatch = options.dispatch;
  co_await actor::serve_commands(
      rx, [&core, dispatch](CoreCommand cmd) { return dispatch_core_command(std::move(cmd), core, dispatch); },
      options.limits, options.diagnostics);
}

Result<CoreCommandSender, std::string> spawn_core_actor_with(CoreStartup startup, CoreActorOptions options) {
  auto [tx, rx] = actor::make_command_queue<CoreCommand>();
  // The body owns the receiving end until the thread releases it, so a runtime that cannot be built, or a
  // thread that cannot be had, closes the queue.
  auto shared_rx = std::make_shared<CoreCommandReceiver>(std::move(rx));
  const actor::ThreadStarter start = options.start_thread;
  auto spawned = actor::spawn_actor_thread(
      [startup = std::move(startup), shared_rx, options = std::move(options)]() mutable -> boost::asio::awaitable<void> {
        return core_actor_loop(std::move(startup), std::move(*shared_rx), std::move(options));
      },
      start);
  if (!spawned) return unexpected(std::move(spawned).error());
  return std::move(tx);
}

}  // namespace velnor
