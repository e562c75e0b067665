#pragma once
// The local profile commands: select_profile, list_local_profiles, delete_local_profiles, recover_profile,
// reset_recovery_profile, retry_profile_open, profile_degraded, profile_state, recovery_state,
// take_recovery_code and revoke_recovery_key. Those that reach the credential store (select_profile,
// delete_local_profiles, retry_profile_open, recover_profile) run on the blocking pool, one at a time
// (ProfileServices::switching), the others on the main thread. While the setup step still opens the profile, select_profile and retry_profile_open refuse
// with kProfileOpeningError. profile_state answers {"state": "opening" | "open" | "locked" | "degraded",
// "profileId", "error": the open error or null}. select_profile (into a locked profile),
// delete_local_profiles (of the active profile), recover_profile and reset_recovery_profile end with the
// application's restart instead of an answer; the next start reads what was written just before.
// select_profile and retry_profile_open start a new core on the profile they opened.

#include <span>

#include "shell/ipc/command_table.h"

namespace velnor::desktop {

std::span<const shell::CommandRow> profile_command_rows();

}  // namespace velnor::desktop
