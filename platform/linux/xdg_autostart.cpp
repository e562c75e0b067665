/*
 * Switches autostart by the presence of one desktop entry file in the user's configuration folder.
 * No state is cached: enable writes the file, disable removes it and is_enabled looks for it, so a
 * change made by another program is seen at the next call.
 */
#include "platform/linux/xdg_autostart.h"

#include <system_error>
#include <vector>

#include "platform/linux/desktop_entry.h"
#include "platform/linux/xdg_dirs.h"

namespace velnor::platform {

XdgAutostart::XdgAutostart(std::string identifier, std::string product_name, std::filesystem::path program)
    : identifier_(std::move(identifier)), product_name_(std::move(product_name)), program_(std::move(program)) {}

PlatformResult<std::filesystem::path> XdgAutostart::entry() const {
  const auto config = xdg::config_home();
  if (!config) return unexpected(std::string("unknown path"));
  return *config / "autostart" / (identifier_ + ".desktop");
}

PlatformResult<bool> XdgAutostart::is_enabled() {
  auto path = entry();
  if (!path) return unexpected(path.error());
  std::error_code ec;
  const bool exists = std::filesystem::is_regular_file(*path, ec);
  // A missing file means "not enabled" and is no failure.
  if (ec && ec != std::errc::no_such_file_or_directory) return unexpected(ec.message());
  return exists;
}

PlatformResult<void> XdgAutostart::enable() {
  auto path = entry();
  if (!path) return unexpected(path.error());
  // For the program /usr/bin/app the line becomes Exec="/usr/bin/app" "--autostart".
  const std::vector<std::string> exec = {program_.string(), "--autostart"};
  const std::string content = "[Desktop Entry]\nType=Application\nName=" + product_name_ +
                              "\nExec=" + desktop_exec(exec) + "\nX-GNOME-Autostart-enabled=true\n";
  // Creates the autostart folder if needed and replaces an existing entry, so enabling again
  // updates the program path.
  return write_whole_file(*path, content);
}

PlatformResult<void> XdgAutostart::disable() {
  auto path = entry();
  if (!path) return unexpected(path.error());
  std::error_code ec;
  // Removing a file that is not there sets no error, so disabling twice succeeds.
  std::filesystem::remove(*path, ec);
  if (ec) return unexpected(ec.message());
  return {};
}

}  // namespace velnor::platform
