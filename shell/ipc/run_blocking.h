#pragma once
// Running a piece of a command task's work on the blocking pool: the task waits without holding its
// thread, and goes on on the task pool with the job's value. Let the job refer to what the waiting frame
// holds rather than own it: with GCC 12 a job that owns objects with destructors (a captured vector) has
// them destroyed twice.

#include <type_traits>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "shell/ipc/command_runtime.h"

namespace velnor::shell {

template <class F>
boost::asio::awaitable<std::invoke_result_t<F&>> run_blocking(CommandRuntime& runtime, F job) {
  using R = std::invoke_result_t<F&>;
  // Two steps, not `co_return co_await`: GCC 12 can destroy that expression's temporaries twice.
  R value = co_await boost::asio::co_spawn(
      runtime.blocking(), [job = std::move(job)]() mutable -> boost::asio::awaitable<R> { co_return job(); },
      boost::asio::use_awaitable);
  co_return value;
}

}  // namespace velnor::shell
