#pragma once
// The event loop of a program without a window layer: run() calls on_ready, then runs posted work on the
// calling (main) thread until an exit is asked for, through request_exit or a stop signal (SIGINT,
// SIGTERM: exit code 0; see stop_signals.h). A stop signal that came before run() ends it at once, without
// on_ready. restart() starts this program's file again in place of the
// process, with the same arguments. Thread-safe.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/lifecycle/lifecycle.h"

namespace velnor::platform {

class HeadlessLifecycle final : public Lifecycle {
 public:
  /// `args`: this process's argument list, program path first, for restart().
  explicit HeadlessLifecycle(std::vector<std::string> args) : args_(std::move(args)) {}

  int run(std::function<void()> on_ready) override;
  void post(std::function<void()> work) override;
  bool request_exit(int code) override;
  void exit_now(int code) override;
  void restart() override;

 private:
  const std::vector<std::string> args_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> work_;
  bool running_ = false;
  std::optional<int> exit_code_;
};

}  // namespace velnor::platform
