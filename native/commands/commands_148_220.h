/*
 * Declares plain aggregate payloads that bind a command number to its reply type at compile time
 * and hold the arguments by value; nothing here validates or sends them. Because aggregates are
 * filled by position, the order of the fields is part of the contract with the code that builds a
 * payload and the code that unpacks it. Ids link several commands: one reply yields an id that a
 * later payload takes, as with join requests and workspace invitations. Where the reply is an
 * optional event, an empty optional is still a success and differs from an error.
 */
#pragma once
// The payloads of the core commands 148 to 220, in their fixed order. Each payload carries its arguments in
// declaration order behind its reply slot (the base); the comment names what a successful reply carries.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "native/commands/core_command.h"
#include "native/commands/reply_records.h"

namespace velnor::commands {

// 148 → nothing
struct SetScheduledVar : Command<CommandKind::SetScheduledVar, void> {
  // Two adjacent strings: a caller that swaps key and value still compiles, so check the order at
  // the call site.
  std::string key{};
  std::string value{};
};
// 149 → map from text (variable name) to text (value)
struct ScheduledVars : Command<CommandKind::ScheduledVars, ::velnor::ScheduledVars> {};
// 150 → nothing
struct RemoveScheduledVar : Command<CommandKind::RemoveScheduledVar, void> {
  std::string key{};
};
// 151 → nothing
struct SetBookmark : Command<CommandKind::SetBookmark, void> {
  std::string conversation{};
  std::string message_id{};
  // One command covers both directions: true sets the bookmark, and the default false clears it.
  bool on = false;
  // Milliseconds need 64 bits here: a signed 32-bit count ends at 2,147,483,647 ms, which is under
  // 25 days.
  std::int64_t saved_at_ms = 0;
  std::string note{};
};
// 152 → list of Bookmark
struct ListBookmarks : Command<CommandKind::ListBookmarks, std::vector<proto::Bookmark>> {};
// 153 → nothing
struct SetConversationArchived : Command<CommandKind::SetConversationArchived, void> {
  std::string conversation{};
  bool archived = false;
  // Travels with both values of archived; nothing in the payload ties the time to the flag, so a
  // caller that leaves it out sends 0.
  std::int64_t archived_at_ms = 0;
};
// 154 → list of ArchivedConversationView
struct ListArchivedConversations : Command<CommandKind::ListArchivedConversations, std::vector<ArchivedConversationView>> {};
// 155 → list of text (ids of the users online)
struct ListPresence : Command<CommandKind::ListPresence, std::vector<std::string>> {
  std::string conversation{};
};
// 156 → list of UserPresence
struct ListUserPresence : Command<CommandKind::ListUserPresence, std::vector<proto::UserPresence>> {
  // Owned copies of the ids, so the payload stays valid after the caller's own list is gone. The
  // default is an empty list, not an absent one.
  std::vector<std::string> users{};
};
// 157 → PresenceSettings
struct GetPresenceSettings : Command<CommandKind::GetPresenceSettings, proto::PresenceSettings> {};
// 158 → PresenceSettings
struct SetPresenceMode : Command<CommandKind::SetPresenceMode, proto::PresenceSettings> {
  // Free text rather than an enum: the compiler accepts a misspelt mode, so a bad value can show
  // up only when the command is served.
  std::string mode{};
};
// 159 → PresenceSettings
struct SetAwayTimeout : Command<CommandKind::SetAwayTimeout, proto::PresenceSettings> {
  // Whole minutes, unlike the second and millisecond fields nearby: a ten-minute timeout is 10,
  // not 600. Being unsigned, it has no room for a negative "off" value.
  std::uint32_t minutes = 0;
};
// 160 → text (the new workspace's id)
struct CreateWorkspace : Command<CommandKind::CreateWorkspace, std::string> {
  // Comes before the display name, and both are strings. RequestJoinWorkspace addresses a
  // workspace by slug, while most workspace payloads take the id that this command replies with.
  std::string slug{};
  std::string name{};
  std::string icon{};
};
// 161 → InviteToken
struct MintInvite : Command<CommandKind::MintInvite, InviteToken> {
  std::string workspace_id{};
  // Seconds, not milliseconds: seven days is 7 * 86,400 = 604,800. A millisecond value passed by
  // mistake would ask for a life a thousand times longer.
  std::int64_t ttl_seconds = 0;
  // Signed, so zero and negative counts fit the type; the payload does not reject them or give
  // them a meaning of their own.
  std::int32_t max_uses = 0;
  std::string admit_mode{};
};
// 162 → JoinRequestStatus
struct RedeemInvite : Command<CommandKind::RedeemInvite, JoinRequestStatus> {
  std::string token{};
};
// 163 → InvitePreviewView
struct PreviewInvite : Command<CommandKind::PreviewInvite, InvitePreviewView> {
  std::string token{};
};
// 164 → list of Invite
struct ListInvites : Command<CommandKind::ListInvites, std::vector<proto::Invite>> {
  std::string workspace_id{};
};
// 165 → nothing
struct RevokeInvite : Command<CommandKind::RevokeInvite, void> {
  // Revoking takes the token itself and no workspace id, the same handle that PreviewInvite and
  // RedeemInvite use.
  std::string token{};
};
// 166 → nothing
struct RemoveOpenMember : Command<CommandKind::RemoveOpenMember, void> {
  std::string conv{};
  std::string user_id{};
};
// 167 → text (the channel's name as the server confirms it)
struct RenameChannel : Command<CommandKind::RenameChannel, std::string> {
  std::string conv{};
  // The name asked for. The reply carries the confirmed one, so update local state from the reply
  // rather than from this field.
  std::string name{};
};
// 168 → nothing
struct SetOpenChannelArchived : Command<CommandKind::SetOpenChannelArchived, void> {
  std::string conv{};
  bool archived = false;
};
// 169 → nothing
struct SetOpenChannelAutoJoin : Command<CommandKind::SetOpenChannelAutoJoin, void> {
  std::string conv{};
  bool auto_join = false;
};
// 170 → pair: dropped list of text, then invited list of text
struct TransferOpenChannel : Command<CommandKind::TransferOpenChannel, TransferResult> {
  std::string conv{};
  // The workspace that goes with the transfer, placed between the channel id and the policy. All
  // three are strings, so a wrong order compiles.
  std::string workspace_id{};
  std::string member_policy{};
};
// 171 → nothing
struct AddOpenMember : Command<CommandKind::AddOpenMember, void> {
  std::string conv{};
  std::string user_id{};
};
// 172 → nothing
struct SetOpenChannelAdmission : Command<CommandKind::SetOpenChannelAdmission, void> {
  std::string conv{};
  std::string admission{};
};
// 173 → nothing
struct LeaveOpenChannel : Command<CommandKind::LeaveOpenChannel, void> {
  // No user id, unlike RemoveOpenMember: the payload names just the channel to leave.
  std::string conv{};
};
// 174 → nothing
struct BlockOpenMember : Command<CommandKind::BlockOpenMember, void> {
  std::string conv{};
  std::string user_id{};
};
// 175 → nothing
struct UnblockOpenMember : Command<CommandKind::UnblockOpenMember, void> {
  std::string conv{};
  std::string user_id{};
};
// 176 → list of text (user ids)
struct ListBlockedOpenMembers : Command<CommandKind::ListBlockedOpenMembers, std::vector<std::string>> {
  std::string conv{};
};
// 177 → uint64 (the join request's id)
struct RequestJoinWorkspace : Command<CommandKind::RequestJoinWorkspace, std::uint64_t> {
  // The slug, not the workspace id. The uint64 in the reply identifies the request and is what
  // DecideJoinRequest takes as request_id.
  std::string slug{};
  std::string message{};
};
// 178 → list of JoinRequest
struct ListJoinRequests : Command<CommandKind::ListJoinRequests, std::vector<proto::JoinRequest>> {
  std::string workspace_id{};
};
// 179 → nothing
struct DecideJoinRequest : Command<CommandKind::DecideJoinRequest, void> {
  // Identifies the request without a workspace id beside it, so a caller must keep the id of the
  // request it means to decide.
  std::uint64_t request_id = 0;
  // Defaults to refusal: a payload with just the id filled in, such as {request 42}, carries
  // approve = false.
  bool approve = false;
};
// 180 → list of WorkspaceMember
struct ListWorkspaceMembers : Command<CommandKind::ListWorkspaceMembers, std::vector<proto::WorkspaceMember>> {
  std::string workspace_id{};
};
// 181 → list of UserMatch
struct SearchUsers : Command<CommandKind::SearchUsers, std::vector<proto::UserMatch>> {
  std::string workspace_id{};
  std::string query{};
};
// 182 → WorkspaceDirectoryView
struct ListWorkspaceDirectory : Command<CommandKind::ListWorkspaceDirectory, WorkspaceDirectoryView> {
  std::string workspace_id{};
};
// 183 → nothing
struct SetDirectoryHidden : Command<CommandKind::SetDirectoryHidden, void> {
  std::string workspace_id{};
  std::string user_id{};
  bool hidden = false;
};
// 184 → OffboardSummary
struct RemoveFromWorkspace : Command<CommandKind::RemoveFromWorkspace, OffboardSummary> {
  std::string workspace_id{};
  std::string user_id{};
};
// 185 → nothing
struct AddToWorkspace : Command<CommandKind::AddToWorkspace, void> {
  std::string workspace_id{};
  std::string user_id{};
  std::string role{};
};
// 186 → nothing
struct SetWorkspaceRole : Command<CommandKind::SetWorkspaceRole, void> {
  std::string workspace_id{};
  std::string user_id{};
  std::string role{};
};
// 187 → list of WorkspaceChannel
struct ListWorkspaceChannels : Command<CommandKind::ListWorkspaceChannels, std::vector<proto::WorkspaceChannel>> {
  std::string workspace_id{};
};
// 188 → nothing
struct SetWorkspaceSettings : Command<CommandKind::SetWorkspaceSettings, void> {
  std::string workspace_id{};
  // Plain bools cannot say "leave as it is". A caller that wants to change one switch must fill in
  // the current values of the others, or they go out as false and the icon as empty text.
  bool restrict_create_public = false;
  bool restrict_create_private = false;
  bool restrict_invite_member = false;
  bool restrict_invite_guest = false;
  std::string icon{};
  // The sense flips here: true turns the directory on, whereas true in the restrict_ fields limits
  // something. A default payload therefore has no restrictions and the directory off.
  bool directory_enabled = false;
  bool restrict_directory_opt_out = false;
};
// 189 → nothing
struct SetWorkspaceJoinRules : Command<CommandKind::SetWorkspaceJoinRules, void> {
  std::string workspace_id{};
  // Separate from the domain list: the type lets this be true while auto_join_domains is filled,
  // or false with both the list and the mode empty.
  bool auto_join_all_users = false;
  std::vector<std::string> auto_join_domains{};
  std::string auto_join_mode{};
  std::string join_policy{};
};
// 190 → list of JoinableWorkspace
struct ListJoinableWorkspaces : Command<CommandKind::ListJoinableWorkspaces, std::vector<proto::JoinableWorkspace>> {};
// 191 → uint64 (the invitation's id)
struct InviteUserToWorkspace : Command<CommandKind::InviteUserToWorkspace, std::uint64_t> {
  std::string workspace_id{};
  // The person invited. The id in the reply is the uint64 that RevokeWorkspaceInvitation and
  // RespondToInvitation carry as invitation_id.
  std::string user_id{};
  std::string role{};
  std::string message{};
};
// 192 → list of WorkspaceInvitation
struct ListMyInvitations : Command<CommandKind::ListMyInvitations, std::vector<proto::WorkspaceInvitation>> {};
// 193 → text (the invitation's workspace id)
struct RespondToInvitation : Command<CommandKind::RespondToInvitation, std::string> {
  std::uint64_t invitation_id = 0;
  // False, the default, declines, so set it explicitly when accepting. The workspace need not be
  // known beforehand, since the reply names it.
  bool accept = false;
};
// 194 → list of WorkspaceInvitation
struct ListWorkspaceInvitations : Command<CommandKind::ListWorkspaceInvitations, std::vector<proto::WorkspaceInvitation>> {
  std::string workspace_id{};
};
// 195 → nothing
struct RevokeWorkspaceInvitation : Command<CommandKind::RevokeWorkspaceInvitation, void> {
  std::uint64_t invitation_id = 0;
};
// 196 → list of OrgWorkspace
struct ListAllWorkspaces : Command<CommandKind::ListAllWorkspaces, std::vector<proto::OrgWorkspace>> {};
// 197 → OrgAdminsView
struct ListOrgAdmins : Command<CommandKind::ListOrgAdmins, OrgAdminsView> {};
// 198 → nothing
struct SetOrgAdmin : Command<CommandKind::SetOrgAdmin, void> {
  std::string user_id{};
  // Grants when true and withdraws when false. The default is withdrawal, so a forgotten flag does
  // not grant anything.
  bool grant = false;
};
// 199 → list of OrgUser
struct ListOrgDevices : Command<CommandKind::ListOrgDevices, std::vector<proto::OrgUser>> {};
// 200 → uint32 (the number of devices purged)
struct PurgeRevokedDevices : Command<CommandKind::PurgeRevokedDevices, std::uint32_t> {
  std::string user_id{};
};
// 201 → OrgUserDetailView
struct GetOrgUser : Command<CommandKind::GetOrgUser, OrgUserDetailView> {
  std::string user_id{};
};
// 202 → nothing
struct OrgDeviceAction : Command<CommandKind::OrgDeviceAction, void> {
  std::string device_id{};
  // The operation is chosen by text, so a new or misspelt action compiles without any change to
  // this type.
  std::string action{};
};
// 203 → nothing
struct SetWorkspaceArchived : Command<CommandKind::SetWorkspaceArchived, void> {
  std::string workspace_id{};
  bool archived = false;
};
// 204 → nothing
struct SetProfile : Command<CommandKind::SetProfile, void> {
  // Carries the whole profile at once, with no marker for an unchanged field. To edit the status
  // text alone, start from the current profile and copy the rest, or the others go out as empty
  // text and false.
  std::string status_emoji{};
  std::string status_text{};
  std::string timezone{};
  std::string phone{};
  bool contact_visible = false;
  std::string avatar{};
  // Stated as a negative, like not_in_directory and no_unsecured_dms: true withdraws something and
  // the default false leaves it open. contact_visible above runs the other way, so do not fill
  // these flags as one group.
  bool not_findable = false;
  bool hide_read_receipts = false;
  bool not_in_directory = false;
  std::string title{};
  bool no_unsecured_dms = false;
};
// 205 → map from text (user id) to UserProfile
struct UserProfiles : Command<CommandKind::UserProfiles, TextMap<proto::UserProfile>> {};
// 206 → map from text (workspace id) to a map from text (user id) to WorkspaceProfile
struct WorkspaceProfiles : Command<CommandKind::WorkspaceProfiles, TextMap<TextMap<proto::WorkspaceProfile>>> {};
// 207 → nothing
struct SetWorkspaceProfile : Command<CommandKind::SetWorkspaceProfile, void> {
  std::string workspace_id{};
  // Keeps "no profile" apart from "a profile with empty fields": the default, or {} at this
  // position, is nullopt, while a default-built WorkspaceProfile makes the optional hold a value.
  std::optional<proto::WorkspaceProfile> profile{};
};
// 208 → OrgSettingsView
struct GetOrgSettings : Command<CommandKind::GetOrgSettings, OrgSettingsView> {};
// 209 → OrgSettingsView
struct SetOrgSettings : Command<CommandKind::SetOrgSettings, OrgSettingsView> {
  // A full set of settings, not a patch: fields left out go out as false, 0 or empty text. Begin
  // with the OrgSettingsView from GetOrgSettings and change what differs.
  bool giphy_enabled = false;
  bool reporting_enabled = false;
  // Counted in days, so 30 is thirty days. An omitted value travels as 0, and the payload cannot
  // tell that from a 0 chosen on purpose.
  std::uint32_t blob_retention_days = 0;
  bool link_previews_enabled = false;
  bool private_presence_enabled = false;
  bool read_receipts_enabled = false;
  bool typing_indicators_enabled = false;
  bool is_read_only = false;
  std::string read_only_reason{};
  bool message_backup_enabled = false;
};
// 210 → OrgSettingsView
struct SetGiphyKey : Command<CommandKind::SetGiphyKey, OrgSettingsView> {
  // Sent apart from SetOrgSettings, so saving the switches there does not require having the key
  // at hand.
  std::string api_key{};
};
// 211 → list of CustomEmoji
struct ListCustomEmojis : Command<CommandKind::ListCustomEmojis, std::vector<proto::CustomEmoji>> {
  std::string workspace_id{};
};
// 212 → nothing
struct SetCustomEmoji : Command<CommandKind::SetCustomEmoji, void> {
  std::string workspace_id{};
  std::string name{};
  std::string image{};
};
// 213 → nothing
struct DeleteCustomEmoji : Command<CommandKind::DeleteCustomEmoji, void> {
  std::string workspace_id{};
  std::string name{};
};
// 214 → bool (other_active of the server's answer)
struct SelfPresence : Command<CommandKind::SelfPresence, bool> {
  // Two adjacent bools with independent meanings: {true, false} is focused and not snoozed, and
  // swapping them compiles.
  bool focused = false;
  bool snoozed = false;
};
// 215 → nothing
struct SendTyping : Command<CommandKind::SendTyping, void> {
  std::string conv{};
};
// 216 → nothing
struct SendPluginSignal : Command<CommandKind::SendPluginSignal, void> {
  std::string conv{};
  // Four strings in a row; the order is conversation, plugin, recipient, payload. An empty to_user
  // is representable but is not distinct from one left unset.
  std::string plugin_id{};
  std::string to_user{};
  std::string payload{};
};
// 217 → nothing
struct HuddleRing : Command<CommandKind::HuddleRing, void> {
  std::string conv{};
};
// 218 → nothing
struct ReportMessage : Command<CommandKind::ReportMessage, void> {
  std::string conv{};
  std::string msg_id{};
  std::string sender{};
  // The reported text travels with the report, beside the message id and sender, so the payload
  // does not depend on looking the message up again.
  std::string body{};
  std::string reason{};
  // Unsigned and without a unit in its name, unlike the signed _ms fields above. Brace
  // initialization rejects a non-constant int64 here as narrowing, so convert explicitly and rule
  // out negatives first: -1 would become 18,446,744,073,709,551,615.
  std::uint64_t sent_at = 0;
};
// 219 → optional CoreEvent
struct ApplyInboundEvent : Command<CommandKind::ApplyInboundEvent, std::optional<CoreEvent>> {};
// 220 → optional CoreEvent
struct PollEvents : Command<CommandKind::PollEvents, std::optional<CoreEvent>> {};

}  // namespace velnor::commands
