#include "desktop/location/location_commands.h"

#include <string>

namespace velnor::desktop {

Locked<std::optional<LocationFix>>& last_location_fix() {
  static Locked<std::optional<LocationFix>> slot;
  return slot;
}

namespace {

using shell::CommandContext;

Result<std::string, std::string> location_status(CommandContext&) { return std::string(kLocationUnsupported); }

Result<std::string, std::string> location_request_permission(CommandContext&) {
  return std::string(kLocationUnsupported);
}

Result<std::optional<LocationFix>, std::string> location_last_fix(CommandContext&) { return last_location_fix().get(); }

Result<void, std::string> location_watch_start(CommandContext&) {
  return unexpected(std::string(kLocationWatchUnsupported));
}

Result<void, std::string> location_watch_stop(CommandContext&) { return {}; }

// Fixed answers that touch nothing which could wait: answered at once, on the main thread. None reads the
// payload.
constexpr shell::CommandRow kLocationRows[] = {
    shell::main_command<&location_status>("location_status"),
    shell::main_command<&location_request_permission>("location_request_permission"),
    shell::main_command<&location_last_fix>("location_last_fix"),
    shell::main_command<&location_watch_start>("location_watch_start"),
    shell::main_command<&location_watch_stop>("location_watch_stop"),
};

}  // namespace

std::span<const shell::CommandRow> location_command_rows() { return kLocationRows; }

}  // namespace velnor::desktop
