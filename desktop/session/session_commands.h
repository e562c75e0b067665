#pragma once
// The sign-in session kept in the open profile's database: load_mgmt_session, save_mgmt_session,
// clear_mgmt_session and sign_out. They read and write the meta keys "mgmt_session" (the interface's
// opaque session text; empty means none, the row is never deleted) and "signed_out" ("1" marks the
// profile signed out) directly, not through the core. All run on the main thread. The session text never
// reaches a diagnostic line or an error text.

#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/ipc/command_table.h"

namespace velnor::desktop {

inline constexpr std::string_view kMgmtSessionKey = "mgmt_session";
inline constexpr std::string_view kSignedOutKey = "signed_out";

class AppState;

std::span<const shell::CommandRow> session_command_rows();

/// Writes `value` under the meta key `key` of the open profile's database, on the calling thread: the
/// profile's open error (core_handle) or the store error's display text when it cannot.
Result<void, std::string> put_profile_meta(AppState& state, std::string_view key, std::string_view value);

/// Whether the open profile is signed out: its "signed_out" key holds exactly "1" (an absent key, the
/// empty text and every other value are not). The profile's open error or the store's text when unread.
Result<bool, std::string> profile_signed_out(AppState& state);

}  // namespace velnor::desktop
