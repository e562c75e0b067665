#pragma once
// Recording event sink for tests: keeps every emitted event in order and lets a test wait for events that
// arrive from other threads. Thread-safe.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/events/event_sink.h"

namespace velnor::platform {

struct EmittedEvent {
  std::string name;
  std::string payload;  // JSON text
  friend bool operator==(const EmittedEvent&, const EmittedEvent&) = default;
};

class FakeEventSink final : public EventSink {
 public:
  PlatformResult<void> emit(std::string_view event, std::string payload) override;

  std::vector<EmittedEvent> events() const;
  /// The events named `name`, in order.
  std::vector<EmittedEvent> named(std::string_view name) const;
  /// Waits until at least `count` events have been emitted, or `limit` has passed; true when they have.
  bool wait_for(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(60)) const;
  /// Every later emit fails with `error` (and is not recorded).
  void fail_with(std::optional<std::string> error);

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<EmittedEvent> events_;
  std::optional<std::string> fault_;
};

}  // namespace velnor::platform
