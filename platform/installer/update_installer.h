#pragma once
// Installing an application update: the package has been downloaded whole and its signature verified
// before it is handed here; what installing means is the platform's (on Linux: the program's own file
// replaced). Safe from any thread.

#include <cstdint>
#include <span>

#include "platform/platform_result.h"

namespace velnor::platform {

class UpdateInstaller {
 public:
  virtual ~UpdateInstaller() = default;
  /// Installs the verified `package`; the running program goes on until it restarts. The error is the
  /// platform's text, and nothing is installed then.
  virtual PlatformResult<void> install(std::span<const std::uint8_t> package) = 0;
};

}  // namespace velnor::platform
