/*
 * Finds a point by linear search of kCrashPointNames, whose index is the enumerator's value.
 */
#include "base/crash_point.h"

namespace velnor {

std::optional<CrashPoint> crash_point_named(std::string_view name) {
  for (std::size_t i = 0; i < kCrashPointNames.size(); ++i) {
    if (kCrashPointNames[i] == name) return static_cast<CrashPoint>(i);
  }
  return std::nullopt;
}

}  // namespace velnor
