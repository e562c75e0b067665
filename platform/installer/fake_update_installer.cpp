#include "platform/installer/fake_update_installer.h"

namespace velnor::platform {

PlatformResult<void> FakeUpdateInstaller::install(std::span<const std::uint8_t> package) {
  std::lock_guard lock(mutex_);
  if (fault_) return unexpected(*fault_);
  installed_.emplace_back(package.begin(), package.end());
  return {};
}

std::vector<std::vector<std::uint8_t>> FakeUpdateInstaller::installed() const {
  std::lock_guard lock(mutex_);
  return installed_;
}

void FakeUpdateInstaller::fail_with(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  fault_ = std::move(error);
}

}  // namespace velnor::platform
