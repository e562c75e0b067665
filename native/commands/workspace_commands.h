/*
 * Defines one plain data type per workspace or organisation request, with no behaviour of its own.
 * The base's template arguments fix the command's kind, its reply type and its area, so a
 * payload's type alone decides what its caller gets back. Callers normally fill the fields by
 * position through request_command, which makes field order part of the contract: reordering two
 * fields of one type still compiles but sends values to the wrong place. Defaults keep an unfilled
 * field at false, zero or empty, and the payloads check nothing.
 */
#pragma once
// The payloads of the core commands of workspaces: workspaces and their settings, members and roles, display
// names and profiles, invite tokens, join requests and invitations, the organisation's settings,
// administrators and devices, user search, message reports, custom emoji and the directory. Each payload
// holds its reply slot and then its arguments in declaration order; the comment names its number and what a
// successful reply carries.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "native/commands/core_command.h"
#include "native/commands/reply_records.h"

namespace velnor::commands {

/// The base of this area's payloads.
template <CommandKind K, class R>
using WorkspaceCommand = Command<K, R, CommandArea::workspace>;

// 52 → nothing
struct SetDisplayName : WorkspaceCommand<CommandKind::SetDisplayName, void> {
  // The reply slot stays the first field in every payload, because request_command passes the slot
  // ahead of the arguments.
  ReplySlot reply{};
  std::string display_name{};
};
// 133 → WorkspaceList
struct ListWorkspaces : WorkspaceCommand<CommandKind::ListWorkspaces, WorkspaceList> { ReplySlot reply{}; };
// 160 → text (the new workspace's id)
struct CreateWorkspace : WorkspaceCommand<CommandKind::CreateWorkspace, std::string> {
  ReplySlot reply{};
  std::string slug{};
  std::string name{};
  std::string icon{};
};
// 161 → InviteToken
struct MintInvite : WorkspaceCommand<CommandKind::MintInvite, InviteToken> {
  ReplySlot reply{};
  std::string workspace_id{};
  // A duration in seconds, while the scheduling payloads count in milliseconds: seven days is
  // 604800 here, not 604800000.
  std::int64_t ttl_seconds = 0;
  // Signed, so a negative count can be sent as well as zero; the payload gives neither a special
  // meaning.
  std::int32_t max_uses = 0;
  // Plain text rather than an enum, so a misspelt mode compiles. The same goes for the role,
  // policy and action fields further down.
  std::string admit_mode{};
};
// 162 → JoinRequestStatus
struct RedeemInvite : WorkspaceCommand<CommandKind::RedeemInvite, JoinRequestStatus> {
  ReplySlot reply{};
  // RedeemInvite, PreviewInvite and RevokeInvite all carry just a token; only the kind in the base
  // separates looking at an invite from using it up or withdrawing it. Take care when copying one
  // of them.
  std::string token{};
};
// 163 → InvitePreviewView
struct PreviewInvite : WorkspaceCommand<CommandKind::PreviewInvite, InvitePreviewView> {
  ReplySlot reply{};
  std::string token{};
};
// 164 → list of Invite
struct ListInvites : WorkspaceCommand<CommandKind::ListInvites, std::vector<proto::Invite>> {
  ReplySlot reply{};
  std::string workspace_id{};
};
// 165 → nothing
struct RevokeInvite : WorkspaceCommand<CommandKind::RevokeInvite, void> {
  ReplySlot reply{};
  std::string token{};
};
// 177 → uint64 (the join request's id)
struct RequestJoinWorkspace : WorkspaceCommand<CommandKind::RequestJoinWorkspace, std::uint64_t> {
  ReplySlot reply{};
  std::string slug{};
  std::string message{};
};
// 178 → list of JoinRequest
struct ListJoinRequests : WorkspaceCommand<CommandKind::ListJoinRequests, std::vector<proto::JoinRequest>> {
  ReplySlot reply{};
  std::string workspace_id{};
};
// 179 → nothing
struct DecideJoinRequest : WorkspaceCommand<CommandKind::DecideJoinRequest, void> {
  ReplySlot reply{};
  // The id that RequestJoinWorkspace answers with. Invitation ids are also uint64, so the compiler
  // won't notice one passed for the other.
  std::uint64_t request_id = 0;
  // There is no undecided state: a payload whose flag is left unset carries a refusal.
  bool approve = false;
};
// 180 → list of WorkspaceMember
struct ListWorkspaceMembers
    : WorkspaceCommand<CommandKind::ListWorkspaceMembers, std::vector<proto::WorkspaceMember>> {
  ReplySlot reply{};
  std::string workspace_id{};
};
// 181 → list of UserMatch
struct SearchUsers : WorkspaceCommand<CommandKind::SearchUsers, std::vector<proto::UserMatch>> {
  ReplySlot reply{};
  std::string workspace_id{};
  std::string query{};
};
// 182 → WorkspaceDirectoryView
struct ListWorkspaceDirectory
    : WorkspaceCommand<CommandKind::ListWorkspaceDirectory, WorkspaceDirectoryView> {
  ReplySlot reply{};
  std::string workspace_id{};
};
// 183 → nothing
struct SetDirectoryHidden : WorkspaceCommand<CommandKind::SetDirectoryHidden, void> {
  ReplySlot reply{};
  std::string workspace_id{};
  std::string user_id{};
  // The flag states the wanted result rather than a toggle, so sending the same value twice asks
  // for the same state.
  bool hidden = false;
};
// 184 → OffboardSummary
struct RemoveFromWorkspace : WorkspaceCommand<CommandKind::RemoveFromWorkspace, OffboardSummary> {
  ReplySlot reply{};
  std::string workspace_id{};
  std::string user_id{};
};
// 185 → nothing
struct AddToWorkspace : WorkspaceCommand<CommandKind::AddToWorkspace, void> {
  ReplySlot reply{};
  std::string workspace_id{};
  std::string user_id{};
  std::string role{};
};
// 186 → nothing
struct SetWorkspaceRole : WorkspaceCommand<CommandKind::SetWorkspaceRole, void> {
  ReplySlot reply{};
  std::string workspace_id{};
  std::string user_id{};
  std::string role{};
};
// 187 → list of WorkspaceChannel
struct ListWorkspaceChannels
    : WorkspaceCommand<CommandKind::ListWorkspaceChannels, std::vector<proto::WorkspaceChannel>> {
  ReplySlot reply{};
  std::string workspace_id{};
};
// 188 → nothing
struct SetWorkspaceSettings : WorkspaceCommand<CommandKind::SetWorkspaceSettings, void> {
  ReplySlot reply{};
  std::string workspace_id{};
  // Plain bools cannot say "leave as it is". A payload in which only the icon is filled in still
  // carries false for the four restrictions and the two directory flags, so a caller changing one
  // setting should fill in the current values of the others.
  bool restrict_create_public = false;
  bool restrict_create_private = false;
  bool restrict_invite_member = false;
  bool restrict_invite_guest = false;
  // Sits between the bools, so positional callers pass four flags, the icon and then two more
  // flags.
  std::string icon{};
  bool directory_enabled = false;
  bool restrict_directory_opt_out = false;
};
// 189 → nothing
struct SetWorkspaceJoinRules : WorkspaceCommand<CommandKind::SetWorkspaceJoinRules, void> {
  ReplySlot reply{};
  std::string workspace_id{};
  bool auto_join_all_users = false;
  // An empty list is sent as an empty list; the payload cannot tell "no domains" from "domains not
  // given".
  std::vector<std::string> auto_join_domains{};
  // Mode and policy are neighbouring strings, so swapping them goes unnoticed at compile time.
  std::string auto_join_mode{};
  std::string join_policy{};
};
// 190 → list of JoinableWorkspace
struct ListJoinableWorkspaces
    : WorkspaceCommand<CommandKind::ListJoinableWorkspaces, std::vector<proto::JoinableWorkspace>> {
  ReplySlot reply{};
};
// 191 → uint64 (the invitation's id)
struct InviteUserToWorkspace : WorkspaceCommand<CommandKind::InviteUserToWorkspace, std::uint64_t> {
  ReplySlot reply{};
  std::string workspace_id{};
  std::string user_id{};
  std::string role{};
  std::string message{};
};
// 192 → list of WorkspaceInvitation
struct ListMyInvitations
    : WorkspaceCommand<CommandKind::ListMyInvitations, std::vector<proto::WorkspaceInvitation>> {
  ReplySlot reply{};
};
// 193 → text (the invitation's workspace id)
struct RespondToInvitation : WorkspaceCommand<CommandKind::RespondToInvitation, std::string> {
  ReplySlot reply{};
  // The caller names only the invitation, which is why the reply brings back the workspace's id.
  std::uint64_t invitation_id = 0;
  bool accept = false;
};
// 194 → list of WorkspaceInvitation
struct ListWorkspaceInvitations
    : WorkspaceCommand<CommandKind::ListWorkspaceInvitations, std::vector<proto::WorkspaceInvitation>> {
  ReplySlot reply{};
  std::string workspace_id{};
};
// 195 → nothing
struct RevokeWorkspaceInvitation : WorkspaceCommand<CommandKind::RevokeWorkspaceInvitation, void> {
  ReplySlot reply{};
  std::uint64_t invitation_id = 0;
};
// 196 → list of OrgWorkspace
struct ListAllWorkspaces
    : WorkspaceCommand<CommandKind::ListAllWorkspaces, std::vector<proto::OrgWorkspace>> {
  ReplySlot reply{};
};
// 197 → OrgAdminsView
struct ListOrgAdmins : WorkspaceCommand<CommandKind::ListOrgAdmins, OrgAdminsView> { ReplySlot reply{}; };
// 198 → nothing
struct SetOrgAdmin : WorkspaceCommand<CommandKind::SetOrgAdmin, void> {
  ReplySlot reply{};
  std::string user_id{};
  // Grants when true and withdraws when false; an unset flag therefore means withdrawal.
  bool grant = false;
};
// 199 → list of OrgUser
struct ListOrgDevices : WorkspaceCommand<CommandKind::ListOrgDevices, std::vector<proto::OrgUser>> {
  ReplySlot reply{};
};
// 200 → uint32 (the number of devices purged)
struct PurgeRevokedDevices : WorkspaceCommand<CommandKind::PurgeRevokedDevices, std::uint32_t> {
  ReplySlot reply{};
  std::string user_id{};
};
// 201 → OrgUserDetailView
struct GetOrgUser : WorkspaceCommand<CommandKind::GetOrgUser, OrgUserDetailView> {
  ReplySlot reply{};
  std::string user_id{};
};
// 202 → nothing
struct OrgDeviceAction : WorkspaceCommand<CommandKind::OrgDeviceAction, void> {
  ReplySlot reply{};
  std::string device_id{};
  std::string action{};
};
// 203 → nothing
struct SetWorkspaceArchived : WorkspaceCommand<CommandKind::SetWorkspaceArchived, void> {
  ReplySlot reply{};
  std::string workspace_id{};
  bool archived = false;
};
// 204 → nothing
struct SetProfile : WorkspaceCommand<CommandKind::SetProfile, void> {
  ReplySlot reply{};
  std::string status_emoji{};
  std::string status_text{};
  std::string timezone{};
  std::string phone{};
  // The flags of this payload differ in polarity. Left at false, contact_visible keeps contact
  // details hidden, while not_findable, hide_read_receipts, not_in_directory and no_unsecured_dms
  // leave the user findable, receipts shown, the directory entry in place and unsecured messages
  // accepted. Check the direction before binding one to a switch.
  bool contact_visible = false;
  std::string avatar{};
  // Three bools in a row: a positional caller that mixes them up gets no compile error.
  bool not_findable = false;
  bool hide_read_receipts = false;
  bool not_in_directory = false;
  std::string title{};
  bool no_unsecured_dms = false;
};
// 205 → map from text (user id) to UserProfile
struct UserProfiles : WorkspaceCommand<CommandKind::UserProfiles, TextMap<proto::UserProfile>> {
  ReplySlot reply{};
};
// 206 → map from text (workspace id) to a map from text (user id) to WorkspaceProfile
struct WorkspaceProfiles
    : WorkspaceCommand<CommandKind::WorkspaceProfiles, TextMap<TextMap<proto::WorkspaceProfile>>> {
  // Look up the workspace id first and the user id in the inner map; a user can have a different
  // profile in each workspace.
  ReplySlot reply{};
};
// 207 → nothing
struct SetWorkspaceProfile : WorkspaceCommand<CommandKind::SetWorkspaceProfile, void> {
  ReplySlot reply{};
  std::string workspace_id{};
  // No profile at all is distinct from a profile with empty fields, so don't replace std::nullopt
  // with a default-constructed record.
  std::optional<proto::WorkspaceProfile> profile{};
};
// 208 → OrgSettingsView
struct GetOrgSettings : WorkspaceCommand<CommandKind::GetOrgSettings, OrgSettingsView> { ReplySlot reply{}; };
// 209 → OrgSettingsView
struct SetOrgSettings : WorkspaceCommand<CommandKind::SetOrgSettings, OrgSettingsView> {
  // The reply has the same type as that of GetOrgSettings, so a caller can refresh its view from
  // the answer without a second request.
  ReplySlot reply{};
  bool giphy_enabled = false;
  bool reporting_enabled = false;
  // A number among flags: a bool that slips into this position by a miscount could convert to 0 or
  // 1 day.
  std::uint32_t blob_retention_days = 0;
  bool link_previews_enabled = false;
  bool private_presence_enabled = false;
  bool read_receipts_enabled = false;
  bool typing_indicators_enabled = false;
  bool is_read_only = false;
  // Not tied to is_read_only by the payload: a reason can travel with the flag off, and the flag
  // can be on with an empty reason.
  std::string read_only_reason{};
  bool message_backup_enabled = false;
};
// 210 → OrgSettingsView
struct SetGiphyKey : WorkspaceCommand<CommandKind::SetGiphyKey, OrgSettingsView> {
  ReplySlot reply{};
  // Sent by its own command; SetOrgSettings has the on/off flag but no field for the key, so
  // saving the settings does not involve it.
  std::string api_key{};
};
// 211 → list of CustomEmoji
struct ListCustomEmojis : WorkspaceCommand<CommandKind::ListCustomEmojis, std::vector<proto::CustomEmoji>> {
  ReplySlot reply{};
  std::string workspace_id{};
};
// 212 → nothing
struct SetCustomEmoji : WorkspaceCommand<CommandKind::SetCustomEmoji, void> {
  ReplySlot reply{};
  std::string workspace_id{};
  // Together with the workspace id this names the emoji, and DeleteCustomEmoji identifies it by
  // the same pair.
  std::string name{};
  std::string image{};
};
// 213 → nothing
struct DeleteCustomEmoji : WorkspaceCommand<CommandKind::DeleteCustomEmoji, void> {
  ReplySlot reply{};
  std::string workspace_id{};
  std::string name{};
};
// 218 → nothing
struct ReportMessage : WorkspaceCommand<CommandKind::ReportMessage, void> {
  ReplySlot reply{};
  std::string conv{};
  std::string msg_id{};
  // The report carries the sender, text and time as the caller supplies them, beside the message
  // id. Five strings stand in a row here, so their order needs care.
  std::string sender{};
  std::string body{};
  std::string reason{};
  // Unsigned, unlike the signed times of the scheduling payloads: a time of -1 would turn into
  // 18446744073709551615.
  std::uint64_t sent_at = 0;
};

}  // namespace velnor::commands
