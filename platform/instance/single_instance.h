#pragma once
// Single instance: the first launch of the program for this user becomes the primary instance; a later
// launch hands its argument list and working directory to the primary and ends. The forwarded arguments
// are data: the primary handles them only by the deep-link rules.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform_result.h"

namespace velnor::platform {

struct SecondLaunch {
  std::vector<std::string> args;  // the second launch's whole argument list, program path first
  std::filesystem::path cwd;
};

class SingleInstance {
 public:
  enum class Role : std::uint8_t {
    Primary,    // this process runs; `on_second_launch` will be called for later launches
    Forwarded,  // another instance runs and has received this launch; this process should end
  };
  virtual ~SingleInstance() = default;
  /// `on_second_launch` runs on the event loop's (main) thread.
  virtual PlatformResult<Role> acquire(std::vector<std::string> args,
                                       std::function<void(SecondLaunch)> on_second_launch) = 0;
};

}  // namespace velnor::platform
