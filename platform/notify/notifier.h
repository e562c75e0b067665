#pragma once
// Desktop notifications: a heading, a text, silent or with the desktop's default sound, and a handler for
// the user's click on it. A shown notification stays with the desktop's notification service.

#include <functional>
#include <string>

#include "platform/platform_result.h"

namespace velnor::platform {

struct Notification {
  std::string title;
  std::string body;
  bool sound = false;                 // the default notification sound; silent otherwise
  std::function<void()> on_activate;  // may run on any thread
};

class Notifier {
 public:
  virtual ~Notifier() = default;
  virtual PlatformResult<void> show(Notification notification) = 0;
};

}  // namespace velnor::platform
