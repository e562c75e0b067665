/*
 * Adapts child processes to Asio by handing descriptors to stream descriptors and by waiting on a
 * pidfd between attempts to reap.
 */
#include "platform/process/async_child.h"

#include <cerrno>

#include <fcntl.h>

#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "base/text.h"

namespace velnor::platform {

boost::asio::posix::stream_descriptor async_stream(const boost::asio::any_io_executor& executor, UniqueFd fd) {
  return boost::asio::posix::stream_descriptor(executor, fd.release());
}

boost::asio::awaitable<Result<ExitStatus, std::string>> async_wait_exit(ChildProcess& child) {
  // A descriptor of our own: the child's pidfd stays with the child.
  const int fd = ::fcntl(child.pidfd(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) co_return unexpected(errno_text(errno));
  // The stream descriptor owns the duplicate and closes it on every way out, including when a
  // cancelled wait throws.
  auto watch = async_stream(co_await boost::asio::this_coro::executor, UniqueFd(fd));
  for (;;) {
    // Reaping is tried before waiting, so a child that has already ended returns its status
    // without suspending.
    auto status = child.try_reap();
    if (!status) co_return unexpected(std::move(status).error());
    if (*status) co_return **status;
    co_await watch.async_wait(boost::asio::posix::stream_descriptor::wait_read, boost::asio::use_awaitable);
  }
}

}  // namespace velnor::platform
