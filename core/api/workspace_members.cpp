/*
 * Lists, adds and removes a workspace's members and changes their roles, each by one request to
 * the server. Adding and changing a role return only success or the error, while listing and
 * removing also return data from the reply. No member list is held in CoreState by these calls, so
 * a caller that shows one has to list again after a change.
 */
#include "core/api/workspace_members.h"

#include <utility>

#include "core/api/checked_reply.h"

namespace velnor::api::workspace {

// Requests are built into locals and results awaited into locals before they are returned: GCC 12
// destroys the temporaries of a co_await expression's operands twice.

Op<std::vector<proto::WorkspaceMember>> list_workspace_members(CoreState& state, std::string workspace_id) {
  // The id can be moved into the request because the reply is matched by type alone and no
  // predicate needs it later.
  proto::ClientFrame request = client_frame(proto::ListWorkspaceMembersRequest{std::move(workspace_id)});
  auto reply = co_await request_reply(state, std::move(request), "list workspace members",
                                      match_kind<proto::WorkspaceMemberList>);
  if (!reply) co_return unexpected(std::move(reply).error());
  co_return std::move(reply->members);
}

// The role goes to the server unchecked by the core, so an unknown role shows up as whatever error
// the exchange returns.
Op<void> add_to_workspace(CoreState& state, std::string workspace_id, std::string user_id, std::string role) {
  proto::ClientFrame request =
      client_frame(proto::AddToWorkspaceRequest{std::move(workspace_id), std::move(user_id), std::move(role)});
  auto done = co_await request_acknowledged<proto::WorkspaceMemberAdded>(state, std::move(request), "add to workspace");
  co_return done;
}

Op<OffboardSummary> remove_from_workspace(CoreState& state, std::string workspace_id, std::string user_id) {
  proto::ClientFrame request =
      client_frame(proto::RemoveFromWorkspaceRequest{std::move(workspace_id), std::move(user_id)});
  auto reply = co_await request_checked<proto::WorkspaceMemberRemoved>(state, std::move(request),
                                                                       "remove from workspace");
  if (!reply) co_return unexpected(std::move(reply).error());
  // Filled by position, so the order has to follow the fields of OffboardSummary. The figures are
  // passed on as the server gives them.
  co_return OffboardSummary{reply->channels_left, reply->secure_pending, reply->channels_owned};
}

Op<void> set_workspace_role(CoreState& state, std::string workspace_id, std::string user_id, std::string role) {
  proto::ClientFrame request =
      client_frame(proto::SetWorkspaceRoleRequest{std::move(workspace_id), std::move(user_id), std::move(role)});
  auto done = co_await request_acknowledged<proto::WorkspaceRoleSet>(state, std::move(request), "set workspace role");
  co_return done;
}

}  // namespace velnor::api::workspace
