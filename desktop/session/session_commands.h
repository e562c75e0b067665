#pragma once
// The sign-in session kept in the open profile's database: load_mgmt_session, save_mgmt_session,
// clear_mgmt_session and sign_out. They read and write the meta keys "mgmt_session" (the interface's
// opaque session text; empty means none, the row is never deleted) and "signed_out" ("1" marks the
// profile signed out) directly, not through the core. All run on the main thread. The session text never
// reaches a diagnostic line or an error text.

#include <span>
#include <string_view>

#include "shell/ipc/command_table.h"

namespace velnor::desktop {

inline constexpr std::string_view kMgmtSessionKey = "mgmt_session";
inline constexpr std::string_view kSignedOutKey = "signed_out";

std::span<const shell::CommandRow> session_command_rows();

}  // namespace velnor::desktop
