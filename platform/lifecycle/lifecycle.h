#pragma once
// The application's life: the window event loop on the main thread, work posted onto it, and the two ways
// out, exit and restart.

#include <functional>

namespace velnor::platform {

class Lifecycle {
 public:
  virtual ~Lifecycle() = default;
  /// Runs the event loop on the calling (main) thread; `on_ready` runs once when the loop is ready. Returns
  /// the exit code when the loop ends.
  virtual int run(std::function<void()> on_ready) = 0;
  /// Runs `work` on the event loop's thread. Safe from any thread.
  virtual void post(std::function<void()> work) = 0;
  /// Asks the loop to end with `code`; false when the loop refuses (it is not running).
  virtual bool request_exit(int code) = 0;
  /// Ends the process at once with `code`, after the facility's clean-up.
  virtual void exit_now(int code) = 0;
  /// Ends this process and starts the program again with the same arguments; does not return, except in
  /// the test fake.
  virtual void restart() = 0;
};

}  // namespace velnor::platform
