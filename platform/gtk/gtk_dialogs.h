#pragma once
// File dialogs on GTK: a file chooser of local files, its filters matching extensions in any letter case.
// pick_file is for threads other than the main one (which it would block); there it answers none.

#include <string>
#include <string_view>

#include "platform/dialogs/dialogs.h"

namespace velnor::platform::gtk {

class GtkDialogs final : public Dialogs {
 public:
  std::optional<std::filesystem::path> pick_file(const OpenFileDialog& dialog) override;
};

/// The glob pattern matching names that end in "." and `extension`, every letter in either case
/// ("png" gives "*.[pP][nN][gG]"); glob's special characters in the extension are matched literally.
std::string extension_pattern(std::string_view extension);

}  // namespace velnor::platform::gtk
