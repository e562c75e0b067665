#pragma once
// Update installation for tests: every package handed over is recorded; a test can make it fail.
// Thread-safe.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/installer/update_installer.h"

namespace velnor::platform {

class FakeUpdateInstaller final : public UpdateInstaller {
 public:
  PlatformResult<void> install(std::span<const std::uint8_t> package) override;

  /// The packages installed so far, in order.
  std::vector<std::vector<std::uint8_t>> installed() const;
  /// Every later install fails with `error` (and records nothing); none: they succeed again.
  void fail_with(std::optional<std::string> error);

 private:
  mutable std::mutex mutex_;
  std::vector<std::vector<std::uint8_t>> installed_;
  std::optional<std::string> fault_;
};

}  // namespace velnor::platform
