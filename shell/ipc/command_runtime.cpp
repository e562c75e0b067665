#include "shell/ipc/command_runtime.h"

#include <cstdio>
#include <exception>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>

namespace velnor::shell {

CommandRuntime::CommandRuntime(unsigned task_threads, unsigned blocking_threads)
    : tasks_(task_threads), blocking_(blocking_threads) {}

CommandRuntime::~CommandRuntime() { join(); }

void CommandRuntime::spawn(boost::asio::awaitable<void> task) {
  boost::asio::co_spawn(tasks_, std::move(task), [](const std::exception_ptr& error) {
    if (!error) return;
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "velnor: a command task ended by an exception: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "velnor: a command task ended by an exception\n");
    }
  });
}

void CommandRuntime::post_blocking(std::function<void()> job) {
  boost::asio::post(blocking_, [job = std::move(job)] {
    try {
      job();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "velnor: a blocking job ended by an exception: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "velnor: a blocking job ended by an exception\n");
    }
  });
}

void CommandRuntime::join() {
  tasks_.join();
  blocking_.join();
}

}  // namespace velnor::shell
