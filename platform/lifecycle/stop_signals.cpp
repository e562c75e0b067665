/*
 * Turns stop signals into process-wide atomics and a byte on a non-blocking pipe, because a signal
 * handler gets no object to work on. The handler sets the flag and writes; the event loop watches
 * the read end and calls take_stop_signal, which makes the next signal a first one again.
 */
#include "platform/lifecycle/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>

namespace velnor::platform {
namespace {

std::atomic<bool> g_pending{false};
std::atomic<bool> g_end_at_once{false};
std::atomic<int> g_read_fd{-1};
std::atomic<int> g_write_fd{-1};

extern "C" void on_stop_signal(int sig) {
  // The exchange sets the flag and tells whether it was set before, so two signals close together
  // cannot both count as the first.
  if (g_end_at_once.load() || g_pending.exchange(true)) {
    // The signal is blocked while this handler runs; it ends the process once the handler returns.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    return;
  }
  // The interrupted code may be about to read errno, which write can change.
  const int saved = errno;
  const char byte = 1;
  if (const int fd = g_write_fd.load(); fd >= 0) (void)!::write(fd, &byte, 1);
  errno = saved;
}

}  // namespace

void install_stop_signals() {
  static std::once_flag once;
  std::call_once(once, [] {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
      // Stored before the handlers go in, so the first signal finds the pipe; without a pipe only
      // the flag is set.
      g_read_fd.store(fds[0]);
      g_write_fd.store(fds[1]);
    }
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
  });
}

int stop_signal_fd() noexcept { return g_read_fd.load(); }

bool stop_signal_pending() noexcept { return g_pending.load(); }

void take_stop_signal() noexcept {
  if (const int fd = g_read_fd.load(); fd >= 0) {
    char buf[64];
    while (::read(fd, buf, sizeof buf) > 0) {
    }
  }
  g_pending.store(false);
}

void end_at_once_on_stop_signal() noexcept { g_end_at_once.store(true); }

}  // namespace velnor::platform
