// Arms of the workspace and organisation administration commands: members and roles, display names and
// profiles, invite tokens, join requests and invitations, the organisation's settings, administrators and
// devices, user search and message reports, custom emoji and the directory. Each hands its payload to its
// operation and answers with the operation's result as it is.

#include <utility>

#include "core/api/emoji_and_directory.h"
#include "core/api/join_requests.h"
#include "core/api/message_reports.h"
#include "core/api/org_admin.h"
#include "core/api/user_search.h"
#include "core/api/workspace_invitations.h"
#include "core/api/workspace_invites.h"
#include "core/api/workspace_members.h"
#include "core/api/workspace_profiles.h"
#include "native/dispatch/arms.h"

namespace velnor::dispatch {

using namespace velnor::commands;
namespace ws = api::workspace;

// Runs one administration command from start to answer. The switch on kind() comes before as<T>(),
// so each payload is read as the type its case names; a new arm must keep that pairing and end in
// break, or control would fall into an arm that expects another payload. cmd and state are
// references that stay in use after the coroutine resumes, so both must outlive the awaitable.
boost::asio::awaitable<bool> dispatch_workspace_admin(CoreCommand& cmd, CoreState& state) {
  switch (cmd.kind()) {
    case CommandKind::ListWorkspaceMembers: {
      // p refers to the payload inside cmd and is no copy. Each arm moves the arguments out of it
      // first and uses it once more to answer, so a moved field must not be read after the call.
      auto& p = cmd.as<ListWorkspaceMembers>();
      auto result = co_await ws::list_workspace_members(state, std::move(p.workspace_id));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::AddToWorkspace: {
      auto& p = cmd.as<AddToWorkspace>();
      // The workspace comes before the user, and the role last. set_workspace_role takes the same
      // order, and remove_from_workspace the same without the role.
      auto result =
          co_await ws::add_to_workspace(state, std::move(p.workspace_id), std::move(p.user_id), std::move(p.role));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::RemoveFromWorkspace: {
      auto& p = cmd.as<RemoveFromWorkspace>();
      auto result = co_await ws::remove_from_workspace(state, std::move(p.workspace_id), std::move(p.user_id));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::SetWorkspaceRole: {
      auto& p = cmd.as<SetWorkspaceRole>();
      // The role is forwarded as it came; this arm has no list of accepted roles and does not look
      // up the member's present one.
      auto result =
          co_await ws::set_workspace_role(state, std::move(p.workspace_id), std::move(p.user_id), std::move(p.role));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::SetDisplayName: {
      auto& p = cmd.as<SetDisplayName>();
      // Only the new name is passed. Unlike the role commands, the payload gives no user or
      // workspace to apply it to.
      auto result = co_await ws::set_display_name(state, std::move(p.display_name));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::SetProfile: {
      auto& p = cmd.as<SetProfile>();
      // The values are matched to UserProfile by position, so their order must follow its
      // declaration. Three flags stand side by side after the avatar, and swapping two of them
      // would still compile. Flags worded as negatives, such as not_findable, are copied without
      // being inverted. set_profile_arm in workspace_arms.cpp builds the same record, so a change
      // of fields belongs in both places.
      proto::UserProfile profile{std::move(p.status_emoji), std::move(p.status_text), std::move(p.timezone),
                                 std::move(p.phone),        p.contact_visible,        std::move(p.avatar),
                                 p.not_findable,            p.hide_read_receipts,     p.not_in_directory,
                                 std::move(p.title),        p.no_unsecured_dms};
      auto result = co_await ws::set_profile(state, std::move(profile));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::SetWorkspaceProfile: {
      auto& p = cmd.as<SetWorkspaceProfile>();
      // Here the payload already carries a finished profile, so it is moved as one value and needs
      // no field-by-field building as in SetProfile.
      auto result = co_await ws::set_workspace_profile(state, std::move(p.workspace_id), std::move(p.profile));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::MintInvite: {
      auto& p = cmd.as<MintInvite>();
      // The lifetime is in seconds, so one hour is 3600. Neither it nor the use count is checked
      // or clamped here; a zero reaches mint_invite as zero.
      auto result =
          co_await ws::mint_invite(state, std::move(p.workspace_id), p.ttl_seconds, p.max_uses, std::move(p.admit_mode));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::RedeemInvite: {
      auto& p = cmd.as<RedeemInvite>();
      // The token alone is enough: redeeming, previewing and revoking name no workspace, while
      // minting and listing do.
      auto result = co_await ws::redeem_invite(state, std::move(p.token));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::PreviewInvite: {
      auto& p = cmd.as<PreviewInvite>();
      auto result = co_await ws::preview_invite(state, std::move(p.token));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::ListInvites: {
      auto& p = cmd.as<ListInvites>();
      auto result = co_await ws::list_invites(state, std::move(p.workspace_id));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::RevokeInvite: {
      auto& p = cmd.as<RevokeInvite>();
      auto result = co_await ws::revoke_invite(state, std::move(p.token));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::RequestJoinWorkspace: {
      auto& p = cmd.as<RequestJoinWorkspace>();
      // A join request names the workspace by its slug, not by workspace_id as the member commands
      // do, so the two must not be exchanged.
      auto result = co_await ws::request_join(state, std::move(p.slug), std::move(p.message));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::ListJoinRequests: {
      auto& p = cmd.as<ListJoinRequests>();
      auto result = co_await ws::list_join_requests(state, std::move(p.workspace_id));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::DecideJoinRequest: {
      auto& p = cmd.as<DecideJoinRequest>();
      // Approval and refusal share this arm; the flag tells the operation which one is meant. The
      // request is found by its own id, with no workspace beside it.
      auto result = co_await ws::decide_join_request(state, p.request_id, p.approve);
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::ListJoinableWorkspaces: {
      auto& p = cmd.as<ListJoinableWorkspaces>();
      auto result = co_await ws::list_joinable_workspaces(state);
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::InviteUserToWorkspace: {
      auto& p = cmd.as<InviteUserToWorkspace>();
      // Takes the three arguments of add_to_workspace in the same order and adds a message at the
      // end.
      auto result = co_await ws::invite_user_to_workspace(state, std::move(p.workspace_id), std::move(p.user_id),
                                                          std::move(p.role), std::move(p.message));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::ListMyInvitations: {
      auto& p = cmd.as<ListMyInvitations>();
      auto result = co_await ws::list_my_invitations(state);
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::RespondToInvitation: {
      auto& p = cmd.as<RespondToInvitation>();
      // Accepting and declining are one operation, told apart by the flag, in the same way as the
      // decision on a join request.
      auto result = co_await ws::respond_to_invitation(state, p.invitation_id, p.accept);
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::ListWorkspaceInvitations: {
      auto& p = cmd.as<ListWorkspaceInvitations>();
      auto result = co_await ws::list_workspace_invitations(state, std::move(p.workspace_id));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::RevokeWorkspaceInvitation: {
      auto& p = cmd.as<RevokeWorkspaceInvitation>();
      // The invitation's id is the only argument, although the listing above it asks for a
      // workspace.
      auto result = co_await ws::revoke_workspace_invitation(state, p.invitation_id);
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::GetOrgSettings: {
      auto& p = cmd.as<GetOrgSettings>();
      auto result = co_await ws::get_org_settings(state);
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::SetOrgSettings: {
      auto& p = cmd.as<SetOrgSettings>();
      // The record is filled by position and wholly from the payload, apart from the constant
      // false in fourth place. That constant must stay: without it a retention of 30 days would
      // land in the fourth field instead of the fifth, and all later values would move up too. No
      // current settings are read to fill gaps. set_org_settings_arm in workspace_arms.cpp repeats
      // this list and must be kept in step.
      OrgSettingsView settings{p.giphy_enabled,
                               p.reporting_enabled,
                               p.link_previews_enabled,
                               false,
                               p.blob_retention_days,
                               p.private_presence_enabled,
                               p.read_receipts_enabled,
                               p.typing_indicators_enabled,
                               p.is_read_only,
                               std::move(p.read_only_reason),
                               p.message_backup_enabled};
      auto result = co_await ws::set_org_settings(state, std::move(settings));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::SetGiphyKey: {
      auto& p = cmd.as<SetGiphyKey>();
      // The key has its own command and is not part of the settings record built above, so saving
      // the settings does not carry it along.
      auto result = co_await ws::set_giphy_key(state, std::move(p.api_key));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::ListOrgAdmins: {
      auto& p = cmd.as<ListOrgAdmins>();
      auto result = co_await ws::list_org_admins(state);
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::SetOrgAdmin: {
      auto& p = cmd.as<SetOrgAdmin>();
      // One operation both gives and takes away the role, depending on p.grant; no arm exists for
      // removal alone.
      auto result = co_await ws::set_org_admin(state, std::move(p.user_id), p.grant);
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::GetOrgUser: {
      auto& p = cmd.as<GetOrgUser>();
      auto result = co_await ws::get_org_user(state, std::move(p.user_id));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::ListOrgDevices: {
      auto& p = cmd.as<ListOrgDevices>();
      auto result = co_await ws::list_org_devices(state);
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::OrgDeviceAction: {
      auto& p = cmd.as<OrgDeviceAction>();
      // The action is passed on as given, so a new kind of action needs no change in this arm.
      auto result = co_await ws::org_device_action(state, std::move(p.device_id), std::move(p.action));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::PurgeRevokedDevices: {
      auto& p = cmd.as<PurgeRevokedDevices>();
      // The purge is asked for one user's devices, whereas the listing of devices takes no user.
      auto result = co_await ws::purge_revoked_devices(state, std::move(p.user_id));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::SearchUsers: {
      auto& p = cmd.as<SearchUsers>();
      auto result = co_await ws::search_users(state, std::move(p.workspace_id), std::move(p.query));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::ReportMessage: {
      auto& p = cmd.as<ReportMessage>();
      // The message's body, sender and sending time are taken from the command; nothing is looked
      // up here by msg_id. The reason comes after the body, and the order matters because both are
      // moved in by position.
      auto result = co_await ws::report_message(state, std::move(p.conv), std::move(p.msg_id), std::move(p.sender),
                                                std::move(p.body), std::move(p.reason), p.sent_at);
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::ListCustomEmojis: {
      auto& p = cmd.as<ListCustomEmojis>();
      auto result = co_await ws::list_custom_emojis(state, std::move(p.workspace_id));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::SetCustomEmoji: {
      auto& p = cmd.as<SetCustomEmoji>();
      // An emoji is addressed by workspace and name together, and deleting it takes the same pair.
      auto result =
          co_await ws::set_custom_emoji(state, std::move(p.workspace_id), std::move(p.name), std::move(p.image));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::DeleteCustomEmoji: {
      auto& p = cmd.as<DeleteCustomEmoji>();
      auto result = co_await ws::delete_custom_emoji(state, std::move(p.workspace_id), std::move(p.name));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::ListWorkspaceDirectory: {
      auto& p = cmd.as<ListWorkspaceDirectory>();
      auto result = co_await ws::list_workspace_directory(state, std::move(p.workspace_id));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::SetDirectoryHidden: {
      auto& p = cmd.as<SetDirectoryHidden>();
      // The flag carries the wanted state, not a toggle, so sending the same command twice passes
      // the same value twice.
      auto result =
          co_await ws::set_directory_hidden(state, std::move(p.workspace_id), std::move(p.user_id), p.hidden);
      answer_result(p, std::move(result));
      break;
    }
    default:
      // Reached for a kind that has no case above. cmd has not been moved from and no answer has
      // been given, so the caller can still deal with it.
      co_return false;
  }
  // Shared by all arms after their break. A failed operation also ends here, because its failure
  // has already gone into the answer.
  co_return true;
}

}  // namespace velnor::dispatch
