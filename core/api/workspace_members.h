#pragma once
// A workspace's members and their roles: listing, adding, removing and changing a member's role. The
// server keeps the membership and decides who may change it; each operation is one request and one reply
// (checked_reply.h) and the core keeps nothing of it.
//
// Threading: on the core actor thread, one operation at a time.

#include <string>
#include <vector>

#include "core/api/workspace.h"
#include "core/records/workspace_admin_records.h"

namespace velnor::api::workspace {

/// The members as the server lists them, in its order (an empty list is a result).
Op<std::vector<proto::WorkspaceMember>> list_workspace_members(CoreState& state, std::string workspace_id);
/// Adds `user_id` with `role`; the role is the server's text, an empty one sent as absent.
Op<void> add_to_workspace(CoreState& state, std::string workspace_id, std::string user_id, std::string role);
/// Removes `user_id`; the server's counts of what the removal left behind.
Op<OffboardSummary> remove_from_workspace(CoreState& state, std::string workspace_id, std::string user_id);
/// Changes a member's role. Nothing cached changes: the next listing brings the server's view.
Op<void> set_workspace_role(CoreState& state, std::string workspace_id, std::string user_id, std::string role);

}  // namespace velnor::api::workspace
