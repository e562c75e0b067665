/*
 * Appends events to a list under a mutex and signals a condition variable, on which wait_for
 * sleeps.
 */
#include "platform/events/fake_event_sink.h"

namespace velnor::platform {

PlatformResult<void> FakeEventSink::emit(std::string_view event, std::string payload) {
  {
    std::lock_guard lock(mutex_);
    if (fault_) return unexpected(*fault_);
    events_.push_back({std::string(event), std::move(payload)});
  }
  // Notified after the lock is released, so a woken waiter need not block on it.
  changed_.notify_all();
  return {};
}

std::vector<EmittedEvent> FakeEventSink::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<EmittedEvent> FakeEventSink::named(std::string_view name) const {
  std::lock_guard lock(mutex_);
  std::vector<EmittedEvent> out;
  for (const auto& e : events_)
    if (e.name == name) out.push_back(e);
  return out;
}

bool FakeEventSink::wait_for(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  // Counts events since construction, not since the call: with three recorded, waiting for two
  // returns at once.
  return changed_.wait_for(lock, limit, [&] { return events_.size() >= count; });
}

void FakeEventSink::fail_with(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  fault_ = std::move(error);
}

}  // namespace velnor::platform
