#pragma once
// startup.json: whether the application starts in the tray or with its window, as {"mode": "tray"} or
// {"mode": "window"}.

#include <filesystem>
#include <string>

#include "base/result.h"
#include "desktop/settings/settings_records.h"

namespace velnor::desktop {

/// The mode of startup.json; tray when the file is missing, is not a JSON object, has no "mode" member or
/// holds anything but "tray" or "window" there. Other members are ignored. Never fails.
StartupMode load_startup_mode(const std::filesystem::path& dir);

/// Writes {"mode": "window"} when `window` is set, else {"mode": "tray"}, pretty-printed.
Result<void, std::string> save_startup_mode(const std::filesystem::path& dir, bool window);

}  // namespace velnor::desktop
