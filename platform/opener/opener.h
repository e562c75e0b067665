#pragma once
// Hands URLs and files to the desktop's default programs, never through a shell: a URL opens in the
// default browser (or mail program), a file in the program for its type, and a file can be shown selected
// in the file manager.

#include <filesystem>
#include <string_view>

#include "platform/platform_result.h"

namespace velnor::platform {

class Opener {
 public:
  virtual ~Opener() = default;
  virtual PlatformResult<void> open_url(std::string_view url) = 0;
  virtual PlatformResult<void> open_path(const std::filesystem::path& path) = 0;
  virtual PlatformResult<void> reveal_path(const std::filesystem::path& path) = 0;
};

}  // namespace velnor::platform
