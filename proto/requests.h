#pragma once
// The bodies of the client's requests, one struct per request, and the oneof that a ClientFrame carries.
// The client writes these and the test server reads them. Every field is sent only when it holds a
// non-default value; a nested message is sent whenever it is present, even with every field at its default.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <cstddef>
#include <utility>
#include <vector>

#include "proto/messages.h"
#include "proto/tagged_union.h"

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

struct RequestAlternatives {
  using Types = TypeList<
    HelloRequest, RegisterDeviceRequest, PublishKeyPackagesRequest, FetchKeyPackagesRequest,
    ResolveApprovalRequest, MlsMessage, StreamCursor, RequestApprovalRequest,
    FetchDeviceKeyPackageRequest, CreateConversationRequest, ListConversationsRequest, FindDmRequest,
    PostOpenRequest, JoinOpenChannelRequest, ListOpenChannelsRequest, OpenHistoryRequest,
    OpenSearchRequest, RemoveDeviceRequest, ReportMessageRequest, UpdateTopicRequest,
    ListWorkspacesRequest, CreateWorkspaceRequest, MintInviteRequest, RedeemInviteRequest,
    ListInvitesRequest, RevokeInviteRequest, RequestJoinRequest, ListJoinRequestsRequest,
    DecideJoinRequestRequest, ListWorkspaceMembersRequest, RemoveFromWorkspaceRequest, SetWorkspaceRoleRequest,
    ListWorkspaceChannelsRequest, SetWorkspaceSettingsRequest, ListAllWorkspacesRequest, SetWorkspaceArchivedRequest,
    ListMyDevicesRequest, SetReadCursorRequest, ListReadCursorsRequest, SaveDraftRequest,
    ListDraftsRequest, ListPresenceRequest, SetOrgAdminRequest, ListOrgAdminsRequest,
    RemoveOpenMemberRequest, SetOpenChannelArchivedRequest, SetDisplayNameRequest, AddOpenMemberRequest,
    SetOpenChannelAdmissionRequest, LeaveOpenChannelRequest, BlockOpenMemberRequest, UnblockOpenMemberRequest,
    ListBlockedOpenMembersRequest, SetProfileRequest, GetOrgSettingsRequest, SetOrgSettingsRequest,
    SelfPresenceRequest, ApproveDeviceRequest, BackupIdentityRequest, FetchIdentityBackupRequest,
    SelfApproveRequest, SetGiphyKeyRequest, SendTypingRequest, SetOpenChannelAutoJoinRequest,
    SearchUsersRequest, RegisterPushTokenRequest, TestPushRequest, SetChannelRoleRequest,
    MuteMemberRequest, UnmuteMemberRequest, SetChannelModeRequest, SetChannelSlowModeRequest,
    PinMessageRequest, UnpinMessageRequest, ListPinnedRequest, DeleteConversationRequest,
    ConversationAttestationsRequest, ListOrgDevicesRequest, OpenContextRequest, ListUserPresenceRequest,
    GetPresenceSettingsRequest, ListCustomEmojisRequest, SetCustomEmojiRequest, DeleteCustomEmojiRequest,
    ListReadReceiptsRequest, SetPresenceModeRequest, SetAwayTimeoutRequest, PurgeRevokedDevicesRequest,
    TransferOpenChannelRequest, SetBookmarkRequest, ListBookmarksRequest, SetChannelDecorationsRequest,
    SetChannelDecorationScriptRequest, SchedulePostRequest, ListScheduledRequest, CancelScheduledRequest,
    OpenAttachmentsRequest, SetPublicViewRequest, GetPublicViewRequest, SetMessageDecorationsRequest,
    SendPluginSignalRequest, ListWorkspaceDirectoryRequest, SetDirectoryHiddenRequest, SetWorkspacePluginRequest,
    SetChannelPluginPolicyRequest, RerouteMessagesRequest, SetConversationArchivedRequest, ListArchivedConversationsRequest,
    FindPersonalChannelRequest, ConsolidateThreadRequest, SetFocusModeRequest, ReleaseFocusThreadRequest,
    PreviewInviteRequest, SetWorkspaceJoinRulesRequest, ListJoinableWorkspacesRequest, InviteUserToWorkspaceRequest,
    ListMyInvitationsRequest, RespondToInvitationRequest, ListWorkspaceInvitationsRequest, RevokeWorkspaceInvitationRequest,
    TransferChannelOwnershipRequest, MergeChannelsRequest, FindGroupDmRequest, RenameChannelRequest,
    UserReachabilityRequest, AcceptUnsecuredDmRequest, GetOrgUserRequest, OrgDeviceActionRequest,
    AddToWorkspaceRequest, MessageBackupPutRequest, MessageBackupListRequest, MessageBackupGetRequest,
    MessageBackupDeleteRequest, SetWorkspaceProfileRequest, HuddleRingRequest>;
  static constexpr const auto& kTags = kRequestTags;
};

/// The request oneof of a ClientFrame: one alternative per request in tag order (index = ordinal − 1).
/// Tags run 1 to 42 and 44 to 136; 43 is not used. `mls_message` carries an MlsMessage and `stream_ack`
/// a StreamCursor as their whole bodies.
class Request : public TaggedUnion<RequestAlternatives> {
 public:
  using TaggedUnion::TaggedUnion;
  // Defined once in the library: made inline, every file holding a Request would compile the copy, move and
  // destruction of each of its alternatives again.
  Request();
  Request(const Request& other);
  Request(Request&& other) noexcept;
  Request& operator=(const Request& other);
  Request& operator=(Request&& other) noexcept;
  ~Request();
};

/// The message type of alternative I of Request.
template <std::size_t I>
struct RequestAlternative {
  using type = Request::Alternative<I>;
};

}  // namespace velnor::proto
