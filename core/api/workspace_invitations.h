#pragma once
// Workspace invitations: a user invited into a workspace with a role and a message, a workspace's
// invitations listed and revoked, and the invited user's own invitations listed and answered. The server
// keeps them; each operation is one request and one reply (checked_reply.h) and the core keeps nothing.
//
// Threading: on the core actor thread, one operation at a time.

#include <cstdint>
#include <string>
#include <vector>

#include "core/api/workspace.h"

namespace velnor::api::workspace {

/// The new invitation's id (0 when the server gives none).
Op<std::uint64_t> invite_user_to_workspace(CoreState& state, std::string workspace_id, std::string user_id,
                                           std::string role, std::string message);
/// The workspace's invitations as the server lists them. A list whose entries name another workspace is
/// not the answer.
Op<std::vector<proto::WorkspaceInvitation>> list_workspace_invitations(CoreState& state, std::string workspace_id);
Op<void> revoke_workspace_invitation(CoreState& state, std::uint64_t invitation_id);
/// The invitations addressed to the signed-in user.
Op<std::vector<proto::WorkspaceInvitation>> list_my_invitations(CoreState& state);
/// Accepts or declines an invitation; the workspace id of the server's answer (possibly empty) either
/// way. Nothing is written locally.
Op<std::string> respond_to_invitation(CoreState& state, std::uint64_t invitation_id, bool accept);

}  // namespace velnor::api::workspace
