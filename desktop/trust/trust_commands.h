#pragma once
// The user's trust state of other users, their devices and this account's own devices: verifying a user
// or one device by its fingerprint, distrusting users and devices, the send gate of a conversation and the
// acknowledgement that opens it, the trust document's export, import and synchronisation to the own
// devices, and removing an own device. Each command is one core command on the road of
// desktop/road/core_road.h: the core decides, the commands pass their values through unchanged.

#include <span>

#include "shell/ipc/command_table.h"

namespace velnor::desktop {

std::span<const shell::CommandRow> trust_command_rows();

}  // namespace velnor::desktop
