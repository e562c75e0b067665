#pragma once
// Readings of the wall clock as milliseconds since the Unix epoch. Code that stamps records takes the
// reading as an argument, so a test can stand the clock anywhere, before 1970 included.

#include <chrono>
#include <cstdint>

namespace velnor {

using WallTime = std::chrono::system_clock::time_point;

/// Whole milliseconds from the Unix epoch to `t` (seconds × 1000 plus the sub-second part, truncated);
/// 0 for a moment before the epoch.
constexpr std::int64_t ms_since_epoch(WallTime t) noexcept {
  const auto since = t.time_since_epoch();
  if (since.count() < 0) return 0;
  return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
}

/// The wall clock now, as ms_since_epoch reads it. Signed, so that a time given by a caller compares with
/// it as a number: a negative time is in the past.
inline std::int64_t unix_now_ms() noexcept { return ms_since_epoch(std::chrono::system_clock::now()); }

}  // namespace velnor
