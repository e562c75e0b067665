/*
 * Holds one optional path per Folder value, used as the array index.
 */
#include "platform/folders/fake_known_folders.h"

namespace velnor::platform {

// The order must match the Folder enum; "data" appears twice, for AppData and DefaultAppData, as
// separate slots that set() changes independently.
FakeKnownFolders::FakeKnownFolders(const std::filesystem::path& root)
    : folders_{root / "data", root / "local", root / "Downloads", root / "Documents", root / "home", root / "data"} {}

void FakeKnownFolders::set(Folder folder, std::optional<std::filesystem::path> path) {
  std::lock_guard lock(mutex_);
  folders_[static_cast<std::size_t>(folder)] = std::move(path);
}

PlatformResult<std::filesystem::path> FakeKnownFolders::get(Folder folder) const {
  std::lock_guard lock(mutex_);
  const auto& path = folders_[static_cast<std::size_t>(folder)];
  // An empty slot is the unresolvable state.
  if (!path) return unexpected(std::string(kUnknownPathText));
  return *path;
}

}  // namespace velnor::platform
