#pragma once
// A child process inside Asio coroutines: its pipes as stream descriptors and its end as an awaitable
// (the pidfd becomes readable when the child ends). Include this only where a child's streams are awaited;
// it brings in Asio's descriptors.

#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>

#include "base/result.h"
#include "platform/process/child_process.h"

namespace velnor::platform {

/// `fd` as a stream descriptor of `executor`, which owns it from now on.
boost::asio::posix::stream_descriptor async_stream(const boost::asio::any_io_executor& executor, UniqueFd fd);

/// Waits, without holding a thread, until `child` has ended, and reaps it. The wait honours cancellation
/// (it then throws like any cancelled Asio operation and the child is left as it was). Fails with the
/// system's text when the child cannot be watched.
boost::asio::awaitable<Result<ExitStatus, std::string>> async_wait_exit(ChildProcess& child);

}  // namespace velnor::platform
