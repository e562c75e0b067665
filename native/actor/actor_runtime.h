#pragma once
// The actor thread's single-threaded runtime: one io_context, built on the calling thread, that runs the
// actor's body and every task the body spawns (the transport's reader and keepalive tasks).

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "base/result.h"

namespace boost::asio {
class io_context;
}

namespace velnor::actor {

/// Makes the runtime; throws std::system_error (or another exception) when the system refuses.
using RuntimeFactory = std::function<std::unique_ptr<boost::asio::io_context>()>;

/// The product's factory: a plain io_context with a concurrency hint of one.
std::unique_ptr<boost::asio::io_context> make_single_thread_runtime();

/// The body of an actor thread. Builds the runtime with `factory` and runs `body()` on it until that
/// coroutine completes, then drops the runtime, which stops every task still spawned on it. When the
/// runtime cannot be built, writes "core-actor runtime failed to build: {}" (the system's error text) to
/// standard error and returns false; `body` is released unrun either way before this returns, with
/// everything it holds (such as the command queue's receiving end, which closes the queue).
bool run_actor_thread(std::function<boost::asio::awaitable<void>()> body,
                      const RuntimeFactory& factory = make_single_thread_runtime);

/// What spawn_actor_thread answers when the system gives no new thread.
inline constexpr std::string_view kSpawnThreadError = "failed to spawn thread";

/// Starts `run` on a new operating-system thread and lets it go; throws std::system_error (as
/// std::thread does) when the system refuses.
using ThreadStarter = std::function<void(std::function<void()> run)>;

/// The product's starter: a detached std::thread (no name, the platform's default stack).
void start_detached_thread(std::function<void()> run);

/// Starts a new thread running run_actor_thread(body) and returns at once; nobody joins it. When no thread
/// can be had, `body` is released unrun (closing whatever it holds) and the answer is kSpawnThreadError.
Result<void, std::string> spawn_actor_thread(std::function<boost::asio::awaitable<void>()> body,
                                             const ThreadStarter& start = start_detached_thread);

}  // namespace velnor::actor
