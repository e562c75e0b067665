#pragma once
// The XDG base and user directories of the current user, read from the environment and from
// user-dirs.dirs as the XDG specifications say: a variable counts only when it holds an absolute path.

#include <filesystem>
#include <optional>
#include <string_view>

namespace velnor::platform::xdg {

std::optional<std::filesystem::path> home();
/// $XDG_DATA_HOME, else ~/.local/share.
std::optional<std::filesystem::path> data_home();
/// $XDG_CONFIG_HOME, else ~/.config.
std::optional<std::filesystem::path> config_home();
/// A user directory of user-dirs.dirs ("DOWNLOAD", "DOCUMENTS"); none when the file does not name it, or
/// names the home folder itself (the desktop's way of saying there is none).
std::optional<std::filesystem::path> user_dir(std::string_view name);

}  // namespace velnor::platform::xdg
