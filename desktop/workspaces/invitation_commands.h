#pragma once
// The ways into a workspace: invite tokens (minting, previewing, redeeming, listing, revoking), invitations
// addressed to one user (sending, answering, listing, revoking) and join requests (filing, listing,
// deciding). Each is one core command on the road of desktop/road/core_road.h; the server decides.
//
// An invite token is a credential: whoever holds it may join. It goes to the core and comes back in an
// answer, and nothing here writes it anywhere else (the road writes no argument or answer to a
// diagnostic line).

#include <span>

#include "shell/ipc/command_table.h"

namespace velnor::desktop {

std::span<const shell::CommandRow> invitation_command_rows();

}  // namespace velnor::desktop
