// Arms of the workspace commands: workspaces and their settings and join rules, members and roles, display
// names and profiles, invite tokens, join requests and invitations, the organisation's settings,
// administrators and devices, user search and message reports, custom emoji and the directory.

#include <utility>

#include "core/api/emoji_and_directory.h"
#include "core/api/join_requests.h"
#include "core/api/local_state.h"
#include "core/api/message_reports.h"
#include "core/api/org_admin.h"
#include "core/api/user_search.h"
#include "core/api/workspace.h"
#include "core/api/workspace_invitations.h"
#include "core/api/workspace_invites.h"
#include "core/api/workspace_members.h"
#include "core/api/workspace_profiles.h"
#include "native/dispatch/arms.h"

namespace velnor::dispatch {

using namespace velnor::commands;
namespace ws = api::workspace;

namespace {

// The commands whose operation takes one request record, built from the payload's arguments.

boost::asio::awaitable<void> set_workspace_settings_arm(SetWorkspaceSettings& p, CoreState& state) {
  // The values fill the request by position. The four restrict flags stand together, so a swapped
  // pair would compile and change the wrong rule; restrict_directory_opt_out stands apart from
  // them, at the end.
  proto::SetWorkspaceSettingsRequest settings{std::move(p.workspace_id),
                                              p.restrict_create_public,
                                              p.restrict_create_private,
                                              p.restrict_invite_member,
                                              p.restrict_invite_guest,
                                              std::move(p.icon),
                                              p.directory_enabled,
                                              p.restrict_directory_opt_out};
  // Arguments are evaluated before the call, so answer_result starts only once the operation has
  // finished. p is used here after its fields were moved out, and only as the thing to answer.
  answer_result(p, co_await ws::set_workspace_settings(state, std::move(settings)));
}

// p and state are references kept across the wait, so the command and the core state must both
// live until this coroutine ends.
boost::asio::awaitable<void> set_workspace_join_rules_arm(SetWorkspaceJoinRules& p, CoreState& state) {
  // auto_join_all_users is sent together with the domains, the mode and the join policy. No
  // combination is rejected or adjusted here; for example, a list of domains still goes out when
  // the flag for all users is set.
  proto::SetWorkspaceJoinRulesRequest rules{std::move(p.workspace_id), p.auto_join_all_users,
                                            std::move(p.auto_join_domains), std::move(p.auto_join_mode),
                                            std::move(p.join_policy)};
  answer_result(p, co_await ws::set_workspace_join_rules(state, std::move(rules)));
}

boost::asio::awaitable<void> set_profile_arm(SetProfile& p, CoreState& state) {
  // Eleven payload fields become one record by position. The title is tenth, between the run of
  // three flags and the last one, so a new field must be inserted where UserProfile declares it,
  // not simply added at the end. The case for SetProfile in workspace_admin_arms.cpp holds the
  // same list.
  proto::UserProfile profile{std::move(p.status_emoji), std::move(p.status_text), std::move(p.timezone),
                             std::move(p.phone),        p.contact_visible,        std::move(p.avatar),
                             p.not_findable,            p.hide_read_receipts,     p.not_in_directory,
                             std::move(p.title),        p.no_unsecured_dms};
  answer_result(p, co_await ws::set_profile(state, std::move(profile)));
}

boost::asio::awaitable<void> set_org_settings_arm(SetOrgSettings& p, CoreState& state) {
  // The constant false takes the fourth place, for which no payload value is used; it keeps
  // blob_retention_days fifth and message_backup_enabled eleventh. All other fields come from the
  // payload, with no merge with the settings now in force, so a caller changing one value must
  // fill in the rest as well.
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
  // The record is moved because it owns the read-only reason taken from the payload; it is not
  // used again after this call.
  answer_result(p, co_await ws::set_org_settings(state, std::move(settings)));
}

}  // namespace

// Pairs each command type with the function that serves it. Most rows name an operation directly;
// a command whose fields must first be gathered into a record names one of the arms above instead.
// SetDisplayName goes straight to its operation, while SetProfile goes through set_profile_arm.
// The two core_ rows lie outside api::workspace. constinit makes the compiler refuse a table that
// needs run-time initialisation, so it is ready before any dynamic initialiser runs.
constinit const AreaArms<CommandArea::workspace> kWorkspaceArms = area_arms<CommandArea::workspace>({
    row<SetDisplayName, &ws::set_display_name>(),
    row<ListWorkspaces, &ws::list_workspaces>(),
    row<CreateWorkspace, &ws::create_workspace>(),
    row<MintInvite, &ws::mint_invite>(),
    row<RedeemInvite, &ws::redeem_invite>(),
    row<PreviewInvite, &ws::preview_invite>(),
    row<ListInvites, &ws::list_invites>(),
    row<RevokeInvite, &ws::revoke_invite>(),
    row<RequestJoinWorkspace, &ws::request_join>(),
    row<ListJoinRequests, &ws::list_join_requests>(),
    row<DecideJoinRequest, &ws::decide_join_request>(),
    row<ListWorkspaceMembers, &ws::list_workspace_members>(),
    row<SearchUsers, &ws::search_users>(),
    row<ListWorkspaceDirectory, &ws::list_workspace_directory>(),
    row<SetDirectoryHidden, &ws::set_directory_hidden>(),
    row<RemoveFromWorkspace, &ws::remove_from_workspace>(),
    row<AddToWorkspace, &ws::add_to_workspace>(),
    row<SetWorkspaceRole, &ws::set_workspace_role>(),
    row<ListWorkspaceChannels, &ws::list_workspace_channels>(),
    row<SetWorkspaceSettings, &set_workspace_settings_arm>(),
    row<SetWorkspaceJoinRules, &set_workspace_join_rules_arm>(),
    row<ListJoinableWorkspaces, &ws::list_joinable_workspaces>(),
    row<InviteUserToWorkspace, &ws::invite_user_to_workspace>(),
    row<ListMyInvitations, &ws::list_my_invitations>(),
    row<RespondToInvitation, &ws::respond_to_invitation>(),
    row<ListWorkspaceInvitations, &ws::list_workspace_invitations>(),
    row<RevokeWorkspaceInvitation, &ws::revoke_workspace_invitation>(),
    row<ListAllWorkspaces, &ws::list_all_workspaces>(),
    row<ListOrgAdmins, &ws::list_org_admins>(),
    row<SetOrgAdmin, &ws::set_org_admin>(),
    row<ListOrgDevices, &ws::list_org_devices>(),
    row<PurgeRevokedDevices, &ws::purge_revoked_devices>(),
    row<GetOrgUser, &ws::get_org_user>(),
    row<OrgDeviceAction, &ws::org_device_action>(),
    row<SetWorkspaceArchived, &ws::set_workspace_archived>(),
    row<SetProfile, &set_profile_arm>(),
    row<UserProfiles, &core_local_snapshot_205>(),
    row<WorkspaceProfiles, &core_workspace_profiles>(),
    row<SetWorkspaceProfile, &ws::set_workspace_profile>(),
    row<GetOrgSettings, &ws::get_org_settings>(),
    row<SetOrgSettings, &set_org_settings_arm>(),
    row<SetGiphyKey, &ws::set_giphy_key>(),
    row<ListCustomEmojis, &ws::list_custom_emojis>(),
    row<SetCustomEmoji, &ws::set_custom_emoji>(),
    row<DeleteCustomEmoji, &ws::delete_custom_emoji>(),
    row<ReportMessage, &ws::report_message>(),
});

}  // namespace velnor::dispatch
