/*
 * Stores notifications in a list under a mutex, so that a test can read them back and trigger
 * their handlers by position.
 */
#include "platform/notify/fake_notifier.h"

namespace velnor::platform {

PlatformResult<void> FakeNotifier::show(Notification notification) {
  std::lock_guard lock(mutex_);
  // Checked before storing, so a failed show takes up no index for activate.
  if (fault_) return unexpected(*fault_);
  shown_.push_back(std::move(notification));
  return {};
}

std::vector<FakeNotifier::Shown> FakeNotifier::shown() const {
  std::lock_guard lock(mutex_);
  std::vector<Shown> out;
  for (const auto& n : shown_) out.push_back({n.title, n.body, n.sound});
  return out;
}

bool FakeNotifier::activate(std::size_t index) {
  std::function<void()> handler;
  {
    std::lock_guard lock(mutex_);
    if (index >= shown_.size()) return false;
    handler = shown_[index].on_activate;
  }
  // Runs outside the lock because a handler may call show, which locks the same mutex.
  if (handler) handler();
  return true;
}

void FakeNotifier::fail_with(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  fault_ = std::move(error);
}

}  // namespace velnor::platform
