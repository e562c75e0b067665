#pragma once
// The location commands: the interface's location sharing. This desktop has no source of positions: the
// permission commands answer "unsupported", location_last_fix answers the process's slot (which nothing
// in this program fills), location_watch_start fails with kLocationWatchUnsupported and
// location_watch_stop does nothing.

#include <optional>
#include <span>
#include <string_view>

#include "base/locked.h"
#include "desktop/views/shell_views.h"
#include "shell/ipc/command_table.h"

namespace velnor::desktop {

inline constexpr std::string_view kLocationUnsupported = "unsupported";
inline constexpr std::string_view kLocationWatchUnsupported = "location sharing needs the Velnor app on Android or iOS";

/// The process's one slot for the last known position, or none. It starts empty; location_last_fix
/// copies it and leaves it as it is.
Locked<std::optional<LocationFix>>& last_location_fix();

std::span<const shell::CommandRow> location_command_rows();

}  // namespace velnor::desktop
