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

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/thread_pool.hpp>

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
  /// however it ended (join() cancels it: its next or current await fails).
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
  void cancel_services();

  std::mutex services_mutex_;
  std::vector<std::shared_ptr<Service>> services_;
  boost::asio::thread_pool tasks_;
  boost::asio::thread_pool blocking_;
};

}  // namespace velnor::shell
