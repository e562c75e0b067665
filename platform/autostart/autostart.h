#pragma once
// The entry that starts the program when the user signs in to the desktop. The arguments the entry passes
// are fixed when the facility is made ("--autostart").

#include "platform/platform_result.h"

namespace velnor::platform {

class Autostart {
 public:
  virtual ~Autostart() = default;
  virtual PlatformResult<bool> is_enabled() = 0;
  virtual PlatformResult<void> enable() = 0;
  virtual PlatformResult<void> disable() = 0;
};

}  // namespace velnor::platform
