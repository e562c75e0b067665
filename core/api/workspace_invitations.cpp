/*
 * Sends, lists, revokes and answers workspace invitations, with the server holding the only record
 * of them. Each operation awaits a single reply and returns its error or the part the caller
 * needs. The two listings differ in how they recognise their reply: the one for a workspace checks
 * the entries, the one for the user goes by message type. Invitation ids from either listing or
 * from a new invitation are what revoking and answering take.
 */
#include "core/api/workspace_invitations.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "core/api/checked_reply.h"

namespace velnor::api::workspace {

// Requests are built into locals and results awaited into locals before they are returned: GCC 12
// destroys the temporaries of a co_await expression's operands twice.

Op<std::uint64_t> invite_user_to_workspace(CoreState& state, std::string workspace_id, std::string user_id,
                                           std::string role, std::string message) {
  proto::ClientFrame request = client_frame(proto::InviteUserToWorkspaceRequest{
      std::move(workspace_id), std::move(user_id), std::move(role), std::move(message)});
  auto reply = co_await request_checked<proto::WorkspaceInvitationSent>(state, std::move(request),
                                                                        "invite user to workspace");
  if (!reply) co_return unexpected(std::move(reply).error());
  co_return reply->invitation_id;
}

Op<std::vector<proto::WorkspaceInvitation>> list_workspace_invitations(CoreState& state, std::string workspace_id) {
  // A view into the coroutine's own parameter, which lives until the coroutine ends. That is why
  // the request below copies `workspace_id`: moving it would leave the matcher comparing against a
  // moved-from string.
  const std::string_view asked = workspace_id;
  auto of_workspace = match_kind_if<proto::WorkspaceInvitationList>([asked](const proto::WorkspaceInvitationList& l) {
    // One foreign entry is enough to reject the list. Asked for "w1", entries of "w1" and "w1"
    // match, while "w1" and "w2" do not. An empty list has no entry to object to, so it matches
    // too.
    return std::none_of(l.invitations.begin(), l.invitations.end(),
                        [asked](const proto::WorkspaceInvitation& i) { return names_another(i.workspace_id, asked); });
  });
  proto::ClientFrame request = client_frame(proto::ListWorkspaceInvitationsRequest{workspace_id});
  auto reply = co_await request_reply(state, std::move(request), "list workspace invitations", of_workspace);
  if (!reply) co_return unexpected(std::move(reply).error());
  co_return std::move(reply->invitations);
}

// The invitation id alone identifies what to revoke; no workspace is sent with it.
Op<void> revoke_workspace_invitation(CoreState& state, std::uint64_t invitation_id) {
  proto::ClientFrame request = client_frame(proto::RevokeWorkspaceInvitationRequest{invitation_id});
  auto done = co_await request_acknowledged<proto::WorkspaceInvitationRevoked>(state, std::move(request),
                                                                               "revoke workspace invitation");
  co_return done;
}

Op<std::vector<proto::WorkspaceInvitation>> list_my_invitations(CoreState& state) {
  proto::ClientFrame request = client_frame(proto::ListMyInvitationsRequest{});
  // The request carries no workspace or user id, so there is nothing to check the entries against
  // and the type decides.
  auto reply =
      co_await request_reply(state, std::move(request), "list my invitations", match_kind<proto::MyInvitationList>);
  if (!reply) co_return unexpected(std::move(reply).error());
  co_return std::move(reply->invitations);
}

// Accepting and declining take the same path and return the same kind of value, so the caller
// cannot tell from the id which one took place and has to remember `accept`. After an acceptance
// the workspace cache is unchanged until the workspaces are listed again.
Op<std::string> respond_to_invitation(CoreState& state, std::uint64_t invitation_id, bool accept) {
  proto::ClientFrame request = client_frame(proto::RespondToInvitationRequest{invitation_id, accept});
  auto reply =
      co_await request_checked<proto::InvitationResponded>(state, std::move(request), "respond to invitation");
  if (!reply) co_return unexpected(std::move(reply).error());
  co_return std::move(reply->workspace_id);
}

}  // namespace velnor::api::workspace
