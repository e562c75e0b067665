/*
 * Gives the location commands their fixed answers from coroutines that finish without awaiting
 * anything. The status and the permission request return the same constant, so asking for
 * permission never changes what the status says. Only location_last_fix looks at state, the slot
 * behind last_location_fix.
 */
#include "desktop/location/location_commands.h"

#include <string>

namespace velnor::desktop {

Locked<std::optional<LocationFix>>& last_location_fix() {
  static Locked<std::optional<LocationFix>> slot;
  return slot;
}

namespace {

using shell::CommandContext;

boost::asio::awaitable<Result<std::string, std::string>> location_status(CommandContext&) {
  co_return std::string(kLocationUnsupported);
}

boost::asio::awaitable<Result<std::string, std::string>> location_request_permission(CommandContext&) {
  co_return std::string(kLocationUnsupported);
}

boost::asio::awaitable<Result<std::optional<LocationFix>, std::string>> location_last_fix(CommandContext&) {
  // An empty slot is a successful answer of none, not an error.
  co_return last_location_fix().get();
}

boost::asio::awaitable<Result<void, std::string>> location_watch_start(CommandContext&) {
  co_return unexpected(std::string(kLocationWatchUnsupported));
}

// Succeeds although location_watch_start fails, so a caller can stop without knowing whether a
// watch ever began.
boost::asio::awaitable<Result<void, std::string>> location_watch_stop(CommandContext&) {
  co_return Result<void, std::string>{};
}

// Fixed answers, each on a task of its own like every command that the interface awaits. None reads the
// payload.
constexpr shell::CommandRow kLocationRows[] = {
    shell::task_command<&location_status>("location_status"),
    shell::task_command<&location_request_permission>("location_request_permission"),
    shell::task_command<&location_last_fix>("location_last_fix"),
    shell::task_command<&location_watch_start>("location_watch_start"),
    shell::task_command<&location_watch_stop>("location_watch_stop"),
};

}  // namespace

std::span<const shell::CommandRow> location_command_rows() { return kLocationRows; }

}  // namespace velnor::desktop
