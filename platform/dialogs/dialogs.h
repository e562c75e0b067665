#pragma once
// File dialogs. The blocking form waits until the user closes the dialog; it may be called from any thread
// but the event loop's own.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velnor::platform {

struct FileFilter {
  std::string name;                     // "Velnor backup"
  std::vector<std::string> extensions;  // without the dot: "velnorbackup"
};

struct OpenFileDialog {
  std::string title;                      // empty: the desktop's own
  std::optional<std::filesystem::path> start_folder;
  std::vector<FileFilter> filters;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  /// The chosen local file, or none when the user cancelled.
  virtual std::optional<std::filesystem::path> pick_file(const OpenFileDialog& dialog) = 0;
};

}  // namespace velnor::platform
