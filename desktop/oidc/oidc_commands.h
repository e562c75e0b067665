#pragma once
// The sign-in command, oidc_login. It reads the identity provider's base URL from the application state
// (a copy taken under its server lock at the start of each call) and runs the flow with the default
// limits, or with a registered SignInOptions (tests shorten the limits and bring their own ports and CA).

#include <span>

#include "shell/ipc/command_table.h"

namespace velnor::desktop {

std::span<const shell::CommandRow> oidc_command_rows();

}  // namespace velnor::desktop
