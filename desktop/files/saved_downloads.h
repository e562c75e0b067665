#pragma once
// The files save_download wrote during this run, the only ones open_download and reveal_download may
// touch. Empty at every start, never persisted, only growing. Paths compare as file-system paths,
// component by component, with "/" and "\" both counting as separators and repeated separators as one;
// no canonicalisation, letter case counts. Thread-safe: the lock is held only while the set is read or
// extended.

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "base/locked.h"

namespace velnor::desktop {

class SavedDownloads {
 public:
  void record_session_download(std::filesystem::path path);
  bool contains(const std::filesystem::path& path) const { return session_download(path).has_value(); }
  /// The saved path that `path` names, as it was saved: the one to hand to the opener.
  std::optional<std::filesystem::path> session_download(const std::filesystem::path& path) const;

 private:
  Locked<std::map<std::string, std::filesystem::path>> paths_;  // by comparison key
};

}  // namespace velnor::desktop
