#pragma once
// The signed-in user's display name and profile, account-wide and per workspace. The server keeps them
// and hands them to other users; the core keeps no copy. Each operation is one request and one reply
// (checked_reply.h), and every request carries the whole profile.
//
// Threading: on the core actor thread, one operation at a time.

#include <optional>
#include <string>

#include "core/api/workspace.h"

namespace velnor::api::workspace {

Op<void> set_display_name(CoreState& state, std::string display_name);
/// Sends the whole account-wide profile; the profile message is sent even when every field is default.
Op<void> set_profile(CoreState& state, proto::UserProfile profile);
/// Sets the user's display name and profile inside one workspace, or clears them there (`profile`
/// absent). A workspace profile always carries its nested profile, and never the four switches of the
/// account-wide profile (not findable, hidden read receipts, not in directory, no unsecured direct
/// messages): they are sent as off whatever `profile` holds.
Op<void> set_workspace_profile(CoreState& state, std::string workspace_id,
                               std::optional<proto::WorkspaceProfile> profile);

}  // namespace velnor::api::workspace
