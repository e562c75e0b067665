#pragma once
// The test server's clock: the time it stamps on routed messages and backups, and by which it fires
// schedules. Tests stand a manual clock where they want it; the program reads the wall clock.

#include <atomic>
#include <chrono>
#include <cstdint>

#include "base/clock.h"

namespace velnor::test_server {

class ServerClock {
 public:
  virtual ~ServerClock() = default;
  /// Milliseconds since the Unix epoch.
  virtual std::int64_t now_ms() const = 0;
};

class SystemClock final : public ServerClock {
 public:
  std::int64_t now_ms() const override { return ms_since_epoch(std::chrono::system_clock::now()); }
};

/// Stands still until the test moves it. Safe from any thread.
class ManualClock final : public ServerClock {
 public:
  explicit ManualClock(std::int64_t start_ms = 1'700'000'000'000) : now_(start_ms) {}
  std::int64_t now_ms() const override { return now_.load(); }
  void set(std::int64_t ms) { now_.store(ms); }
  void advance(std::int64_t ms) { now_.fetch_add(ms); }

 private:
  std::atomic<std::int64_t> now_;
};

}  // namespace velnor::test_server
