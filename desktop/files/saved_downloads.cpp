/*
 * Remembers saved paths in a locked map under a normalised key, so that differently separated
 * spellings of a path find the same entry. Recording and lookup must build the key alike.
 */
#include "desktop/files/saved_downloads.h"

namespace velnor::desktop {
namespace {

// "/" when the path starts at a root, then the components joined by "/".
std::string comparison_key(const std::filesystem::path& path) {
  // "/home//a\b/" becomes "/home/a/b"; "." and ".." stay ordinary components.
  const std::string& text = path.native();
  std::string key;
  if (!text.empty() && (text.front() == '/' || text.front() == '\\')) key += '/';
  std::string component;
  const auto flush = [&] {
    if (component.empty()) return;
    if (!key.empty() && key.back() != '/') key += '/';
    key += component;
    component.clear();
  };
  for (const char c : text) {
    if (c == '/' || c == '\\') {
      flush();
    } else {
      component += c;
    }
  }
  // The last component has no separator after it to flush it.
  flush();
  return key;
}

}  // namespace

void SavedDownloads::record_session_download(std::filesystem::path path) {
  // Built before the path is moved into the map.
  auto key = comparison_key(path);
  paths_.with([&](auto& paths) { paths.insert_or_assign(std::move(key), std::move(path)); });
}

std::optional<std::filesystem::path> SavedDownloads::session_download(const std::filesystem::path& path) const {
  const auto key = comparison_key(path);
  return paths_.with([&](const auto& paths) -> std::optional<std::filesystem::path> {
    const auto it = paths.find(key);
    if (it == paths.end()) return std::nullopt;
    // Copied out while the lock is held, so the caller keeps no reference into the map.
    return it->second;
  });
}

}  // namespace velnor::desktop
