#pragma once
// The user's folders: the program's own data folders and the Downloads, Documents and home folders.
// Resolving one can fail with the facility's text ("unknown path" when the desktop names none).

#include <filesystem>

#include "platform/platform_result.h"

namespace velnor::platform {

class KnownFolders {
 public:
  virtual ~KnownFolders() = default;
  /// The per-user data folder of this program (settings files, profiles).
  virtual PlatformResult<std::filesystem::path> app_data() = 0;
  /// The data folder app_data() names when the environment names no other: the one whose profiles keep
  /// their keys under the plain accounts "db-key-<profile id>".
  virtual PlatformResult<std::filesystem::path> default_app_data() = 0;
  /// The per-user local (not roaming) data folder of this program.
  virtual PlatformResult<std::filesystem::path> app_local_data() = 0;
  virtual PlatformResult<std::filesystem::path> downloads() = 0;
  virtual PlatformResult<std::filesystem::path> documents() = 0;
  virtual PlatformResult<std::filesystem::path> home() = 0;
};

}  // namespace velnor::platform
