#pragma once
// The user-settings commands: notification levels, mutes, do-not-disturb and quiet hours, the rest of the
// settings document (sounds, home streams, workspace order, plugin switches, import, export and its
// publication to the user's other devices), the notification decision for one message, and message backup.
// Each is one core command on the road of desktop/road/core_road.h; the core keeps the document and
// answers it whole after every change, and the commands pass it on as a JSON string.

#include <cstdint>
#include <optional>
#include <span>

#include "shell/ipc/command_table.h"

namespace velnor::desktop {

std::span<const shell::CommandRow> user_settings_command_rows();

/// The time of a mute or a do-not-disturb as the interface gives it (`untilMs`, any JSON number): a
/// negative one clears it (none); any other is truncated toward zero, saturating at the largest signed
/// 64-bit value.
std::optional<std::int64_t> until_time(double until_ms);

}  // namespace velnor::desktop
