#include "desktop/workspaces/invitation_commands.h"

#include "desktop/road/core_road.h"
#include "desktop/views/workspace_member_views.h"
#include "native/commands/core_commands.h"

namespace velnor::desktop {
namespace {

using road::arg;
namespace c = commands;

// Invite tokens.
constexpr json::Field<c::MintInvite> kMintInviteArgs[] = {
    arg<&c::MintInvite::workspace_id>("workspaceId"),
    arg<&c::MintInvite::ttl_seconds>("ttlSeconds"),
    arg<&c::MintInvite::max_uses>("maxUses"),
    arg<&c::MintInvite::admit_mode>("admitMode"),
};
constexpr json::Field<c::PreviewInvite> kPreviewInviteArgs[] = {
    arg<&c::PreviewInvite::token>("token"),
};
constexpr json::Field<c::RedeemInvite> kRedeemInviteArgs[] = {
    arg<&c::RedeemInvite::token>("token"),
};
constexpr json::Field<c::ListInvites> kListInvitesArgs[] = {
    arg<&c::ListInvites::workspace_id>("workspaceId"),
};
constexpr json::Field<c::RevokeInvite> kRevokeInviteArgs[] = {
    arg<&c::RevokeInvite::token>("token"),
};

// Invitations.
constexpr json::Field<c::InviteUserToWorkspace> kInviteUserToWorkspaceArgs[] = {
    arg<&c::InviteUserToWorkspace::workspace_id>("workspaceId"),
    arg<&c::InviteUserToWorkspace::user_id>("userId"),
    arg<&c::InviteUserToWorkspace::role>("role"),
    arg<&c::InviteUserToWorkspace::message>("message"),
};
constexpr json::Field<c::RespondToInvitation> kRespondToInvitationArgs[] = {
    arg<&c::RespondToInvitation::invitation_id>("invitationId"),
    arg<&c::RespondToInvitation::accept>("accept"),
};
constexpr json::Field<c::ListWorkspaceInvitations> kListWorkspaceInvitationsArgs[] = {
    arg<&c::ListWorkspaceInvitations::workspace_id>("workspaceId"),
};
constexpr json::Field<c::RevokeWorkspaceInvitation> kRevokeWorkspaceInvitationArgs[] = {
    arg<&c::RevokeWorkspaceInvitation::invitation_id>("invitationId"),
};

// Join requests.
constexpr json::Field<c::RequestJoinWorkspace> kRequestJoinWorkspaceArgs[] = {
    arg<&c::RequestJoinWorkspace::slug>("slug"),
    arg<&c::RequestJoinWorkspace::message>("message"),
};
constexpr json::Field<c::ListJoinRequests> kListJoinRequestsArgs[] = {
    arg<&c::ListJoinRequests::workspace_id>("workspaceId"),
};
constexpr json::Field<c::DecideJoinRequest> kDecideJoinRequestArgs[] = {
    arg<&c::DecideJoinRequest::request_id>("requestId"),
    arg<&c::DecideJoinRequest::approve>("approve"),
};

constexpr shell::CommandRow kInvitationRows[] = {
    core_command<kMintInviteArgs>("mint_invite"),
    core_command<kPreviewInviteArgs>("preview_invite"),
    core_command<kRedeemInviteArgs>("redeem_invite"),
    core_command<kListInvitesArgs>("list_invites"),
    core_command<kRevokeInviteArgs>("revoke_invite"),
    core_command<kInviteUserToWorkspaceArgs>("invite_user_to_workspace"),
    core_command<kRespondToInvitationArgs>("respond_to_invitation"),
    core_command<c::ListMyInvitations>("list_my_invitations"),
    core_command<kListWorkspaceInvitationsArgs>("list_workspace_invitations"),
    core_command<kRevokeWorkspaceInvitationArgs>("revoke_workspace_invitation"),
    core_command<kRequestJoinWorkspaceArgs>("request_join_workspace"),
    core_command<kListJoinRequestsArgs>("list_join_requests"),
    core_command<kDecideJoinRequestArgs>("decide_join_request"),
};

}  // namespace

std::span<const shell::CommandRow> invitation_command_rows() { return kInvitationRows; }

}  // namespace velnor::desktop
