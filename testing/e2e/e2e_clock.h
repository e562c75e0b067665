#pragma once
// One time for a scenario's server and clients: the wall clock moved on by as much as the test has
// advanced it. What waits for a time (a scheduled message, a disappearing one) comes due without a sleep,
// and time still runs between the test's steps, as it does for real clients.

#include <atomic>
#include <chrono>
#include <cstdint>

#include "base/clock.h"
#include "testing/server/server_clock.h"

namespace velnor::e2e {

/// Safe from any thread.
class ScenarioClock final : public test_server::ServerClock {
 public:
  std::int64_t now_ms() const override { return ms_since_epoch(std::chrono::system_clock::now()) + ahead_ms_.load(); }
  /// Moves the time on by `by` for the server and every client at once.
  void advance(std::chrono::milliseconds by) { ahead_ms_.fetch_add(by.count()); }

 private:
  std::atomic<std::int64_t> ahead_ms_{0};
};

}  // namespace velnor::e2e
