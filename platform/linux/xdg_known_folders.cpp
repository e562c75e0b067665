/*
 * Turns the optional paths of the xdg functions into results, with "unknown path" as the error for
 * a missing one. The program's own folders are joined with identifier_; the paths are only
 * computed here, not created.
 */
#include "platform/linux/xdg_known_folders.h"

#include "platform/linux/xdg_dirs.h"

namespace velnor::platform {
namespace {

PlatformResult<std::filesystem::path> known(std::optional<std::filesystem::path> path) {
  if (!path) return unexpected(std::string("unknown path"));
  return std::move(*path);
}

}  // namespace

PlatformResult<std::filesystem::path> XdgKnownFolders::app_data() {
  auto base = xdg::data_home();
  if (!base) return unexpected(std::string("unknown path"));
  return *base / identifier_;
}

PlatformResult<std::filesystem::path> XdgKnownFolders::default_app_data() {
  // Starts from home rather than data_home, so XDG_DATA_HOME moves app_data but not this default.
  auto h = xdg::home();
  if (!h) return unexpected(std::string("unknown path"));
  return *h / ".local" / "share" / identifier_;
}

PlatformResult<std::filesystem::path> XdgKnownFolders::downloads() { return known(xdg::user_dir("DOWNLOAD")); }
PlatformResult<std::filesystem::path> XdgKnownFolders::documents() { return known(xdg::user_dir("DOCUMENTS")); }
PlatformResult<std::filesystem::path> XdgKnownFolders::home() { return known(xdg::home()); }

}  // namespace velnor::platform
