/*
 * Plays deep links in memory: registered schemes decide which second-launch arguments count as
 * links, and those go through deliver() to the one listener. State is guarded by a mutex that is
 * never held while the listener runs.
 */
#include "platform/deep_link/fake_deep_links.h"

namespace velnor::platform {

PlatformResult<std::optional<std::vector<std::string>>> FakeDeepLinks::current() {
  std::lock_guard lock(mutex_);
  return current_;
}

PlatformResult<void> FakeDeepLinks::register_scheme(std::string_view scheme) {
  std::lock_guard lock(mutex_);
  // A failed registration is not recorded, so links of that scheme are not matched later.
  if (register_fault_) return unexpected(*register_fault_);
  registered_.emplace_back(scheme);
  return {};
}

void FakeDeepLinks::on_new_urls(std::function<void(std::vector<std::string>)> listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

void FakeDeepLinks::handle_second_launch(std::span<const std::string> args) {
  // The link is taken out of the locked block because deliver() locks the same non-recursive
  // mutex.
  std::optional<std::string> link;
  {
    std::lock_guard lock(mutex_);
    link = link_in_args(args, registered_);
  }
  if (link) deliver({std::move(*link)});
}

void FakeDeepLinks::set_current(PlatformResult<std::optional<std::vector<std::string>>> links) {
  std::lock_guard lock(mutex_);
  current_ = std::move(links);
}

void FakeDeepLinks::fail_register_with(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  register_fault_ = std::move(error);
}

std::vector<std::string> FakeDeepLinks::registered() const {
  std::lock_guard lock(mutex_);
  return registered_;
}

bool FakeDeepLinks::listening() const {
  std::lock_guard lock(mutex_);
  return static_cast<bool>(listener_);
}

void FakeDeepLinks::deliver(std::vector<std::string> urls) {
  std::function<void(std::vector<std::string>)> listener;
  {
    std::lock_guard lock(mutex_);
    // Calling a copy outside the lock lets the listener call this object again, even to replace
    // itself.
    listener = listener_;
  }
  if (listener) listener(std::move(urls));
}

}  // namespace velnor::platform
