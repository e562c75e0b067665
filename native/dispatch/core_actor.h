#pragma once
// The core actor: a thread of its own that runs the core's start-up and then serves the commands of its
// queue one at a time through the dispatcher, every command but ApplyInboundEvent under the command time
// limit. The queue is the only way into the core: the CoreState lives and dies on the actor's thread.
//
// The actor ends when its queue has lost its last sender and nothing is left in it, or when its runtime
// cannot be built or its start-up fails; then its queue is closed and every later send fails with
// "core actor stopped".

#include <functional>
#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "base/result.h"
#include "core/state/core_state.h"
#include "native/actor/actor_runtime.h"
#include "native/actor/actor_text.h"
#include "native/actor/command_loop.h"
#include "native/commands/core_command.h"
#include "native/dispatch/dispatch_core_command.h"

namespace velnor {

/// The actor's start-up: the ready CoreState, or the text of the error that ended it. Runs on the actor's
/// runtime, which also hosts every task it spawns.
using CoreStartup = std::function<boost::asio::awaitable<Result<std::unique_ptr<CoreState>, std::string>>()>;

struct CoreActorOptions {
  actor::ActorLimits limits{};
  DispatchLimits dispatch{};
  /// Receives the actor's diagnostic lines; standard error by default.
  actor::DiagnosticSink diagnostics = actor::write_stderr_line;
  /// Starts the actor's thread; tests stand in a system that gives none.
  actor::ThreadStarter start_thread = actor::start_detached_thread;
};

/// Starts a new actor thread running `startup` and then the command loop, and returns the sending end of
/// its new queue at once, without waiting for start-up. When no thread can be had the answer is
/// actor::kSpawnThreadError and no actor exists.
Result<CoreCommandSender, std::string> spawn_core_actor_with(CoreStartup startup, CoreActorOptions options = {});

/// The actor itself: start-up, then the command loop until the queue ends. Completes when the actor ends,
/// having released the CoreState and the receiving end.
boost::asio::awaitable<void> core_actor_loop(CoreStartup startup, CoreCommandReceiver rx, CoreActorOptions options);

}  // namespace velnor
