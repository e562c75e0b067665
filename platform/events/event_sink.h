#pragma once
// Events to the web interface: one named event with a JSON payload, delivered to every webview. Safe from
// any thread.

#include <string>
#include <string_view>

#include "platform/platform_result.h"

namespace velnor::platform {

class EventSink {
 public:
  virtual ~EventSink() = default;
  /// `payload` is the JSON text of the event's value.
  virtual PlatformResult<void> emit(std::string_view event, std::string payload) = 0;
};

}  // namespace velnor::platform
