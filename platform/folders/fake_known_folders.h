#pragma once
// Known folders for tests, all below one root folder (which nothing here creates): data/, local/,
// Downloads/, Documents/ and home/; the default data folder is data/ too, until either is set apart. Any
// of them can be made unresolvable. Thread-safe.

#include <mutex>
#include <optional>

#include "platform/folders/known_folders.h"

namespace velnor::platform {

/// The text of a folder that cannot be resolved.
inline constexpr std::string_view kUnknownPathText = "unknown path";

class FakeKnownFolders final : public KnownFolders {
 public:
  enum class Folder : std::uint8_t { AppData, AppLocalData, Downloads, Documents, Home, DefaultAppData };

  explicit FakeKnownFolders(const std::filesystem::path& root);

  PlatformResult<std::filesystem::path> app_data() override { return get(Folder::AppData); }
  PlatformResult<std::filesystem::path> default_app_data() override { return get(Folder::DefaultAppData); }
  PlatformResult<std::filesystem::path> app_local_data() override { return get(Folder::AppLocalData); }
  PlatformResult<std::filesystem::path> downloads() override { return get(Folder::Downloads); }
  PlatformResult<std::filesystem::path> documents() override { return get(Folder::Documents); }
  PlatformResult<std::filesystem::path> home() override { return get(Folder::Home); }

  /// Sets a folder, or makes it unresolvable with none.
  void set(Folder folder, std::optional<std::filesystem::path> path);

 private:
  PlatformResult<std::filesystem::path> get(Folder folder) const;
  mutable std::mutex mutex_;
  std::optional<std::filesystem::path> folders_[6];
};

}  // namespace velnor::platform
