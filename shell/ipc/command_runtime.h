#pragma once
// The threads the commands run on: a pool for the command tasks (coroutines that wait on the core, timers
// and the network) and a blocking pool for file, clipboard and backup work. Tasks are detached: nothing
// waits for them, cancels them or limits them; each answers its own invoke. A task that ends by an
// exception writes one line to standard error; its reply answers the caller with the "ended without
// answering" text.
//
// A service is a task with no end of its own (the event forwarder): it runs on a strand of the task pool
// until join(), which cancels it before waiting, so that the program's end is not held up by it.
//
// Thread-safe. The destructor waits for the running work to finish.
//
// Code that is given only the application handle (the setup step and its hooks, which start the MCP
// listener and the assistant) reaches the runtime through the handle's shared states: the run registers
// it there before setup (register_runtime) and registered_runtime finds it.

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/thread_pool.hpp>

namespace velnor::platform {
struct App;
}

namespace velnor::shell {

class CommandRuntime {
 public:
  static constexpr unsigned kTaskThreads = 4;
  static constexpr unsigned kBlockingThreads = 8;

  explicit CommandRuntime(unsigned task_threads = kTaskThreads, unsigned blocking_threads = kBlockingThreads);
  CommandRuntime(const CommandRuntime&) = delete;
  CommandRuntime& operator=(const CommandRuntime&) = delete;
  ~CommandRuntime();

  /// Starts `task` detached on the task pool; callable from any thread.
  void spawn(boost::asio::awaitable<void> task);
  /// Starts the service `task` detached on a strand of the task pool; `on_end` runs once it has ended,
  /// however it ended (join() cancels it: its next or current await fails). A service that a task starts
  /// while join() is under way is cancelled at its first await.
  void spawn_service(boost::asio::awaitable<void> task, std::function<void()> on_end);
  /// Runs `job` on the blocking pool.
  void post_blocking(std::function<void()> job);

  boost::asio::thread_pool& tasks() noexcept { return tasks_; }
  boost::asio::thread_pool& blocking() noexcept { return blocking_; }

  /// Cancels the services, then waits until every task and job has finished and no new one is accepted
  /// (tests, and the end of the program).
  void join();

 private:
  struct Service;
  static void cancel_service(const std::shared_ptr<Service>& service);
  void cancel_services();

  std::mutex services_mutex_;
  std::vector<std::shared_ptr<Service>> services_;
  bool stopping_ = false;  // join() has begun: a service that starts now is cancelled at once
  boost::asio::thread_pool tasks_;
  boost::asio::thread_pool blocking_;
};

/// Registers `runtime` among `app`'s shared states without handing over its ownership: the runtime must
/// outlive every use through the handle (the program joins it after the run; a test shell before it lets
/// the application go). A second registration changes nothing.
void register_runtime(platform::App& app, CommandRuntime& runtime);

/// The runtime registered for `app`, or nullptr when none is.
CommandRuntime* registered_runtime(const platform::App& app);

}  // namespace velnor::shell
