#pragma once
// Known folders from the XDG base and user directories: the program's data in <data home>/<identifier>
// (roaming and local are one folder on this desktop), by default <home>/.local/share/<identifier>,
// Downloads and Documents from user-dirs.dirs, and the home folder. A folder the environment does not
// name fails with "unknown path".

#include <string>

#include "platform/folders/known_folders.h"

namespace velnor::platform {

class XdgKnownFolders final : public KnownFolders {
 public:
  explicit XdgKnownFolders(std::string identifier) : identifier_(std::move(identifier)) {}

  PlatformResult<std::filesystem::path> app_data() override;
  PlatformResult<std::filesystem::path> default_app_data() override;
  PlatformResult<std::filesystem::path> app_local_data() override { return app_data(); }
  PlatformResult<std::filesystem::path> downloads() override;
  PlatformResult<std::filesystem::path> documents() override;
  PlatformResult<std::filesystem::path> home() override;

 private:
  const std::string identifier_;
};

}  // namespace velnor::platform
