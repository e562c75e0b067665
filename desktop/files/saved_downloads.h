#pragma once
// The files save_download wrote during this run, the only ones open_download and reveal_download may
// touch. Empty at every start; paths compare as file-system paths, component by component. Thread-safe.

#include <filesystem>
#include <set>

#include "base/locked.h"

namespace velnor::desktop {

class SavedDownloads {
 public:
  void record_session_download(std::filesystem::path path) {
    paths_.with([&](std::set<std::filesystem::path>& s) { s.insert(std::move(path)); });
  }
  bool contains(const std::filesystem::path& path) const {
    return paths_.with([&](const std::set<std::filesystem::path>& s) { return s.contains(path); });
  }

 private:
  Locked<std::set<std::filesystem::path>> paths_;
};

}  // namespace velnor::desktop
