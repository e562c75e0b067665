#include "native/actor/actor_runtime.h"

#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/system/system_error.hpp>

#include "native/actor/actor_text.h"
#include "native/actor/await_ready.h"

namespace velnor::actor {

std::unique_ptr<boost::asio::io_context> make_single_thread_runtime() {
  return std::make_unique<boost::asio::io_context>(1);
}

namespace {
std::string runtime_error_text(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const boost::system::system_error& err) {
    return err.code().message();
  } catch (const std::system_error& err) {
    return err.code().message();
  } catch (...) {
    return panic_payload_text(std::current_exception());
  }
}
}  // namespace

bool run_actor_thread(std::function<boost::asio::awaitable<void>()> body, const RuntimeFactory& factory) {
  std::unique_ptr<boost::asio::io_context> io;
  try {
    io = factory();
    if (!io) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  } catch (...) {
    write_stderr_line("core-actor runtime failed to build: " + runtime_error_text(std::current_exception()));
    body = nullptr;
    return false;
  }
  // The body runs until it completes, whatever else is (or is not) pending on the runtime.
  auto keep_running = boost::asio::make_work_guard(*io);
  boost::asio::co_spawn(*io, body(), [&](std::exception_ptr e) {
    if (e) write_stderr_line("core-actor stopped by an unexpected failure: " + panic_payload_text(e));
    keep_running.reset();
    io->stop();
  });
  io->run();
  // A sender's thread may still be inside the wake-up that resumed the body: let it leave first.
  { std::unique_lock wakers_gone(detail::runtime_wake_lock()); }
  io.reset();      // destroys every task still spawned on the runtime
  body = nullptr;  // a lambda body's captures live here, not in its coroutine frame
  return true;
}

void start_detached_thread(std::function<void()> run) { std::thread(std::move(run)).detach(); }

Result<void, std::string> spawn_actor_thread(std::function<boost::asio::awaitable<void>()> body,
                                             const ThreadStarter& start) {
  // The body is shared with the thread's closure, so that it can be released here when no thread runs it.
  auto held = std::make_shared<std::function<boost::asio::awaitable<void>()>>(std::move(body));
  try {
    start([held]() mutable {
      auto run = std::move(*held);
      held.reset();
      run_actor_thread(std::move(run));
    });
  } catch (...) {
    *held = nullptr;
    return unexpected(std::string(kSpawnThreadError));
  }
  return {};
}

}  // namespace velnor::actor
