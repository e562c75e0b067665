#pragma once
// The organisation administration commands: its admins (listing, granting, revoking), the devices of every
// user and an admin's action on one, purging a user's revoked devices, one user seen in detail, and the
// organisation's settings with its GIF service key. Each is one core command on the road of
// desktop/road/core_road.h; no command checks who may do it: the server decides.

#include <span>

#include "shell/ipc/command_table.h"

namespace velnor::desktop {

std::span<const shell::CommandRow> org_command_rows();

}  // namespace velnor::desktop
