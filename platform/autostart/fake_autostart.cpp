/*
 * Stands in for the sign-in entry with one mutex-guarded flag; the interface's calls check the
 * injected fault first, so a failed enable or disable leaves the flag as it was.
 */
#include "platform/autostart/fake_autostart.h"

namespace velnor::platform {

PlatformResult<bool> FakeAutostart::is_enabled() {
  std::lock_guard lock(mutex_);
  if (fault_) return unexpected(*fault_);
  return enabled_;
}

PlatformResult<void> FakeAutostart::enable() {
  std::lock_guard lock(mutex_);
  if (fault_) return unexpected(*fault_);
  enabled_ = true;
  return {};
}

PlatformResult<void> FakeAutostart::disable() {
  std::lock_guard lock(mutex_);
  if (fault_) return unexpected(*fault_);
  enabled_ = false;
  return {};
}

// Reads the flag past any fault, so a test can inspect it while is_enabled() fails.
bool FakeAutostart::enabled() const {
  std::lock_guard lock(mutex_);
  return enabled_;
}

void FakeAutostart::set_enabled(bool enabled) {
  std::lock_guard lock(mutex_);
  enabled_ = enabled;
}

// An empty optional ends the failures.
void FakeAutostart::fail_with(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  fault_ = std::move(error);
}

}  // namespace velnor::platform
