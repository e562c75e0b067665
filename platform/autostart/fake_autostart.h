#pragma once
// The autostart entry for tests: a flag, and failures on demand. Thread-safe.

#include <mutex>
#include <optional>
#include <string>

#include "platform/autostart/autostart.h"

namespace velnor::platform {

class FakeAutostart final : public Autostart {
 public:
  PlatformResult<bool> is_enabled() override;
  PlatformResult<void> enable() override;
  PlatformResult<void> disable() override;

  bool enabled() const;
  void set_enabled(bool enabled);
  /// Every later call fails with `error`.
  void fail_with(std::optional<std::string> error);

 private:
  mutable std::mutex mutex_;
  bool enabled_ = false;
  std::optional<std::string> fault_;
};

}  // namespace velnor::platform
