#pragma once
// The bodies of the client's requests, one struct per request, and the oneof that a ClientFrame carries.
// The client only ever writes these. Every field is sent only when it holds a non-default value; a nested
// message is sent whenever it is present, even with every field at its default.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <algorithm>
#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "proto/messages.h"

namespace velnor::proto {

// Body of `hello` (request tag 1).
struct HelloRequest {
  std::uint32_t protocol_version = 0;
  std::uint32_t min_supported = 0;
  std::string device_id{};
  std::vector<StreamCursor> resume{};
  std::string client_name{};
  std::string platform{};
  bool operator==(const HelloRequest&) const = default;
};

// Body of `register_device` (request tag 2).
struct RegisterDeviceRequest {
  std::string auth{};
  std::string device_name{};
  bool operator==(const RegisterDeviceRequest&) const = default;
};

// Body of `publish_key_packages` (request tag 3).
struct PublishKeyPackagesRequest {
  std::vector<KeyPackage> key_packages{};
  std::optional<DeviceAttestation> attestation{};
  bool operator==(const PublishKeyPackagesRequest&) const = default;
};

// Body of `fetch_key_packages` (request tag 4).
struct FetchKeyPackagesRequest {
  std::string user_id{};
  bool operator==(const FetchKeyPackagesRequest&) const = default;
};

// Body of `resolve_approval` (request tag 5).
struct ResolveApprovalRequest {
  std::string request_id{};
  bool approved = false;
  bool operator==(const ResolveApprovalRequest&) const = default;
};

// Body of `request_approval` (request tag 8).
struct RequestApprovalRequest {
  std::string device_name{};
  std::string fingerprint{};
  bool operator==(const RequestApprovalRequest&) const = default;
};

// Body of `fetch_device_key_package` (request tag 9).
struct FetchDeviceKeyPackageRequest {
  std::string device_id{};
  bool operator==(const FetchDeviceKeyPackageRequest&) const = default;
};

// Body of `create_conversation` (request tag 10).
struct CreateConversationRequest {
  std::string id{};
  std::string kind{};
  std::string name{};
  std::string topic{};
  std::string peer{};
  std::string workspace_id{};
  std::vector<std::string> members{};
  bool operator==(const CreateConversationRequest&) const = default;
};

// Body of `list_conversations` (request tag 11).
struct ListConversationsRequest {
  bool operator==(const ListConversationsRequest&) const = default;
};

// Body of `find_dm` (request tag 12).
struct FindDmRequest {
  std::string peer{};
  std::string workspace_id{};
  bool operator==(const FindDmRequest&) const = default;
};

// Body of `post_open` (request tag 13).
struct PostOpenRequest {
  std::optional<OpenPost> post{};
  bool operator==(const PostOpenRequest&) const = default;
};

// Body of `join_open_channel` (request tag 14).
struct JoinOpenChannelRequest {
  std::string conv{};
  bool operator==(const JoinOpenChannelRequest&) const = default;
};

// Body of `list_open_channels` (request tag 15).
struct ListOpenChannelsRequest {
  bool operator==(const ListOpenChannelsRequest&) const = default;
};

// Body of `open_history` (request tag 16).
struct OpenHistoryRequest {
  std::string conversation{};
  std::uint64_t before_seq = 0;
  std::uint32_t limit = 0;
  std::uint64_t after_seq = 0;
  bool operator==(const OpenHistoryRequest&) const = default;
};

// Body of `open_search` (request tag 17).
struct OpenSearchRequest {
  std::string query{};
  std::uint32_t limit = 0;
  std::string conv{};
  bool operator==(const OpenSearchRequest&) const = default;
};

// Body of `remove_device` (request tag 18).
struct RemoveDeviceRequest {
  std::string device_id{};
  bool operator==(const RemoveDeviceRequest&) const = default;
};

// Body of `report_message` (request tag 19).
struct ReportMessageRequest {
  std::string conv{};
  std::string msg_id{};
  std::string sender{};
  std::string body{};
  std::string reason{};
  std::uint64_t sent_at = 0;
  bool operator==(const ReportMessageRequest&) const = default;
};

// Body of `update_topic` (request tag 20).
struct UpdateTopicRequest {
  std::string conv{};
  std::string topic{};
  bool operator==(const UpdateTopicRequest&) const = default;
};

// Body of `list_workspaces` (request tag 21).
struct ListWorkspacesRequest {
  bool operator==(const ListWorkspacesRequest&) const = default;
};

// Body of `create_workspace` (request tag 22).
struct CreateWorkspaceRequest {
  std::string slug{};
  std::string name{};
  std::string icon{};
  bool operator==(const CreateWorkspaceRequest&) const = default;
};

// Body of `mint_invite` (request tag 23).
struct MintInviteRequest {
  std::string workspace_id{};
  std::int64_t ttl_seconds = 0;
  std::int32_t max_uses = 0;
  std::string admit_mode{};
  bool operator==(const MintInviteRequest&) const = default;
};

// Body of `redeem_invite` (request tag 24).
struct RedeemInviteRequest {
  std::string token{};
  bool operator==(const RedeemInviteRequest&) const = default;
};

// Body of `list_invites` (request tag 25).
struct ListInvitesRequest {
  std::string workspace_id{};
  bool operator==(const ListInvitesRequest&) const = default;
};

// Body of `revoke_invite` (request tag 26).
struct RevokeInviteRequest {
  std::string token{};
  bool operator==(const RevokeInviteRequest&) const = default;
};

// Body of `request_join` (request tag 27).
struct RequestJoinRequest {
  std::string slug{};
  std::string message{};
  bool operator==(const RequestJoinRequest&) const = default;
};

// Body of `list_join_requests` (request tag 28).
struct ListJoinRequestsRequest {
  std::string workspace_id{};
  bool operator==(const ListJoinRequestsRequest&) const = default;
};

// Body of `decide_join_request` (request tag 29).
struct DecideJoinRequestRequest {
  std::uint64_t request_id = 0;
  bool approve = false;
  bool operator==(const DecideJoinRequestRequest&) const = default;
};

// Body of `list_workspace_members` (request tag 30).
struct ListWorkspaceMembersRequest {
  std::string workspace_id{};
  bool operator==(const ListWorkspaceMembersRequest&) const = default;
};

// Body of `remove_from_workspace` (request tag 31).
struct RemoveFromWorkspaceRequest {
  std::string workspace_id{};
  std::string user_id{};
  bool operator==(const RemoveFromWorkspaceRequest&) const = default;
};

// Body of `set_workspace_role` (request tag 32).
struct SetWorkspaceRoleRequest {
  std::string workspace_id{};
  std::string user_id{};
  std::string role{};
  bool operator==(const SetWorkspaceRoleRequest&) const = default;
};

// Body of `list_workspace_channels` (request tag 33).
struct ListWorkspaceChannelsRequest {
  std::string workspace_id{};
  bool operator==(const ListWorkspaceChannelsRequest&) const = default;
};

// Body of `set_workspace_settings` (request tag 34).
struct SetWorkspaceSettingsRequest {
  std::string workspace_id{};
  bool restrict_create_public = false;
  bool restrict_create_private = false;
  bool restrict_invite_member = false;
  bool restrict_invite_guest = false;
  std::string icon{};
  bool directory_enabled = false;
  bool restrict_directory_opt_out = false;
  bool operator==(const SetWorkspaceSettingsRequest&) const = default;
};

// Body of `list_all_workspaces` (request tag 35).
struct ListAllWorkspacesRequest {
  bool operator==(const ListAllWorkspacesRequest&) const = default;
};

// Body of `set_workspace_archived` (request tag 36).
struct SetWorkspaceArchivedRequest {
  std::string workspace_id{};
  bool archived = false;
  bool operator==(const SetWorkspaceArchivedRequest&) const = default;
};

// Body of `list_my_devices` (request tag 37).
struct ListMyDevicesRequest {
  bool operator==(const ListMyDevicesRequest&) const = default;
};

// Body of `set_read_cursor` (request tag 38).
struct SetReadCursorRequest {
  std::string conversation{};
  std::int64_t last_read_ms = 0;
  bool operator==(const SetReadCursorRequest&) const = default;
};

// Body of `list_read_cursors` (request tag 39).
struct ListReadCursorsRequest {
  bool operator==(const ListReadCursorsRequest&) const = default;
};

// Body of `save_draft` (request tag 40).
struct SaveDraftRequest {
  std::string conversation{};
  std::string text{};
  std::string reply_to{};
  std::int64_t saved_at_ms = 0;
  bool operator==(const SaveDraftRequest&) const = default;
};

// Body of `list_drafts` (request tag 41).
struct ListDraftsRequest {
  bool operator==(const ListDraftsRequest&) const = default;
};

// Body of `list_presence` (request tag 42).
struct ListPresenceRequest {
  std::string conversation{};
  bool operator==(const ListPresenceRequest&) const = default;
};

// Body of `set_org_admin` (request tag 44).
struct SetOrgAdminRequest {
  std::string user_id{};
  bool grant = false;
  bool operator==(const SetOrgAdminRequest&) const = default;
};

// Body of `list_org_admins` (request tag 45).
struct ListOrgAdminsRequest {
  bool operator==(const ListOrgAdminsRequest&) const = default;
};

// Body of `remove_open_member` (request tag 46).
struct RemoveOpenMemberRequest {
  std::string conv{};
  std::string user_id{};
  bool operator==(const RemoveOpenMemberRequest&) const = default;
};

// Body of `set_open_channel_archived` (request tag 47).
struct SetOpenChannelArchivedRequest {
  std::string conv{};
  bool archived = false;
  bool operator==(const SetOpenChannelArchivedRequest&) const = default;
};

// Body of `set_display_name` (request tag 48).
struct SetDisplayNameRequest {
  std::string display_name{};
  bool operator==(const SetDisplayNameRequest&) const = default;
};

// Body of `add_open_member` (request tag 49).
struct AddOpenMemberRequest {
  std::string conv{};
  std::string user_id{};
  bool operator==(const AddOpenMemberRequest&) const = default;
};

// Body of `set_open_channel_admission` (request tag 50).
struct SetOpenChannelAdmissionRequest {
  std::string conv{};
  std::string admission{};
  bool operator==(const SetOpenChannelAdmissionRequest&) const = default;
};

// Body of `leave_open_channel` (request tag 51).
struct LeaveOpenChannelRequest {
  std::string conv{};
  bool operator==(const LeaveOpenChannelRequest&) const = default;
};

// Body of `block_open_member` (request tag 52).
struct BlockOpenMemberRequest {
  std::string conv{};
  std::string user_id{};
  bool operator==(const BlockOpenMemberRequest&) const = default;
};

// Body of `unblock_open_member` (request tag 53).
struct UnblockOpenMemberRequest {
  std::string conv{};
  std::string user_id{};
  bool operator==(const UnblockOpenMemberRequest&) const = default;
};

// Body of `list_blocked_open_members` (request tag 54).
struct ListBlockedOpenMembersRequest {
  std::string conv{};
  bool operator==(const ListBlockedOpenMembersRequest&) const = default;
};

// Body of `set_profile` (request tag 55).
struct SetProfileRequest {
  std::optional<UserProfile> profile{};
  bool operator==(const SetProfileRequest&) const = default;
};

// Body of `get_org_settings` (request tag 56).
struct GetOrgSettingsRequest {
  bool operator==(const GetOrgSettingsRequest&) const = default;
};

// Body of `set_org_settings` (request tag 57).
struct SetOrgSettingsRequest {
  std::optional<OrgSettings> settings{};
  bool operator==(const SetOrgSettingsRequest&) const = default;
};

// Body of `self_presence` (request tag 58).
struct SelfPresenceRequest {
  bool focused = false;
  bool snoozed = false;
  bool operator==(const SelfPresenceRequest&) const = default;
};

// Body of `approve_device` (request tag 59).
struct ApproveDeviceRequest {
  std::string device_id{};
  bool operator==(const ApproveDeviceRequest&) const = default;
};

// Body of `backup_identity` (request tag 60).
struct BackupIdentityRequest {
  std::string sealed_identity{};
  bool operator==(const BackupIdentityRequest&) const = default;
};

// Body of `fetch_identity_backup` (request tag 61).
struct FetchIdentityBackupRequest {
  bool operator==(const FetchIdentityBackupRequest&) const = default;
};

// Body of `self_approve` (request tag 62).
struct SelfApproveRequest {
  Bytes signature{};
  bool operator==(const SelfApproveRequest&) const = default;
};

// Body of `set_giphy_key` (request tag 63).
struct SetGiphyKeyRequest {
  std::string api_key{};
  bool operator==(const SetGiphyKeyRequest&) const = default;
};

// Body of `send_typing` (request tag 64).
struct SendTypingRequest {
  std::string conv{};
  bool operator==(const SendTypingRequest&) const = default;
};

// Body of `set_open_channel_auto_join` (request tag 65).
struct SetOpenChannelAutoJoinRequest {
  std::string conv{};
  bool auto_join = false;
  bool operator==(const SetOpenChannelAutoJoinRequest&) const = default;
};

// Body of `search_users` (request tag 66).
struct SearchUsersRequest {
  std::string workspace_id{};
  std::string query{};
  bool operator==(const SearchUsersRequest&) const = default;
};

// Body of `register_push_token` (request tag 67).
struct RegisterPushTokenRequest {
  std::string platform{};
  std::string token{};
  bool operator==(const RegisterPushTokenRequest&) const = default;
};

// Body of `test_push` (request tag 68).
struct TestPushRequest {
  bool operator==(const TestPushRequest&) const = default;
};

// Body of `set_channel_role` (request tag 69).
struct SetChannelRoleRequest {
  std::string conv{};
  std::string user_id{};
  std::string role{};
  bool operator==(const SetChannelRoleRequest&) const = default;
};

// Body of `mute_member` (request tag 70).
struct MuteMemberRequest {
  std::string conv{};
  std::string user_id{};
  std::uint32_t duration_secs = 0;
  std::string reason{};
  bool operator==(const MuteMemberRequest&) const = default;
};

// Body of `unmute_member` (request tag 71).
struct UnmuteMemberRequest {
  std::string conv{};
  std::string user_id{};
  bool operator==(const UnmuteMemberRequest&) const = default;
};

// Body of `set_channel_mode` (request tag 72).
struct SetChannelModeRequest {
  std::string conv{};
  bool mods_only = false;
  bool thread_only = false;
  bool meeting_gated = false;
  bool operator==(const SetChannelModeRequest&) const = default;
};

// Body of `set_channel_slow_mode` (request tag 73).
struct SetChannelSlowModeRequest {
  std::string conv{};
  std::uint32_t slow_mode_secs = 0;
  bool operator==(const SetChannelSlowModeRequest&) const = default;
};

// Body of `pin_message` (request tag 74).
struct PinMessageRequest {
  std::string conv{};
  std::string message_id{};
  bool operator==(const PinMessageRequest&) const = default;
};

// Body of `unpin_message` (request tag 75).
struct UnpinMessageRequest {
  std::string conv{};
  std::string message_id{};
  bool operator==(const UnpinMessageRequest&) const = default;
};

// Body of `list_pinned` (request tag 76).
struct ListPinnedRequest {
  std::string conv{};
  bool operator==(const ListPinnedRequest&) const = default;
};

// Body of `delete_conversation` (request tag 77).
struct DeleteConversationRequest {
  std::string conv{};
  bool delete_ = false;
  bool operator==(const DeleteConversationRequest&) const = default;
};

// Body of `conversation_attestations` (request tag 78).
struct ConversationAttestationsRequest {
  std::string conv{};
  bool operator==(const ConversationAttestationsRequest&) const = default;
};

// Body of `list_org_devices` (request tag 79).
struct ListOrgDevicesRequest {
  bool operator==(const ListOrgDevicesRequest&) const = default;
};

// Body of `open_context` (request tag 80).
struct OpenContextRequest {
  std::string conversation{};
  std::string anchor_id{};
  std::uint32_t radius = 0;
  bool operator==(const OpenContextRequest&) const = default;
};

// Body of `list_user_presence` (request tag 81).
struct ListUserPresenceRequest {
  std::vector<std::string> user_ids{};
  bool operator==(const ListUserPresenceRequest&) const = default;
};

// Body of `get_presence_settings` (request tag 82).
struct GetPresenceSettingsRequest {
  bool operator==(const GetPresenceSettingsRequest&) const = default;
};

// Body of `list_custom_emojis` (request tag 83).
struct ListCustomEmojisRequest {
  std::string workspace_id{};
  bool operator==(const ListCustomEmojisRequest&) const = default;
};

// Body of `set_custom_emoji` (request tag 84).
struct SetCustomEmojiRequest {
  std::string workspace_id{};
  std::string name{};
  std::string image{};
  bool operator==(const SetCustomEmojiRequest&) const = default;
};

// Body of `delete_custom_emoji` (request tag 85).
struct DeleteCustomEmojiRequest {
  std::string workspace_id{};
  std::string name{};
  bool operator==(const DeleteCustomEmojiRequest&) const = default;
};

// Body of `list_read_receipts` (request tag 86).
struct ListReadReceiptsRequest {
  std::string conversation{};
  bool operator==(const ListReadReceiptsRequest&) const = default;
};

// Body of `set_presence_mode` (request tag 87).
struct SetPresenceModeRequest {
  std::string mode{};
  bool operator==(const SetPresenceModeRequest&) const = default;
};

// Body of `set_away_timeout` (request tag 88).
struct SetAwayTimeoutRequest {
  std::uint32_t minutes = 0;
  bool operator==(const SetAwayTimeoutRequest&) const = default;
};

// Body of `purge_revoked_devices` (request tag 89).
struct PurgeRevokedDevicesRequest {
  std::string user_id{};
  bool operator==(const PurgeRevokedDevicesRequest&) const = default;
};

// Body of `transfer_open_channel` (request tag 90).
struct TransferOpenChannelRequest {
  std::string conv{};
  std::string workspace_id{};
  std::string member_policy{};
  bool operator==(const TransferOpenChannelRequest&) const = default;
};

// Body of `set_bookmark` (request tag 91).
struct SetBookmarkRequest {
  std::string conversation{};
  std::string message_id{};
  bool on = false;
  std::int64_t saved_at_ms = 0;
  std::string note{};
  bool operator==(const SetBookmarkRequest&) const = default;
};

// Body of `list_bookmarks` (request tag 92).
struct ListBookmarksRequest {
  bool operator==(const ListBookmarksRequest&) const = default;
};

// Body of `set_channel_decorations` (request tag 93).
struct SetChannelDecorationsRequest {
  std::string conv{};
  std::vector<std::string> enabled_kinds{};
  bool operator==(const SetChannelDecorationsRequest&) const = default;
};

// Body of `set_channel_decoration_script` (request tag 94).
struct SetChannelDecorationScriptRequest {
  std::string conv{};
  std::string script_json{};
  bool operator==(const SetChannelDecorationScriptRequest&) const = default;
};

// Body of `schedule_post` (request tag 95).
struct SchedulePostRequest {
  std::optional<OpenPost> post{};
  std::int64_t send_at_ms = 0;
  bool operator==(const SchedulePostRequest&) const = default;
};

// Body of `list_scheduled` (request tag 96).
struct ListScheduledRequest {
  bool operator==(const ListScheduledRequest&) const = default;
};

// Body of `cancel_scheduled` (request tag 97).
struct CancelScheduledRequest {
  std::string id{};
  bool operator==(const CancelScheduledRequest&) const = default;
};

// Body of `open_attachments` (request tag 98).
struct OpenAttachmentsRequest {
  std::string conversation{};
  std::uint64_t before_seq = 0;
  std::uint32_t limit = 0;
  bool operator==(const OpenAttachmentsRequest&) const = default;
};

// Body of `set_public_view` (request tag 99).
struct SetPublicViewRequest {
  std::string conv{};
  bool enabled = false;
  bool operator==(const SetPublicViewRequest&) const = default;
};

// Body of `get_public_view` (request tag 100).
struct GetPublicViewRequest {
  std::string conv{};
  bool operator==(const GetPublicViewRequest&) const = default;
};

// Body of `set_message_decorations` (request tag 101).
struct SetMessageDecorationsRequest {
  std::string conv{};
  std::string message_id{};
  std::string decorations_json{};
  bool operator==(const SetMessageDecorationsRequest&) const = default;
};

// Body of `send_plugin_signal` (request tag 102).
struct SendPluginSignalRequest {
  std::string conv{};
  std::string plugin_id{};
  std::string to_user{};
  std::string payload{};
  bool operator==(const SendPluginSignalRequest&) const = default;
};

// Body of `list_workspace_directory` (request tag 103).
struct ListWorkspaceDirectoryRequest {
  std::string workspace_id{};
  bool operator==(const ListWorkspaceDirectoryRequest&) const = default;
};

// Body of `set_directory_hidden` (request tag 104).
struct SetDirectoryHiddenRequest {
  std::string workspace_id{};
  std::string user_id{};
  bool hidden = false;
  bool operator==(const SetDirectoryHiddenRequest&) const = default;
};

// Body of `set_workspace_plugin` (request tag 105).
struct SetWorkspacePluginRequest {
  std::string workspace_id{};
  std::string plugin_id{};
  bool enabled = false;
  bool operator==(const SetWorkspacePluginRequest&) const = default;
};

// Body of `set_channel_plugin_policy` (request tag 106).
struct SetChannelPluginPolicyRequest {
  std::string conv{};
  std::string plugin_id{};
  bool enabled = false;
  std::string create_scope{};
  std::string edit_scope{};
  bool operator==(const SetChannelPluginPolicyRequest&) const = default;
};

// Body of `reroute_messages` (request tag 107).
struct RerouteMessagesRequest {
  std::string conv{};
  std::string to_conv{};
  std::vector<std::string> message_ids{};
  std::string note{};
  std::string to_reply_to{};
  bool as_thread = false;
  bool operator==(const RerouteMessagesRequest&) const = default;
};

// Body of `set_conversation_archived` (request tag 108).
struct SetConversationArchivedRequest {
  std::string conversation{};
  bool archived = false;
  std::int64_t archived_at_ms = 0;
  bool operator==(const SetConversationArchivedRequest&) const = default;
};

// Body of `list_archived_conversations` (request tag 109).
struct ListArchivedConversationsRequest {
  bool operator==(const ListArchivedConversationsRequest&) const = default;
};

// Body of `find_personal_channel` (request tag 110).
struct FindPersonalChannelRequest {
  std::string workspace_id{};
  bool operator==(const FindPersonalChannelRequest&) const = default;
};

// Body of `consolidate_thread` (request tag 111).
struct ConsolidateThreadRequest {
  std::string conv{};
  std::vector<std::string> message_ids{};
  std::string root_id{};
  std::string note{};
  bool operator==(const ConsolidateThreadRequest&) const = default;
};

// Body of `set_focus_mode` (request tag 112).
struct SetFocusModeRequest {
  std::string conv{};
  bool focus_mode = false;
  bool operator==(const SetFocusModeRequest&) const = default;
};

// Body of `release_focus_thread` (request tag 113).
struct ReleaseFocusThreadRequest {
  std::string conv{};
  std::string root_id{};
  bool operator==(const ReleaseFocusThreadRequest&) const = default;
};

// Body of `preview_invite` (request tag 114).
struct PreviewInviteRequest {
  std::string token{};
  bool operator==(const PreviewInviteRequest&) const = default;
};

// Body of `set_workspace_join_rules` (request tag 115).
struct SetWorkspaceJoinRulesRequest {
  std::string workspace_id{};
  bool auto_join_all_users = false;
  std::vector<std::string> auto_join_domains{};
  std::string auto_join_mode{};
  std::string join_policy{};
  bool operator==(const SetWorkspaceJoinRulesRequest&) const = default;
};

// Body of `list_joinable_workspaces` (request tag 116).
struct ListJoinableWorkspacesRequest {
  bool operator==(const ListJoinableWorkspacesRequest&) const = default;
};

// Body of `invite_user_to_workspace` (request tag 117).
struct InviteUserToWorkspaceRequest {
  std::string workspace_id{};
  std::string user_id{};
  std::string role{};
  std::string message{};
  bool operator==(const InviteUserToWorkspaceRequest&) const = default;
};

// Body of `list_my_invitations` (request tag 118).
struct ListMyInvitationsRequest {
  bool operator==(const ListMyInvitationsRequest&) const = default;
};

// Body of `respond_to_invitation` (request tag 119).
struct RespondToInvitationRequest {
  std::uint64_t invitation_id = 0;
  bool accept = false;
  bool operator==(const RespondToInvitationRequest&) const = default;
};

// Body of `list_workspace_invitations` (request tag 120).
struct ListWorkspaceInvitationsRequest {
  std::string workspace_id{};
  bool operator==(const ListWorkspaceInvitationsRequest&) const = default;
};

// Body of `revoke_workspace_invitation` (request tag 121).
struct RevokeWorkspaceInvitationRequest {
  std::uint64_t invitation_id = 0;
  bool operator==(const RevokeWorkspaceInvitationRequest&) const = default;
};

// Body of `transfer_channel_ownership` (request tag 122).
struct TransferChannelOwnershipRequest {
  std::string conv{};
  std::string user_id{};
  std::string retain_role{};
  bool operator==(const TransferChannelOwnershipRequest&) const = default;
};

// Body of `merge_channels` (request tag 123).
struct MergeChannelsRequest {
  std::string conv{};
  std::string to_conv{};
  std::string name{};
  std::string note{};
  bool operator==(const MergeChannelsRequest&) const = default;
};

// Body of `find_group_dm` (request tag 124).
struct FindGroupDmRequest {
  std::vector<std::string> peers{};
  std::string workspace_id{};
  bool operator==(const FindGroupDmRequest&) const = default;
};

// Body of `rename_channel` (request tag 125).
struct RenameChannelRequest {
  std::string conv{};
  std::string name{};
  bool operator==(const RenameChannelRequest&) const = default;
};

// Body of `user_reachability` (request tag 126).
struct UserReachabilityRequest {
  std::string user_id{};
  std::string workspace_id{};
  bool operator==(const UserReachabilityRequest&) const = default;
};

// Body of `accept_unsecured_dm` (request tag 127).
struct AcceptUnsecuredDmRequest {
  std::string conv{};
  bool accept = false;
  bool operator==(const AcceptUnsecuredDmRequest&) const = default;
};

// Body of `get_org_user` (request tag 128).
struct GetOrgUserRequest {
  std::string user_id{};
  bool operator==(const GetOrgUserRequest&) const = default;
};

// Body of `org_device_action` (request tag 129).
struct OrgDeviceActionRequest {
  std::string device_id{};
  std::string action{};
  bool operator==(const OrgDeviceActionRequest&) const = default;
};

// Body of `add_to_workspace` (request tag 130).
struct AddToWorkspaceRequest {
  std::string workspace_id{};
  std::string user_id{};
  std::string role{};
  bool operator==(const AddToWorkspaceRequest&) const = default;
};

// Body of `message_backup_put` (request tag 131).
struct MessageBackupPutRequest {
  std::string conv{};
  Bytes blob{};
  bool operator==(const MessageBackupPutRequest&) const = default;
};

// Body of `message_backup_list` (request tag 132).
struct MessageBackupListRequest {
  bool operator==(const MessageBackupListRequest&) const = default;
};

// Body of `message_backup_get` (request tag 133).
struct MessageBackupGetRequest {
  std::string conv{};
  bool operator==(const MessageBackupGetRequest&) const = default;
};

// Body of `message_backup_delete` (request tag 134).
struct MessageBackupDeleteRequest {
  std::string conv{};
  bool operator==(const MessageBackupDeleteRequest&) const = default;
};

// Body of `set_workspace_profile` (request tag 135).
struct SetWorkspaceProfileRequest {
  std::string workspace_id{};
  std::optional<WorkspaceProfile> profile{};
  bool operator==(const SetWorkspaceProfileRequest&) const = default;
};

// Body of `huddle_ring` (request tag 136).
struct HuddleRingRequest {
  std::string conv{};
  bool operator==(const HuddleRingRequest&) const = default;
};

/// Request tags by alternative index.
inline constexpr std::array<std::uint32_t, 135> kRequestTags = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128, 129, 130, 131, 132, 133, 134, 135, 136};

/// The request oneof of a ClientFrame: one alternative per request in tag order (index = ordinal − 1).
/// Tags run 1 to 42 and 44 to 136; 43 is not used. `mls_message` carries an MlsMessage and `stream_ack`
/// a StreamCursor as their whole bodies.
class Request;

/// The index of message type T among the alternatives of Request.
template <class T>
struct RequestIndex;
template <>
struct RequestIndex<HelloRequest> {
  static constexpr std::size_t value = 0;
};
template <>
struct RequestIndex<RegisterDeviceRequest> {
  static constexpr std::size_t value = 1;
};
template <>
struct RequestIndex<PublishKeyPackagesRequest> {
  static constexpr std::size_t value = 2;
};
template <>
struct RequestIndex<FetchKeyPackagesRequest> {
  static constexpr std::size_t value = 3;
};
template <>
struct RequestIndex<ResolveApprovalRequest> {
  static constexpr std::size_t value = 4;
};
template <>
struct RequestIndex<MlsMessage> {
  static constexpr std::size_t value = 5;
};
template <>
struct RequestIndex<StreamCursor> {
  static constexpr std::size_t value = 6;
};
template <>
struct RequestIndex<RequestApprovalRequest> {
  static constexpr std::size_t value = 7;
};
template <>
struct RequestIndex<FetchDeviceKeyPackageRequest> {
  static constexpr std::size_t value = 8;
};
template <>
struct RequestIndex<CreateConversationRequest> {
  static constexpr std::size_t value = 9;
};
template <>
struct RequestIndex<ListConversationsRequest> {
  static constexpr std::size_t value = 10;
};
template <>
struct RequestIndex<FindDmRequest> {
  static constexpr std::size_t value = 11;
};
template <>
struct RequestIndex<PostOpenRequest> {
  static constexpr std::size_t value = 12;
};
template <>
struct RequestIndex<JoinOpenChannelRequest> {
  static constexpr std::size_t value = 13;
};
template <>
struct RequestIndex<ListOpenChannelsRequest> {
  static constexpr std::size_t value = 14;
};
template <>
struct RequestIndex<OpenHistoryRequest> {
  static constexpr std::size_t value = 15;
};
template <>
struct RequestIndex<OpenSearchRequest> {
  static constexpr std::size_t value = 16;
};
template <>
struct RequestIndex<RemoveDeviceRequest> {
  static constexpr std::size_t value = 17;
};
template <>
struct RequestIndex<ReportMessageRequest> {
  static constexpr std::size_t value = 18;
};
template <>
struct RequestIndex<UpdateTopicRequest> {
  static constexpr std::size_t value = 19;
};
template <>
struct RequestIndex<ListWorkspacesRequest> {
  static constexpr std::size_t value = 20;
};
template <>
struct RequestIndex<CreateWorkspaceRequest> {
  static constexpr std::size_t value = 21;
};
template <>
struct RequestIndex<MintInviteRequest> {
  static constexpr std::size_t value = 22;
};
template <>
struct RequestIndex<RedeemInviteRequest> {
  static constexpr std::size_t value = 23;
};
template <>
struct RequestIndex<ListInvitesRequest> {
  static constexpr std::size_t value = 24;
};
template <>
struct RequestIndex<RevokeInviteRequest> {
  static constexpr std::size_t value = 25;
};
template <>
struct RequestIndex<RequestJoinRequest> {
  static constexpr std::size_t value = 26;
};
template <>
struct RequestIndex<ListJoinRequestsRequest> {
  static constexpr std::size_t value = 27;
};
template <>
struct RequestIndex<DecideJoinRequestRequest> {
  static constexpr std::size_t value = 28;
};
template <>
struct RequestIndex<ListWorkspaceMembersRequest> {
  static constexpr std::size_t value = 29;
};
template <>
struct RequestIndex<RemoveFromWorkspaceRequest> {
  static constexpr std::size_t value = 30;
};
template <>
struct RequestIndex<SetWorkspaceRoleRequest> {
  static constexpr std::size_t value = 31;
};
template <>
struct RequestIndex<ListWorkspaceChannelsRequest> {
  static constexpr std::size_t value = 32;
};
template <>
struct RequestIndex<SetWorkspaceSettingsRequest> {
  static constexpr std::size_t value = 33;
};
template <>
struct RequestIndex<ListAllWorkspacesRequest> {
  static constexpr std::size_t value = 34;
};
template <>
struct RequestIndex<SetWorkspaceArchivedRequest> {
  static constexpr std::size_t value = 35;
};
template <>
struct RequestIndex<ListMyDevicesRequest> {
  static constexpr std::size_t value = 36;
};
template <>
struct RequestIndex<SetReadCursorRequest> {
  static constexpr std::size_t value = 37;
};
template <>
struct RequestIndex<ListReadCursorsRequest> {
  static constexpr std::size_t value = 38;
};
template <>
struct RequestIndex<SaveDraftRequest> {
  static constexpr std::size_t value = 39;
};
template <>
struct RequestIndex<ListDraftsRequest> {
  static constexpr std::size_t value = 40;
};
template <>
struct RequestIndex<ListPresenceRequest> {
  static constexpr std::size_t value = 41;
};
template <>
struct RequestIndex<SetOrgAdminRequest> {
  static constexpr std::size_t value = 42;
};
template <>
struct RequestIndex<ListOrgAdminsRequest> {
  static constexpr std::size_t value = 43;
};
template <>
struct RequestIndex<RemoveOpenMemberRequest> {
  static constexpr std::size_t value = 44;
};
template <>
struct RequestIndex<SetOpenChannelArchivedRequest> {
  static constexpr std::size_t value = 45;
};
template <>
struct RequestIndex<SetDisplayNameRequest> {
  static constexpr std::size_t value = 46;
};
template <>
struct RequestIndex<AddOpenMemberRequest> {
  static constexpr std::size_t value = 47;
};
template <>
struct RequestIndex<SetOpenChannelAdmissionRequest> {
  static constexpr std::size_t value = 48;
};
template <>
struct RequestIndex<LeaveOpenChannelRequest> {
  static constexpr std::size_t value = 49;
};
template <>
struct RequestIndex<BlockOpenMemberRequest> {
  static constexpr std::size_t value = 50;
};
template <>
struct RequestIndex<UnblockOpenMemberRequest> {
  static constexpr std::size_t value = 51;
};
template <>
struct RequestIndex<ListBlockedOpenMembersRequest> {
  static constexpr std::size_t value = 52;
};
template <>
struct RequestIndex<SetProfileRequest> {
  static constexpr std::size_t value = 53;
};
template <>
struct RequestIndex<GetOrgSettingsRequest> {
  static constexpr std::size_t value = 54;
};
template <>
struct RequestIndex<SetOrgSettingsRequest> {
  static constexpr std::size_t value = 55;
};
template <>
struct RequestIndex<SelfPresenceRequest> {
  static constexpr std::size_t value = 56;
};
template <>
struct RequestIndex<ApproveDeviceRequest> {
  static constexpr std::size_t value = 57;
};
template <>
struct RequestIndex<BackupIdentityRequest> {
  static constexpr std::size_t value = 58;
};
template <>
struct RequestIndex<FetchIdentityBackupRequest> {
  static constexpr std::size_t value = 59;
};
template <>
struct RequestIndex<SelfApproveRequest> {
  static constexpr std::size_t value = 60;
};
template <>
struct RequestIndex<SetGiphyKeyRequest> {
  static constexpr std::size_t value = 61;
};
template <>
struct RequestIndex<SendTypingRequest> {
  static constexpr std::size_t value = 62;
};
template <>
struct RequestIndex<SetOpenChannelAutoJoinRequest> {
  static constexpr std::size_t value = 63;
};
template <>
struct RequestIndex<SearchUsersRequest> {
  static constexpr std::size_t value = 64;
};
template <>
struct RequestIndex<RegisterPushTokenRequest> {
  static constexpr std::size_t value = 65;
};
template <>
struct RequestIndex<TestPushRequest> {
  static constexpr std::size_t value = 66;
};
template <>
struct RequestIndex<SetChannelRoleRequest> {
  static constexpr std::size_t value = 67;
};
template <>
struct RequestIndex<MuteMemberRequest> {
  static constexpr std::size_t value = 68;
};
template <>
struct RequestIndex<UnmuteMemberRequest> {
  static constexpr std::size_t value = 69;
};
template <>
struct RequestIndex<SetChannelModeRequest> {
  static constexpr std::size_t value = 70;
};
template <>
struct RequestIndex<SetChannelSlowModeRequest> {
  static constexpr std::size_t value = 71;
};
template <>
struct RequestIndex<PinMessageRequest> {
  static constexpr std::size_t value = 72;
};
template <>
struct RequestIndex<UnpinMessageRequest> {
  static constexpr std::size_t value = 73;
};
template <>
struct RequestIndex<ListPinnedRequest> {
  static constexpr std::size_t value = 74;
};
template <>
struct RequestIndex<DeleteConversationRequest> {
  static constexpr std::size_t value = 75;
};
template <>
struct RequestIndex<ConversationAttestationsRequest> {
  static constexpr std::size_t value = 76;
};
template <>
struct RequestIndex<ListOrgDevicesRequest> {
  static constexpr std::size_t value = 77;
};
template <>
struct RequestIndex<OpenContextRequest> {
  static constexpr std::size_t value = 78;
};
template <>
struct RequestIndex<ListUserPresenceRequest> {
  static constexpr std::size_t value = 79;
};
template <>
struct RequestIndex<GetPresenceSettingsRequest> {
  static constexpr std::size_t value = 80;
};
template <>
struct RequestIndex<ListCustomEmojisRequest> {
  static constexpr std::size_t value = 81;
};
template <>
struct RequestIndex<SetCustomEmojiRequest> {
  static constexpr std::size_t value = 82;
};
template <>
struct RequestIndex<DeleteCustomEmojiRequest> {
  static constexpr std::size_t value = 83;
};
template <>
struct RequestIndex<ListReadReceiptsRequest> {
  static constexpr std::size_t value = 84;
};
template <>
struct RequestIndex<SetPresenceModeRequest> {
  static constexpr std::size_t value = 85;
};
template <>
struct RequestIndex<SetAwayTimeoutRequest> {
  static constexpr std::size_t value = 86;
};
template <>
struct RequestIndex<PurgeRevokedDevicesRequest> {
  static constexpr std::size_t value = 87;
};
template <>
struct RequestIndex<TransferOpenChannelRequest> {
  static constexpr std::size_t value = 88;
};
template <>
struct RequestIndex<SetBookmarkRequest> {
  static constexpr std::size_t value = 89;
};
template <>
struct RequestIndex<ListBookmarksRequest> {
  static constexpr std::size_t value = 90;
};
template <>
struct RequestIndex<SetChannelDecorationsRequest> {
  static constexpr std::size_t value = 91;
};
template <>
struct RequestIndex<SetChannelDecorationScriptRequest> {
  static constexpr std::size_t value = 92;
};
template <>
struct RequestIndex<SchedulePostRequest> {
  static constexpr std::size_t value = 93;
};
template <>
struct RequestIndex<ListScheduledRequest> {
  static constexpr std::size_t value = 94;
};
template <>
struct RequestIndex<CancelScheduledRequest> {
  static constexpr std::size_t value = 95;
};
template <>
struct RequestIndex<OpenAttachmentsRequest> {
  static constexpr std::size_t value = 96;
};
template <>
struct RequestIndex<SetPublicViewRequest> {
  static constexpr std::size_t value = 97;
};
template <>
struct RequestIndex<GetPublicViewRequest> {
  static constexpr std::size_t value = 98;
};
template <>
struct RequestIndex<SetMessageDecorationsRequest> {
  static constexpr std::size_t value = 99;
};
template <>
struct RequestIndex<SendPluginSignalRequest> {
  static constexpr std::size_t value = 100;
};
template <>
struct RequestIndex<ListWorkspaceDirectoryRequest> {
  static constexpr std::size_t value = 101;
};
template <>
struct RequestIndex<SetDirectoryHiddenRequest> {
  static constexpr std::size_t value = 102;
};
template <>
struct RequestIndex<SetWorkspacePluginRequest> {
  static constexpr std::size_t value = 103;
};
template <>
struct RequestIndex<SetChannelPluginPolicyRequest> {
  static constexpr std::size_t value = 104;
};
template <>
struct RequestIndex<RerouteMessagesRequest> {
  static constexpr std::size_t value = 105;
};
template <>
struct RequestIndex<SetConversationArchivedRequest> {
  static constexpr std::size_t value = 106;
};
template <>
struct RequestIndex<ListArchivedConversationsRequest> {
  static constexpr std::size_t value = 107;
};
template <>
struct RequestIndex<FindPersonalChannelRequest> {
  static constexpr std::size_t value = 108;
};
template <>
struct RequestIndex<ConsolidateThreadRequest> {
  static constexpr std::size_t value = 109;
};
template <>
struct RequestIndex<SetFocusModeRequest> {
  static constexpr std::size_t value = 110;
};
template <>
struct RequestIndex<ReleaseFocusThreadRequest> {
  static constexpr std::size_t value = 111;
};
template <>
struct RequestIndex<PreviewInviteRequest> {
  static constexpr std::size_t value = 112;
};
template <>
struct RequestIndex<SetWorkspaceJoinRulesRequest> {
  static constexpr std::size_t value = 113;
};
template <>
struct RequestIndex<ListJoinableWorkspacesRequest> {
  static constexpr std::size_t value = 114;
};
template <>
struct RequestIndex<InviteUserToWorkspaceRequest> {
  static constexpr std::size_t value = 115;
};
template <>
struct RequestIndex<ListMyInvitationsRequest> {
  static constexpr std::size_t value = 116;
};
template <>
struct RequestIndex<RespondToInvitationRequest> {
  static constexpr std::size_t value = 117;
};
template <>
struct RequestIndex<ListWorkspaceInvitationsRequest> {
  static constexpr std::size_t value = 118;
};
template <>
struct RequestIndex<RevokeWorkspaceInvitationRequest> {
  static constexpr std::size_t value = 119;
};
template <>
struct RequestIndex<TransferChannelOwnershipRequest> {
  static constexpr std::size_t value = 120;
};
template <>
struct RequestIndex<MergeChannelsRequest> {
  static constexpr std::size_t value = 121;
};
template <>
struct RequestIndex<FindGroupDmRequest> {
  static constexpr std::size_t value = 122;
};
template <>
struct RequestIndex<RenameChannelRequest> {
  static constexpr std::size_t value = 123;
};
template <>
struct RequestIndex<UserReachabilityRequest> {
  static constexpr std::size_t value = 124;
};
template <>
struct RequestIndex<AcceptUnsecuredDmRequest> {
  static constexpr std::size_t value = 125;
};
template <>
struct RequestIndex<GetOrgUserRequest> {
  static constexpr std::size_t value = 126;
};
template <>
struct RequestIndex<OrgDeviceActionRequest> {
  static constexpr std::size_t value = 127;
};
template <>
struct RequestIndex<AddToWorkspaceRequest> {
  static constexpr std::size_t value = 128;
};
template <>
struct RequestIndex<MessageBackupPutRequest> {
  static constexpr std::size_t value = 129;
};
template <>
struct RequestIndex<MessageBackupListRequest> {
  static constexpr std::size_t value = 130;
};
template <>
struct RequestIndex<MessageBackupGetRequest> {
  static constexpr std::size_t value = 131;
};
template <>
struct RequestIndex<MessageBackupDeleteRequest> {
  static constexpr std::size_t value = 132;
};
template <>
struct RequestIndex<SetWorkspaceProfileRequest> {
  static constexpr std::size_t value = 133;
};
template <>
struct RequestIndex<HuddleRingRequest> {
  static constexpr std::size_t value = 134;
};

/// The message type of alternative I of Request.
template <std::size_t I>
struct RequestAlternative;
template <>
struct RequestAlternative<0> {
  using type = HelloRequest;
};
template <>
struct RequestAlternative<1> {
  using type = RegisterDeviceRequest;
};
template <>
struct RequestAlternative<2> {
  using type = PublishKeyPackagesRequest;
};
template <>
struct RequestAlternative<3> {
  using type = FetchKeyPackagesRequest;
};
template <>
struct RequestAlternative<4> {
  using type = ResolveApprovalRequest;
};
template <>
struct RequestAlternative<5> {
  using type = MlsMessage;
};
template <>
struct RequestAlternative<6> {
  using type = StreamCursor;
};
template <>
struct RequestAlternative<7> {
  using type = RequestApprovalRequest;
};
template <>
struct RequestAlternative<8> {
  using type = FetchDeviceKeyPackageRequest;
};
template <>
struct RequestAlternative<9> {
  using type = CreateConversationRequest;
};
template <>
struct RequestAlternative<10> {
  using type = ListConversationsRequest;
};
template <>
struct RequestAlternative<11> {
  using type = FindDmRequest;
};
template <>
struct RequestAlternative<12> {
  using type = PostOpenRequest;
};
template <>
struct RequestAlternative<13> {
  using type = JoinOpenChannelRequest;
};
template <>
struct RequestAlternative<14> {
  using type = ListOpenChannelsRequest;
};
template <>
struct RequestAlternative<15> {
  using type = OpenHistoryRequest;
};
template <>
struct RequestAlternative<16> {
  using type = OpenSearchRequest;
};
template <>
struct RequestAlternative<17> {
  using type = RemoveDeviceRequest;
};
template <>
struct RequestAlternative<18> {
  using type = ReportMessageRequest;
};
template <>
struct RequestAlternative<19> {
  using type = UpdateTopicRequest;
};
template <>
struct RequestAlternative<20> {
  using type = ListWorkspacesRequest;
};
template <>
struct RequestAlternative<21> {
  using type = CreateWorkspaceRequest;
};
template <>
struct RequestAlternative<22> {
  using type = MintInviteRequest;
};
template <>
struct RequestAlternative<23> {
  using type = RedeemInviteRequest;
};
template <>
struct RequestAlternative<24> {
  using type = ListInvitesRequest;
};
template <>
struct RequestAlternative<25> {
  using type = RevokeInviteRequest;
};
template <>
struct RequestAlternative<26> {
  using type = RequestJoinRequest;
};
template <>
struct RequestAlternative<27> {
  using type = ListJoinRequestsRequest;
};
template <>
struct RequestAlternative<28> {
  using type = DecideJoinRequestRequest;
};
template <>
struct RequestAlternative<29> {
  using type = ListWorkspaceMembersRequest;
};
template <>
struct RequestAlternative<30> {
  using type = RemoveFromWorkspaceRequest;
};
template <>
struct RequestAlternative<31> {
  using type = SetWorkspaceRoleRequest;
};
template <>
struct RequestAlternative<32> {
  using type = ListWorkspaceChannelsRequest;
};
template <>
struct RequestAlternative<33> {
  using type = SetWorkspaceSettingsRequest;
};
template <>
struct RequestAlternative<34> {
  using type = ListAllWorkspacesRequest;
};
template <>
struct RequestAlternative<35> {
  using type = SetWorkspaceArchivedRequest;
};
template <>
struct RequestAlternative<36> {
  using type = ListMyDevicesRequest;
};
template <>
struct RequestAlternative<37> {
  using type = SetReadCursorRequest;
};
template <>
struct RequestAlternative<38> {
  using type = ListReadCursorsRequest;
};
template <>
struct RequestAlternative<39> {
  using type = SaveDraftRequest;
};
template <>
struct RequestAlternative<40> {
  using type = ListDraftsRequest;
};
template <>
struct RequestAlternative<41> {
  using type = ListPresenceRequest;
};
template <>
struct RequestAlternative<42> {
  using type = SetOrgAdminRequest;
};
template <>
struct RequestAlternative<43> {
  using type = ListOrgAdminsRequest;
};
template <>
struct RequestAlternative<44> {
  using type = RemoveOpenMemberRequest;
};
template <>
struct RequestAlternative<45> {
  using type = SetOpenChannelArchivedRequest;
};
template <>
struct RequestAlternative<46> {
  using type = SetDisplayNameRequest;
};
template <>
struct RequestAlternative<47> {
  using type = AddOpenMemberRequest;
};
template <>
struct RequestAlternative<48> {
  using type = SetOpenChannelAdmissionRequest;
};
template <>
struct RequestAlternative<49> {
  using type = LeaveOpenChannelRequest;
};
template <>
struct RequestAlternative<50> {
  using type = BlockOpenMemberRequest;
};
template <>
struct RequestAlternative<51> {
  using type = UnblockOpenMemberRequest;
};
template <>
struct RequestAlternative<52> {
  using type = ListBlockedOpenMembersRequest;
};
template <>
struct RequestAlternative<53> {
  using type = SetProfileRequest;
};
template <>
struct RequestAlternative<54> {
  using type = GetOrgSettingsRequest;
};
template <>
struct RequestAlternative<55> {
  using type = SetOrgSettingsRequest;
};
template <>
struct RequestAlternative<56> {
  using type = SelfPresenceRequest;
};
template <>
struct RequestAlternative<57> {
  using type = ApproveDeviceRequest;
};
template <>
struct RequestAlternative<58> {
  using type = BackupIdentityRequest;
};
template <>
struct RequestAlternative<59> {
  using type = FetchIdentityBackupRequest;
};
template <>
struct RequestAlternative<60> {
  using type = SelfApproveRequest;
};
template <>
struct RequestAlternative<61> {
  using type = SetGiphyKeyRequest;
};
template <>
struct RequestAlternative<62> {
  using type = SendTypingRequest;
};
template <>
struct RequestAlternative<63> {
  using type = SetOpenChannelAutoJoinRequest;
};
template <>
struct RequestAlternative<64> {
  using type = SearchUsersRequest;
};
template <>
struct RequestAlternative<65> {
  using type = RegisterPushTokenRequest;
};
template <>
struct RequestAlternative<66> {
  using type = TestPushRequest;
};
template <>
struct RequestAlternative<67> {
  using type = SetChannelRoleRequest;
};
template <>
struct RequestAlternative<68> {
  using type = MuteMemberRequest;
};
template <>
struct RequestAlternative<69> {
  using type = UnmuteMemberRequest;
};
template <>
struct RequestAlternative<70> {
  using type = SetChannelModeRequest;
};
template <>
struct RequestAlternative<71> {
  using type = SetChannelSlowModeRequest;
};
template <>
struct RequestAlternative<72> {
  using type = PinMessageRequest;
};
template <>
struct RequestAlternative<73> {
  using type = UnpinMessageRequest;
};
template <>
struct RequestAlternative<74> {
  using type = ListPinnedRequest;
};
template <>
struct RequestAlternative<75> {
  using type = DeleteConversationRequest;
};
template <>
struct RequestAlternative<76> {
  using type = ConversationAttestationsRequest;
};
template <>
struct RequestAlternative<77> {
  using type = ListOrgDevicesRequest;
};
template <>
struct RequestAlternative<78> {
  using type = OpenContextRequest;
};
template <>
struct RequestAlternative<79> {
  using type = ListUserPresenceRequest;
};
template <>
struct RequestAlternative<80> {
  using type = GetPresenceSettingsRequest;
};
template <>
struct RequestAlternative<81> {
  using type = ListCustomEmojisRequest;
};
template <>
struct RequestAlternative<82> {
  using type = SetCustomEmojiRequest;
};
template <>
struct RequestAlternative<83> {
  using type = DeleteCustomEmojiRequest;
};
template <>
struct RequestAlternative<84> {
  using type = ListReadReceiptsRequest;
};
template <>
struct RequestAlternative<85> {
  using type = SetPresenceModeRequest;
};
template <>
struct RequestAlternative<86> {
  using type = SetAwayTimeoutRequest;
};
template <>
struct RequestAlternative<87> {
  using type = PurgeRevokedDevicesRequest;
};
template <>
struct RequestAlternative<88> {
  using type = TransferOpenChannelRequest;
};
template <>
struct RequestAlternative<89> {
  using type = SetBookmarkRequest;
};
template <>
struct RequestAlternative<90> {
  using type = ListBookmarksRequest;
};
template <>
struct RequestAlternative<91> {
  using type = SetChannelDecorationsRequest;
};
template <>
struct RequestAlternative<92> {
  using type = SetChannelDecorationScriptRequest;
};
template <>
struct RequestAlternative<93> {
  using type = SchedulePostRequest;
};
template <>
struct RequestAlternative<94> {
  using type = ListScheduledRequest;
};
template <>
struct RequestAlternative<95> {
  using type = CancelScheduledRequest;
};
template <>
struct RequestAlternative<96> {
  using type = OpenAttachmentsRequest;
};
template <>
struct RequestAlternative<97> {
  using type = SetPublicViewRequest;
};
template <>
struct RequestAlternative<98> {
  using type = GetPublicViewRequest;
};
template <>
struct RequestAlternative<99> {
  using type = SetMessageDecorationsRequest;
};
template <>
struct RequestAlternative<100> {
  using type = SendPluginSignalRequest;
};
template <>
struct RequestAlternative<101> {
  using type = ListWorkspaceDirectoryRequest;
};
template <>
struct RequestAlternative<102> {
  using type = SetDirectoryHiddenRequest;
};
template <>
struct RequestAlternative<103> {
  using type = SetWorkspacePluginRequest;
};
template <>
struct RequestAlternative<104> {
  using type = SetChannelPluginPolicyRequest;
};
template <>
struct RequestAlternative<105> {
  using type = RerouteMessagesRequest;
};
template <>
struct RequestAlternative<106> {
  using type = SetConversationArchivedRequest;
};
template <>
struct RequestAlternative<107> {
  using type = ListArchivedConversationsRequest;
};
template <>
struct RequestAlternative<108> {
  using type = FindPersonalChannelRequest;
};
template <>
struct RequestAlternative<109> {
  using type = ConsolidateThreadRequest;
};
template <>
struct RequestAlternative<110> {
  using type = SetFocusModeRequest;
};
template <>
struct RequestAlternative<111> {
  using type = ReleaseFocusThreadRequest;
};
template <>
struct RequestAlternative<112> {
  using type = PreviewInviteRequest;
};
template <>
struct RequestAlternative<113> {
  using type = SetWorkspaceJoinRulesRequest;
};
template <>
struct RequestAlternative<114> {
  using type = ListJoinableWorkspacesRequest;
};
template <>
struct RequestAlternative<115> {
  using type = InviteUserToWorkspaceRequest;
};
template <>
struct RequestAlternative<116> {
  using type = ListMyInvitationsRequest;
};
template <>
struct RequestAlternative<117> {
  using type = RespondToInvitationRequest;
};
template <>
struct RequestAlternative<118> {
  using type = ListWorkspaceInvitationsRequest;
};
template <>
struct RequestAlternative<119> {
  using type = RevokeWorkspaceInvitationRequest;
};
template <>
struct RequestAlternative<120> {
  using type = TransferChannelOwnershipRequest;
};
template <>
struct RequestAlternative<121> {
  using type = MergeChannelsRequest;
};
template <>
struct RequestAlternative<122> {
  using type = FindGroupDmRequest;
};
template <>
struct RequestAlternative<123> {
  using type = RenameChannelRequest;
};
template <>
struct RequestAlternative<124> {
  using type = UserReachabilityRequest;
};
template <>
struct RequestAlternative<125> {
  using type = AcceptUnsecuredDmRequest;
};
template <>
struct RequestAlternative<126> {
  using type = GetOrgUserRequest;
};
template <>
struct RequestAlternative<127> {
  using type = OrgDeviceActionRequest;
};
template <>
struct RequestAlternative<128> {
  using type = AddToWorkspaceRequest;
};
template <>
struct RequestAlternative<129> {
  using type = MessageBackupPutRequest;
};
template <>
struct RequestAlternative<130> {
  using type = MessageBackupListRequest;
};
template <>
struct RequestAlternative<131> {
  using type = MessageBackupGetRequest;
};
template <>
struct RequestAlternative<132> {
  using type = MessageBackupDeleteRequest;
};
template <>
struct RequestAlternative<133> {
  using type = SetWorkspaceProfileRequest;
};
template <>
struct RequestAlternative<134> {
  using type = HuddleRingRequest;
};

template <class T>
concept RequestMember = requires { RequestIndex<std::remove_cvref_t<T>>::value; };

/// Holds exactly one alternative; a new value defaults to the first. Compare with holds<T>(), read with
/// get_if<T>() or visit().
class Request {
 public:
  static constexpr std::size_t kAlternatives = 135;

  Request() { ::new (static_cast<void*>(storage_)) HelloRequest(); }
  template <class T>
    requires RequestMember<T>
  Request(T&& value) : index_(static_cast<std::uint8_t>(RequestIndex<std::remove_cvref_t<T>>::value)) {
    ::new (static_cast<void*>(storage_)) std::remove_cvref_t<T>(std::forward<T>(value));
  }
  Request(const Request& other) : index_(other.index_) {
    other.visit([this](const auto& v) { ::new (static_cast<void*>(storage_)) std::remove_cvref_t<decltype(v)>(v); });
  }
  Request(Request&& other) noexcept : index_(other.index_) {
    other.visit([this](auto& v) {
      ::new (static_cast<void*>(storage_)) std::remove_cvref_t<decltype(v)>(std::move(v));
    });
  }
  Request& operator=(const Request& other) {
    if (this != &other) {
      Request copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  Request& operator=(Request&& other) noexcept {
    if (this != &other) {
      destroy();
      index_ = other.index_;
      other.visit([this](auto& v) {
        ::new (static_cast<void*>(storage_)) std::remove_cvref_t<decltype(v)>(std::move(v));
      });
    }
    return *this;
  }
  ~Request() { destroy(); }

  /// The ordinal of the held alternative.
  std::size_t index() const noexcept { return index_; }
  /// The field number the held alternative travels on.
  std::uint32_t tag() const noexcept { return kRequestTags[index_]; }

  template <class T>
    requires RequestMember<T>
  bool holds() const noexcept {
    return index_ == RequestIndex<T>::value;
  }
  template <class T>
    requires RequestMember<T>
  T* get_if() noexcept {
    return holds<T>() ? std::launder(reinterpret_cast<T*>(storage_)) : nullptr;
  }
  template <class T>
    requires RequestMember<T>
  const T* get_if() const noexcept {
    return holds<T>() ? std::launder(reinterpret_cast<const T*>(storage_)) : nullptr;
  }
  /// The held alternative I; the caller has checked index() == I.
  template <std::size_t I>
  typename RequestAlternative<I>::type& unchecked_get() noexcept {
    return *std::launder(reinterpret_cast<typename RequestAlternative<I>::type*>(storage_));
  }
  template <std::size_t I>
  const typename RequestAlternative<I>::type& unchecked_get() const noexcept {
    return *std::launder(reinterpret_cast<const typename RequestAlternative<I>::type*>(storage_));
  }

  /// Replaces the held alternative with a T built from `args`.
  template <class T, class... A>
    requires RequestMember<T>
  T& emplace(A&&... args) {
    destroy();
    T* p = ::new (static_cast<void*>(storage_)) T(std::forward<A>(args)...);
    index_ = static_cast<std::uint8_t>(RequestIndex<T>::value);
    return *p;
  }

  /// Calls f with the held alternative.
  template <class F>
  auto visit(F&& f) -> decltype(std::forward<F>(f)(std::declval<HelloRequest&>())) {
    return dispatch<false>(*this, std::forward<F>(f));
  }
  template <class F>
  auto visit(F&& f) const -> decltype(std::forward<F>(f)(std::declval<const HelloRequest&>())) {
    return dispatch<true>(*this, std::forward<F>(f));
  }

  friend bool operator==(const Request& a, const Request& b) {
    if (a.index_ != b.index_) return false;
    return a.visit([&b](const auto& x) { return x == *b.get_if<std::remove_cvref_t<decltype(x)>>(); });
  }

 private:
  void destroy() noexcept {
    visit([](auto& v) {
      using T = std::remove_cvref_t<decltype(v)>;
      v.~T();
    });
  }

  template <bool Const, class Self, class F>
  static auto dispatch(Self& self, F&& f)
      -> decltype(std::forward<F>(f)(std::declval<std::conditional_t<Const, const HelloRequest&, HelloRequest&>>())) {
    switch (self.index_) {
      case 0: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const HelloRequest, HelloRequest>*>(self.storage_)));
      case 1: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const RegisterDeviceRequest, RegisterDeviceRequest>*>(self.storage_)));
      case 2: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const PublishKeyPackagesRequest, PublishKeyPackagesRequest>*>(self.storage_)));
      case 3: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const FetchKeyPackagesRequest, FetchKeyPackagesRequest>*>(self.storage_)));
      case 4: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ResolveApprovalRequest, ResolveApprovalRequest>*>(self.storage_)));
      case 5: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const MlsMessage, MlsMessage>*>(self.storage_)));
      case 6: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const StreamCursor, StreamCursor>*>(self.storage_)));
      case 7: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const RequestApprovalRequest, RequestApprovalRequest>*>(self.storage_)));
      case 8: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const FetchDeviceKeyPackageRequest, FetchDeviceKeyPackageRequest>*>(self.storage_)));
      case 9: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const CreateConversationRequest, CreateConversationRequest>*>(self.storage_)));
      case 10: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ListConversationsRequest, ListConversationsRequest>*>(self.storage_)));
      case 11: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const FindDmRequest, FindDmRequest>*>(self.storage_)));
      case 12: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const PostOpenRequest, PostOpenRequest>*>(self.storage_)));
      case 13: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const JoinOpenChannelRequest, JoinOpenChannelRequest>*>(self.storage_)));
      case 14: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ListOpenChannelsRequest, ListOpenChannelsRequest>*>(self.storage_)));
      case 15: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const OpenHistoryRequest, OpenHistoryRequest>*>(self.storage_)));
      case 16: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const OpenSearchRequest, OpenSearchRequest>*>(self.storage_)));
      case 17: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const RemoveDeviceRequest, RemoveDeviceRequest>*>(self.storage_)));
      case 18: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ReportMessageRequest, ReportMessageRequest>*>(self.storage_)));
      case 19: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const UpdateTopicRequest, UpdateTopicRequest>*>(self.storage_)));
      case 20: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ListWorkspacesRequest, ListWorkspacesRequest>*>(self.storage_)));
      case 21: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const CreateWorkspaceRequest, CreateWorkspaceRequest>*>(self.storage_)));
      case 22: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const MintInviteRequest, MintInviteRequest>*>(self.storage_)));
      case 23: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const RedeemInviteRequest, RedeemInviteRequest>*>(self.storage_)));
      case 24: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ListInvitesRequest, ListInvitesRequest>*>(self.storage_)));
      case 25: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const RevokeInviteRequest, RevokeInviteRequest>*>(self.storage_)));
      case 26: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const RequestJoinRequest, RequestJoinRequest>*>(self.storage_)));
      case 27: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ListJoinRequestsRequest, ListJoinRequestsRequest>*>(self.storage_)));
      case 28: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const DecideJoinRequestRequest, DecideJoinRequestRequest>*>(self.storage_)));
      case 29: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ListWorkspaceMembersRequest, ListWorkspaceMembersRequest>*>(self.storage_)));
      case 30: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const RemoveFromWorkspaceRequest, RemoveFromWorkspaceRequest>*>(self.storage_)));
      case 31: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const SetWorkspaceRoleRequest, SetWorkspaceRoleRequest>*>(self.storage_)));
      case 32: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ListWorkspaceChannelsRequest, ListWorkspaceChannelsRequest>*>(self.storage_)));
      case 33: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const SetWorkspaceSettingsRequest, SetWorkspaceSettingsRequest>*>(self.storage_)));
      case 34: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ListAllWorkspacesRequest, ListAllWorkspacesRequest>*>(self.storage_)));
      case 35: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const SetWorkspaceArchivedRequest, SetWorkspaceArchivedRequest>*>(self.storage_)));
      case 36: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ListMyDevicesRequest, ListMyDevicesRequest>*>(self.storage_)));
      case 37: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const SetReadCursorRequest, SetReadCursorRequest>*>(self.storage_)));
      case 38: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ListReadCursorsRequest, ListReadCursorsRequest>*>(self.storage_)));
      case 39: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const SaveDraftRequest, SaveDraftRequest>*>(self.storage_)));
      case 40: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ListDraftsRequest, ListDraftsRequest>*>(self.storage_)));
      case 41: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ListPresenceRequest, ListPresenceRequest>*>(self.storage_)));
      case 42: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const SetOrgAdminRequest, SetOrgAdminRequest>*>(self.storage_)));
      case 43: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ListOrgAdminsRequest, ListOrgAdminsRequest>*>(self.storage_)));
      case 44: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const RemoveOpenMemberRequest, RemoveOpenMemberRequest>*>(self.storage_)));
      case 45: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const SetOpenChannelArchivedRequest, SetOpenChannelArchivedRequest>*>(self.storage_)));
      case 46: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const SetDisplayNameRequest, SetDisplayNameRequest>*>(self.storage_)));
      case 47: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const AddOpenMemberRequest, AddOpenMemberRequest>*>(self.storage_)));
      case 48: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const SetOpenChannelAdmissionRequest, SetOpenChannelAdmissionRequest>*>(self.storage_)));
      case 49: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const LeaveOpenChannelRequest, LeaveOpenChannelRequest>*>(self.storage_)));
      case 50: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const BlockOpenMemberRequest, BlockOpenMemberRequest>*>(self.storage_)));
      case 51: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const UnblockOpenMemberRequest, UnblockOpenMemberRequest>*>(self.storage_)));
      case 52: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ListBlockedOpenMembersRequest, ListBlockedOpenMembersRequest>*>(self.storage_)));
      case 53: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const SetProfileRequest, SetProfileRequest>*>(self.storage_)));
      case 54: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const GetOrgSettingsRequest, GetOrgSettingsRequest>*>(self.storage_)));
      case 55: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const SetOrgSettingsRequest, SetOrgSettingsRequest>*>(self.storage_)));
      case 56: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const SelfPresenceRequest, SelfPresenceRequest>*>(self.storage_)));
      case 57: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ApproveDeviceRequest, ApproveDeviceRequest>*>(self.storage_)));
      case 58: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const BackupIdentityRequest, BackupIdentityRequest>*>(self.storage_)));
      case 59: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const FetchIdentityBackupRequest, FetchIdentityBackupRequest>*>(self.storage_)));
      case 60: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const SelfApproveRequest, SelfApproveRequest>*>(self.storage_)));
      case 61: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const SetGiphyKeyRequest, SetGiphyKeyRequest>*>(self.storage_)));
      case 62: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const SendTypingRequest, SendTypingRequest>*>(self.storage_)));
      case 63: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const SetOpenChannelAutoJoinRequest, SetOpenChannelAutoJoinRequest>*>(self.storage_)));
      case 64: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const SearchUsersRequest, SearchUsersRequest>*>(self.storage_)));
      case 65: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const RegisterPushTokenRequest, RegisterPushTokenRequest>*>(self.storage_)));
      case 66: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const TestPushRequest, TestPushRequest>*>(self.storage_)));
      case 67: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const SetChannelRoleRequest, SetChannelRoleRequest>*>(self.storage_)));
      case 68: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const MuteMemberRequest, MuteMemberRequest>*>(self.storage_)));
      case 69: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const UnmuteMemberRequest, UnmuteMemberRequest>*>(self.storage_)));
      case 70: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const SetChannelModeRequest, SetChannelModeRequest>*>(self.storage_)));
      case 71: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const SetChannelSlowModeRequest, SetChannelSlowModeRequest>*>(self.storage_)));
      case 72: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const PinMessageRequest, PinMessageRequest>*>(self.storage_)));
      case 73: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const UnpinMessageRequest, UnpinMessageRequest>*>(self.storage_)));
      case 74: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ListPinnedRequest, ListPinnedRequest>*>(self.storage_)));
      case 75: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const DeleteConversationRequest, DeleteConversationRequest>*>(self.storage_)));
      case 76: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ConversationAttestationsRequest, ConversationAttestationsRequest>*>(self.storage_)));
      case 77: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ListOrgDevicesRequest, ListOrgDevicesRequest>*>(self.storage_)));
      case 78: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const OpenContextRequest, OpenContextRequest>*>(self.storage_)));
      case 79: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ListUserPresenceRequest, ListUserPresenceRequest>*>(self.storage_)));
      case 80: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const GetPresenceSettingsRequest, GetPresenceSettingsRequest>*>(self.storage_)));
      case 81: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ListCustomEmojisRequest, ListCustomEmojisRequest>*>(self.storage_)));
      case 82: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const SetCustomEmojiRequest, SetCustomEmojiRequest>*>(self.storage_)));
      case 83: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const DeleteCustomEmojiRequest, DeleteCustomEmojiRequest>*>(self.storage_)));
      case 84: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ListReadReceiptsRequest, ListReadReceiptsRequest>*>(self.storage_)));
      case 85: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const SetPresenceModeRequest, SetPresenceModeRequest>*>(self.storage_)));
      case 86: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const SetAwayTimeoutRequest, SetAwayTimeoutRequest>*>(self.storage_)));
      case 87: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const PurgeRevokedDevicesRequest, PurgeRevokedDevicesRequest>*>(self.storage_)));
      case 88: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const TransferOpenChannelRequest, TransferOpenChannelRequest>*>(self.storage_)));
      case 89: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const SetBookmarkRequest, SetBookmarkRequest>*>(self.storage_)));
      case 90: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ListBookmarksRequest, ListBookmarksRequest>*>(self.storage_)));
      case 91: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const SetChannelDecorationsRequest, SetChannelDecorationsRequest>*>(self.storage_)));
      case 92: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const SetChannelDecorationScriptRequest, SetChannelDecorationScriptRequest>*>(self.storage_)));
      case 93: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const SchedulePostRequest, SchedulePostRequest>*>(self.storage_)));
      case 94: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ListScheduledRequest, ListScheduledRequest>*>(self.storage_)));
      case 95: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const CancelScheduledRequest, CancelScheduledRequest>*>(self.storage_)));
      case 96: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const OpenAttachmentsRequest, OpenAttachmentsRequest>*>(self.storage_)));
      case 97: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const SetPublicViewRequest, SetPublicViewRequest>*>(self.storage_)));
      case 98: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const GetPublicViewRequest, GetPublicViewRequest>*>(self.storage_)));
      case 99: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const SetMessageDecorationsRequest, SetMessageDecorationsRequest>*>(self.storage_)));
      case 100: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const SendPluginSignalRequest, SendPluginSignalRequest>*>(self.storage_)));
      case 101: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ListWorkspaceDirectoryRequest, ListWorkspaceDirectoryRequest>*>(self.storage_)));
      case 102: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const SetDirectoryHiddenRequest, SetDirectoryHiddenRequest>*>(self.storage_)));
      case 103: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const SetWorkspacePluginRequest, SetWorkspacePluginRequest>*>(self.storage_)));
      case 104: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const SetChannelPluginPolicyRequest, SetChannelPluginPolicyRequest>*>(self.storage_)));
      case 105: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const RerouteMessagesRequest, RerouteMessagesRequest>*>(self.storage_)));
      case 106: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const SetConversationArchivedRequest, SetConversationArchivedRequest>*>(self.storage_)));
      case 107: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ListArchivedConversationsRequest, ListArchivedConversationsRequest>*>(self.storage_)));
      case 108: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const FindPersonalChannelRequest, FindPersonalChannelRequest>*>(self.storage_)));
      case 109: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ConsolidateThreadRequest, ConsolidateThreadRequest>*>(self.storage_)));
      case 110: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const SetFocusModeRequest, SetFocusModeRequest>*>(self.storage_)));
      case 111: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ReleaseFocusThreadRequest, ReleaseFocusThreadRequest>*>(self.storage_)));
      case 112: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const PreviewInviteRequest, PreviewInviteRequest>*>(self.storage_)));
      case 113: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const SetWorkspaceJoinRulesRequest, SetWorkspaceJoinRulesRequest>*>(self.storage_)));
      case 114: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ListJoinableWorkspacesRequest, ListJoinableWorkspacesRequest>*>(self.storage_)));
      case 115: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const InviteUserToWorkspaceRequest, InviteUserToWorkspaceRequest>*>(self.storage_)));
      case 116: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ListMyInvitationsRequest, ListMyInvitationsRequest>*>(self.storage_)));
      case 117: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const RespondToInvitationRequest, RespondToInvitationRequest>*>(self.storage_)));
      case 118: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ListWorkspaceInvitationsRequest, ListWorkspaceInvitationsRequest>*>(self.storage_)));
      case 119: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const RevokeWorkspaceInvitationRequest, RevokeWorkspaceInvitationRequest>*>(self.storage_)));
      case 120: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const TransferChannelOwnershipRequest, TransferChannelOwnershipRequest>*>(self.storage_)));
      case 121: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const MergeChannelsRequest, MergeChannelsRequest>*>(self.storage_)));
      case 122: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const FindGroupDmRequest, FindGroupDmRequest>*>(self.storage_)));
      case 123: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const RenameChannelRequest, RenameChannelRequest>*>(self.storage_)));
      case 124: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const UserReachabilityRequest, UserReachabilityRequest>*>(self.storage_)));
      case 125: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const AcceptUnsecuredDmRequest, AcceptUnsecuredDmRequest>*>(self.storage_)));
      case 126: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const GetOrgUserRequest, GetOrgUserRequest>*>(self.storage_)));
      case 127: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const OrgDeviceActionRequest, OrgDeviceActionRequest>*>(self.storage_)));
      case 128: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const AddToWorkspaceRequest, AddToWorkspaceRequest>*>(self.storage_)));
      case 129: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const MessageBackupPutRequest, MessageBackupPutRequest>*>(self.storage_)));
      case 130: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const MessageBackupListRequest, MessageBackupListRequest>*>(self.storage_)));
      case 131: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const MessageBackupGetRequest, MessageBackupGetRequest>*>(self.storage_)));
      case 132: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const MessageBackupDeleteRequest, MessageBackupDeleteRequest>*>(self.storage_)));
      case 133: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const SetWorkspaceProfileRequest, SetWorkspaceProfileRequest>*>(self.storage_)));
      case 134: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const HuddleRingRequest, HuddleRingRequest>*>(self.storage_)));
    }
    __builtin_unreachable();
  }
  std::uint8_t index_ = 0;
  alignas(std::max({alignof(HelloRequest), alignof(RegisterDeviceRequest), alignof(PublishKeyPackagesRequest), alignof(FetchKeyPackagesRequest), alignof(ResolveApprovalRequest), alignof(MlsMessage), alignof(StreamCursor), alignof(RequestApprovalRequest), alignof(FetchDeviceKeyPackageRequest), alignof(CreateConversationRequest), alignof(ListConversationsRequest), alignof(FindDmRequest), alignof(PostOpenRequest), alignof(JoinOpenChannelRequest), alignof(ListOpenChannelsRequest), alignof(OpenHistoryRequest), alignof(OpenSearchRequest), alignof(RemoveDeviceRequest), alignof(ReportMessageRequest), alignof(UpdateTopicRequest), alignof(ListWorkspacesRequest), alignof(CreateWorkspaceRequest), alignof(MintInviteRequest), alignof(RedeemInviteRequest), alignof(ListInvitesRequest), alignof(RevokeInviteRequest), alignof(RequestJoinRequest), alignof(ListJoinRequestsRequest), alignof(DecideJoinRequestRequest), alignof(ListWorkspaceMembersRequest), alignof(RemoveFromWorkspaceRequest), alignof(SetWorkspaceRoleRequest), alignof(ListWorkspaceChannelsRequest), alignof(SetWorkspaceSettingsRequest), alignof(ListAllWorkspacesRequest), alignof(SetWorkspaceArchivedRequest), alignof(ListMyDevicesRequest), alignof(SetReadCursorRequest), alignof(ListReadCursorsRequest), alignof(SaveDraftRequest), alignof(ListDraftsRequest), alignof(ListPresenceRequest), alignof(SetOrgAdminRequest), alignof(ListOrgAdminsRequest), alignof(RemoveOpenMemberRequest), alignof(SetOpenChannelArchivedRequest), alignof(SetDisplayNameRequest), alignof(AddOpenMemberRequest), alignof(SetOpenChannelAdmissionRequest), alignof(LeaveOpenChannelRequest), alignof(BlockOpenMemberRequest), alignof(UnblockOpenMemberRequest), alignof(ListBlockedOpenMembersRequest), alignof(SetProfileRequest), alignof(GetOrgSettingsRequest), alignof(SetOrgSettingsRequest), alignof(SelfPresenceRequest), alignof(ApproveDeviceRequest), alignof(BackupIdentityRequest), alignof(FetchIdentityBackupRequest), alignof(SelfApproveRequest), alignof(SetGiphyKeyRequest), alignof(SendTypingRequest), alignof(SetOpenChannelAutoJoinRequest), alignof(SearchUsersRequest), alignof(RegisterPushTokenRequest), alignof(TestPushRequest), alignof(SetChannelRoleRequest), alignof(MuteMemberRequest), alignof(UnmuteMemberRequest), alignof(SetChannelModeRequest), alignof(SetChannelSlowModeRequest), alignof(PinMessageRequest), alignof(UnpinMessageRequest), alignof(ListPinnedRequest), alignof(DeleteConversationRequest), alignof(ConversationAttestationsRequest), alignof(ListOrgDevicesRequest), alignof(OpenContextRequest), alignof(ListUserPresenceRequest), alignof(GetPresenceSettingsRequest), alignof(ListCustomEmojisRequest), alignof(SetCustomEmojiRequest), alignof(DeleteCustomEmojiRequest), alignof(ListReadReceiptsRequest), alignof(SetPresenceModeRequest), alignof(SetAwayTimeoutRequest), alignof(PurgeRevokedDevicesRequest), alignof(TransferOpenChannelRequest), alignof(SetBookmarkRequest), alignof(ListBookmarksRequest), alignof(SetChannelDecorationsRequest), alignof(SetChannelDecorationScriptRequest), alignof(SchedulePostRequest), alignof(ListScheduledRequest), alignof(CancelScheduledRequest), alignof(OpenAttachmentsRequest), alignof(SetPublicViewRequest), alignof(GetPublicViewRequest), alignof(SetMessageDecorationsRequest), alignof(SendPluginSignalRequest), alignof(ListWorkspaceDirectoryRequest), alignof(SetDirectoryHiddenRequest), alignof(SetWorkspacePluginRequest), alignof(SetChannelPluginPolicyRequest), alignof(RerouteMessagesRequest), alignof(SetConversationArchivedRequest), alignof(ListArchivedConversationsRequest), alignof(FindPersonalChannelRequest), alignof(ConsolidateThreadRequest), alignof(SetFocusModeRequest), alignof(ReleaseFocusThreadRequest), alignof(PreviewInviteRequest), alignof(SetWorkspaceJoinRulesRequest), alignof(ListJoinableWorkspacesRequest), alignof(InviteUserToWorkspaceRequest), alignof(ListMyInvitationsRequest), alignof(RespondToInvitationRequest), alignof(ListWorkspaceInvitationsRequest), alignof(RevokeWorkspaceInvitationRequest), alignof(TransferChannelOwnershipRequest), alignof(MergeChannelsRequest), alignof(FindGroupDmRequest), alignof(RenameChannelRequest), alignof(UserReachabilityRequest), alignof(AcceptUnsecuredDmRequest), alignof(GetOrgUserRequest), alignof(OrgDeviceActionRequest), alignof(AddToWorkspaceRequest), alignof(MessageBackupPutRequest), alignof(MessageBackupListRequest), alignof(MessageBackupGetRequest), alignof(MessageBackupDeleteRequest), alignof(SetWorkspaceProfileRequest), alignof(HuddleRingRequest)})) unsigned char storage_[std::max({sizeof(HelloRequest), sizeof(RegisterDeviceRequest), sizeof(PublishKeyPackagesRequest), sizeof(FetchKeyPackagesRequest), sizeof(ResolveApprovalRequest), sizeof(MlsMessage), sizeof(StreamCursor), sizeof(RequestApprovalRequest), sizeof(FetchDeviceKeyPackageRequest), sizeof(CreateConversationRequest), sizeof(ListConversationsRequest), sizeof(FindDmRequest), sizeof(PostOpenRequest), sizeof(JoinOpenChannelRequest), sizeof(ListOpenChannelsRequest), sizeof(OpenHistoryRequest), sizeof(OpenSearchRequest), sizeof(RemoveDeviceRequest), sizeof(ReportMessageRequest), sizeof(UpdateTopicRequest), sizeof(ListWorkspacesRequest), sizeof(CreateWorkspaceRequest), sizeof(MintInviteRequest), sizeof(RedeemInviteRequest), sizeof(ListInvitesRequest), sizeof(RevokeInviteRequest), sizeof(RequestJoinRequest), sizeof(ListJoinRequestsRequest), sizeof(DecideJoinRequestRequest), sizeof(ListWorkspaceMembersRequest), sizeof(RemoveFromWorkspaceRequest), sizeof(SetWorkspaceRoleRequest), sizeof(ListWorkspaceChannelsRequest), sizeof(SetWorkspaceSettingsRequest), sizeof(ListAllWorkspacesRequest), sizeof(SetWorkspaceArchivedRequest), sizeof(ListMyDevicesRequest), sizeof(SetReadCursorRequest), sizeof(ListReadCursorsRequest), sizeof(SaveDraftRequest), sizeof(ListDraftsRequest), sizeof(ListPresenceRequest), sizeof(SetOrgAdminRequest), sizeof(ListOrgAdminsRequest), sizeof(RemoveOpenMemberRequest), sizeof(SetOpenChannelArchivedRequest), sizeof(SetDisplayNameRequest), sizeof(AddOpenMemberRequest), sizeof(SetOpenChannelAdmissionRequest), sizeof(LeaveOpenChannelRequest), sizeof(BlockOpenMemberRequest), sizeof(UnblockOpenMemberRequest), sizeof(ListBlockedOpenMembersRequest), sizeof(SetProfileRequest), sizeof(GetOrgSettingsRequest), sizeof(SetOrgSettingsRequest), sizeof(SelfPresenceRequest), sizeof(ApproveDeviceRequest), sizeof(BackupIdentityRequest), sizeof(FetchIdentityBackupRequest), sizeof(SelfApproveRequest), sizeof(SetGiphyKeyRequest), sizeof(SendTypingRequest), sizeof(SetOpenChannelAutoJoinRequest), sizeof(SearchUsersRequest), sizeof(RegisterPushTokenRequest), sizeof(TestPushRequest), sizeof(SetChannelRoleRequest), sizeof(MuteMemberRequest), sizeof(UnmuteMemberRequest), sizeof(SetChannelModeRequest), sizeof(SetChannelSlowModeRequest), sizeof(PinMessageRequest), sizeof(UnpinMessageRequest), sizeof(ListPinnedRequest), sizeof(DeleteConversationRequest), sizeof(ConversationAttestationsRequest), sizeof(ListOrgDevicesRequest), sizeof(OpenContextRequest), sizeof(ListUserPresenceRequest), sizeof(GetPresenceSettingsRequest), sizeof(ListCustomEmojisRequest), sizeof(SetCustomEmojiRequest), sizeof(DeleteCustomEmojiRequest), sizeof(ListReadReceiptsRequest), sizeof(SetPresenceModeRequest), sizeof(SetAwayTimeoutRequest), sizeof(PurgeRevokedDevicesRequest), sizeof(TransferOpenChannelRequest), sizeof(SetBookmarkRequest), sizeof(ListBookmarksRequest), sizeof(SetChannelDecorationsRequest), sizeof(SetChannelDecorationScriptRequest), sizeof(SchedulePostRequest), sizeof(ListScheduledRequest), sizeof(CancelScheduledRequest), sizeof(OpenAttachmentsRequest), sizeof(SetPublicViewRequest), sizeof(GetPublicViewRequest), sizeof(SetMessageDecorationsRequest), sizeof(SendPluginSignalRequest), sizeof(ListWorkspaceDirectoryRequest), sizeof(SetDirectoryHiddenRequest), sizeof(SetWorkspacePluginRequest), sizeof(SetChannelPluginPolicyRequest), sizeof(RerouteMessagesRequest), sizeof(SetConversationArchivedRequest), sizeof(ListArchivedConversationsRequest), sizeof(FindPersonalChannelRequest), sizeof(ConsolidateThreadRequest), sizeof(SetFocusModeRequest), sizeof(ReleaseFocusThreadRequest), sizeof(PreviewInviteRequest), sizeof(SetWorkspaceJoinRulesRequest), sizeof(ListJoinableWorkspacesRequest), sizeof(InviteUserToWorkspaceRequest), sizeof(ListMyInvitationsRequest), sizeof(RespondToInvitationRequest), sizeof(ListWorkspaceInvitationsRequest), sizeof(RevokeWorkspaceInvitationRequest), sizeof(TransferChannelOwnershipRequest), sizeof(MergeChannelsRequest), sizeof(FindGroupDmRequest), sizeof(RenameChannelRequest), sizeof(UserReachabilityRequest), sizeof(AcceptUnsecuredDmRequest), sizeof(GetOrgUserRequest), sizeof(OrgDeviceActionRequest), sizeof(AddToWorkspaceRequest), sizeof(MessageBackupPutRequest), sizeof(MessageBackupListRequest), sizeof(MessageBackupGetRequest), sizeof(MessageBackupDeleteRequest), sizeof(SetWorkspaceProfileRequest), sizeof(HuddleRingRequest)})];
};

}  // namespace velnor::proto
