/*
 * Funnels the three open calls into record, which logs the action and its target under a mutex and
 * then answers with success or the configured fault.
 */
#include "platform/opener/fake_opener.h"

namespace velnor::platform {

PlatformResult<void> FakeOpener::record(const char* action, std::string target) {
  std::lock_guard lock(mutex_);
  requests_.push_back({action, std::move(target)});
  // Comes after the push, so a failing request can still be found in requests().
  if (fault_) return unexpected(*fault_);
  return {};
}

PlatformResult<void> FakeOpener::open_url(std::string_view url) { return record("open_url", std::string(url)); }

PlatformResult<void> FakeOpener::open_path(const std::filesystem::path& path) {
  return record("open_path", path.string());
}

PlatformResult<void> FakeOpener::reveal_path(const std::filesystem::path& path) {
  return record("reveal_path", path.string());
}

std::vector<FakeOpener::Request> FakeOpener::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void FakeOpener::fail_with(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  // An empty optional makes later requests succeed again.
  fault_ = std::move(error);
}

}  // namespace velnor::platform
