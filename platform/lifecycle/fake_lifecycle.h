#pragma once
// The application's life for tests. run() calls on_ready, then runs posted work on the calling thread until
// an exit is requested; while no loop runs, posted work waits for drain(). Exits and restarts are only
// recorded: restart() returns. Thread-safe.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

#include "platform/lifecycle/lifecycle.h"

namespace velnor::platform {

class FakeLifecycle final : public Lifecycle {
 public:
  int run(std::function<void()> on_ready) override;
  void post(std::function<void()> work) override;
  bool request_exit(int code) override;
  void exit_now(int code) override;
  void restart() override;

  /// Runs the posted work on the calling thread until none is left; returns how many ran.
  std::size_t drain();
  /// Waits until work has been posted, or `limit` has passed; true when work waits.
  bool wait_for_work(std::chrono::milliseconds limit = std::chrono::seconds(60));
  /// Whether request_exit answers true (it does at first).
  void accept_exits(bool accept);

  std::optional<int> exit_requested() const;  // the code of the first accepted request
  std::optional<int> exited_now() const;      // the code of exit_now
  int restarts() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> work_;
  bool accept_ = true;
  std::optional<int> exit_code_;
  std::optional<int> exit_now_code_;
  int restarts_ = 0;
};

}  // namespace velnor::platform
