#pragma once
// The stop signal of one MCP listener, shared between the server's record of the listener and its accept
// loop. Once given it stays given: a loop that is waiting wakes, and a loop that is busy ends before its
// next wait. Safe from any thread; a coroutine waits with actor::wait_ready (native/actor/await_ready.h).

#include <atomic>
#include <functional>
#include <utility>

#include "core/transport.h"

namespace velnor::desktop {

class McpShutdown {
 public:
  void signal() {
    given_.store(true, std::memory_order_release);
    wake_.notify();
  }
  bool given() const noexcept { return given_.load(std::memory_order_acquire); }

  // The waiting interface of actor::wait_ready. The flag is set before the wake-up, so a wake-up taken
  // by a wait that lost its race is never needed: the loop reads the flag before each wait.
  void on_ready(std::function<void()> wake) const { wake_.on_ready(std::move(wake)); }
  void cancel_wait() const { wake_.cancel_wait(); }

 private:
  std::atomic<bool> given_{false};
  InboundNotify wake_;
};

}  // namespace velnor::desktop
