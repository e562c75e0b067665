#pragma once
// The payloads of the core commands 0 to 73, in their fixed order. Each payload carries its arguments in
// declaration order behind its reply slot (the base); the comment names what a successful reply carries.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "native/commands/core_command.h"
#include "native/commands/reply_records.h"

namespace velnor::commands {

// 0 → text
struct SubmitRegistration : Command<CommandKind::SubmitRegistration, std::string> {
  std::string auth{};
  std::string name{};
};
// 1 → text: the self group's id
struct CreateSelfGroup : Command<CommandKind::CreateSelfGroup, std::string> {};
// 2 → nothing
struct RequestApproval : Command<CommandKind::RequestApproval, void> {};
// 3 → nothing
struct ApproveDevice : Command<CommandKind::ApproveDevice, void> {
  std::string request_id{};
};
// 4 → text: the conversation's id
struct OpenDm : Command<CommandKind::OpenDm, std::string> {
  std::string peer{};
  std::string workspace_id{};
};
// 5 → text: the conversation's id
struct OpenUnsecuredDm : Command<CommandKind::OpenUnsecuredDm, std::string> {
  std::string peer{};
  std::string workspace_id{};
};
// 6 → text
struct AcceptUnsecuredDm : Command<CommandKind::AcceptUnsecuredDm, std::string> {
  std::string conv{};
  bool accept = false;
};
// 7 → Reachability
struct UserReachability : Command<CommandKind::UserReachability, Reachability> {
  std::string user_id{};
  std::string workspace_id{};
};
// 8 → text: the conversation's id
struct OpenGroupDm : Command<CommandKind::OpenGroupDm, std::string> {
  std::vector<std::string> peers{};
  std::string workspace_id{};
};
// 9 → text: the channel's id
struct CreateChannel : Command<CommandKind::CreateChannel, std::string> {
  std::string name{};
  std::string workspace_id{};
};
// 10 → nothing
struct AddToChannel : Command<CommandKind::AddToChannel, void> {
  std::string conv{};
  std::string peer{};
};
// 11 → nothing
struct Offboard : Command<CommandKind::Offboard, void> {
  std::string conv{};
  std::string device_id{};
};
// 12 → text: the id of the message sent
struct SendMessage : Command<CommandKind::SendMessage, std::string> {
  std::string conv{};
  std::string body{};
};
// 13 → text: the id of the message sent
struct SendReply : Command<CommandKind::SendReply, std::string> {
  std::string conv{};
  std::string body{};
  std::string reply_to{};
};
// 14 → text: the id of the message sent
struct SendAction : Command<CommandKind::SendAction, std::string> {
  std::string conv{};
  std::string body{};
  std::optional<std::string> reply_to{};
};
// 15 → text: the id of the message that carries the reaction
struct React : Command<CommandKind::React, std::string> {
  std::string conv{};
  std::string target{};
  std::string emoji{};
  bool remove = false;
};
// 16 → text: the id of the message that carries the edit
struct EditMessage : Command<CommandKind::EditMessage, std::string> {
  std::string conv{};
  std::string target{};
  std::string new_body{};
};
// 17 → text: the id of the message that carries the deletion
struct DeleteMessage : Command<CommandKind::DeleteMessage, std::string> {
  std::string conv{};
  std::string target{};
};
// 18 → text: the id of the message that announces the new timer
struct SetExpireTimer : Command<CommandKind::SetExpireTimer, std::string> {
  std::string conv{};
  std::int64_t expire_after_ms = 0;
};
// 19 → int64: the timer in milliseconds
struct GetExpireTimer : Command<CommandKind::GetExpireTimer, std::int64_t> {
  std::string conv{};
};
// 20 → list of text pairs: conversation id, message id of each message removed
struct PurgeExpired : Command<CommandKind::PurgeExpired, std::vector<RemovedMessage>> {};
// 21 → text: the id of the message sent
struct SendAttachment : Command<CommandKind::SendAttachment, std::string> {
  std::string conv{};
  std::string body{};
  std::string attachment_json{};
  std::optional<std::string> reply_to{};
};
// 22 → text: the id of the message sent
struct SendLinkPreview : Command<CommandKind::SendLinkPreview, std::string> {
  std::string conv{};
  std::string body{};
  std::string link_preview_json{};
  std::optional<std::string> reply_to{};
};
// 23 → text: the id of the message sent
struct ForwardMessage : Command<CommandKind::ForwardMessage, std::string> {
  std::string target{};
  std::string body{};
  std::optional<std::string> attachment_json{};
  std::string orig_sender{};
  std::int64_t orig_sent_at = 0;
  std::optional<std::string> origin_name{};
};
// 24 → text: the id of the message sent
struct SendMeeting : Command<CommandKind::SendMeeting, std::string> {
  std::string conv{};
  std::string meeting_json{};
};
// 25 → SealedBlob
struct EncryptBlob : Command<CommandKind::EncryptBlob, SealedBlob> {
  std::vector<std::uint8_t> plaintext{};
};
// 26 → bytes: the plaintext
struct DecryptBlob : Command<CommandKind::DecryptBlob, std::vector<std::uint8_t>> {
  std::string key{};
  std::string nonce{};
  std::string sealed{};
};
// 27 → bool
struct ConnectionClosed : Command<CommandKind::ConnectionClosed, bool> {};
// 28 → nothing
struct Reconnect : Command<CommandKind::Reconnect, void> {};
// 29 → bool
struct IsApproved : Command<CommandKind::IsApproved, bool> {};
// 30 → text: this device's identity fingerprint
struct Fingerprint : Command<CommandKind::Fingerprint, std::string> {};
// 31 → nothing
struct BackupIdentity : Command<CommandKind::BackupIdentity, void> {
  std::string phrase{};
};
// 32 → nothing
struct Register : Command<CommandKind::Register, void> {
  std::string phrase{};
};
// 33 → bool
struct IsFirstDevice : Command<CommandKind::IsFirstDevice, bool> {};
// 34 → nothing
struct TransferHistory : Command<CommandKind::TransferHistory, void> {
  std::string device_id{};
  std::uint32_t max_per_conv = 0;
  std::int64_t since_ms = 0;
};
// 35 → nothing
struct RequestHistory : Command<CommandKind::RequestHistory, void> {
  std::string conv{};
};
// 36 → bool
struct IsMessageBackupEnabled : Command<CommandKind::IsMessageBackupEnabled, bool> {};
// 37 → text: JSON text of UserSettings after the change
struct SetMessageBackup : Command<CommandKind::SetMessageBackup, std::string> {
  bool on = false;
};
// 38 → BackupUsage
struct BackupMessagesNow : Command<CommandKind::BackupMessagesNow, BackupUsage> {};
// 39 → BackupStatus
struct MessageBackupStatus : Command<CommandKind::MessageBackupStatus, BackupStatus> {};
// 40 → nothing
struct RecoverApprove : Command<CommandKind::RecoverApprove, void> {
  std::string phrase{};
};
// 41 → CoreMetrics
struct Metrics : Command<CommandKind::Metrics, CoreMetrics> {};
// 42 → optional RekeyStatus
struct RekeyProgress : Command<CommandKind::RekeyProgress, std::optional<RekeyStatus>> {
  std::string conv{};
};
// 43 → optional text: the device id
struct Resume : Command<CommandKind::Resume, std::optional<std::string>> {};
// 44 → optional text: the device id
struct DeviceId : Command<CommandKind::DeviceId, std::optional<std::string>> {};
// 45 → optional text: the device id
struct ResumedDevice : Command<CommandKind::ResumedDevice, std::optional<std::string>> {};
// 46 → optional text: the device id
struct CachedProfile : Command<CommandKind::CachedProfile, std::optional<std::string>> {};
// 47 → list of text: conversation ids
struct ListConversationOrder : Command<CommandKind::ListConversationOrder, std::vector<std::string>> {};
// 48 → MetaSnapshot
struct ConversationMetaSnapshot : Command<CommandKind::ConversationMetaSnapshot, MetaSnapshot> {};
// 49 → optional WorkspaceList
struct CachedWorkspaces : Command<CommandKind::CachedWorkspaces, std::optional<WorkspaceList>> {};
// 50 → list of WireMessage
struct ListMessages : Command<CommandKind::ListMessages, std::vector<WireMessage>> {
  std::string conv{};
};
// 51 → SyncSnapshot
struct ListConversations : Command<CommandKind::ListConversations, SyncSnapshot> {};
// 52 → nothing
struct SetDisplayName : Command<CommandKind::SetDisplayName, void> {
  std::string display_name{};
};
// 53 → text: the channel's id
struct CreateOpenChannel : Command<CommandKind::CreateOpenChannel, std::string> {
  std::string name{};
  std::string workspace_id{};
};
// 54 → nothing
struct JoinOpenChannel : Command<CommandKind::JoinOpenChannel, void> {
  std::string conv{};
};
// 55 → list of ConvMeta
struct ListOpenChannels : Command<CommandKind::ListOpenChannels, std::vector<ConvMeta>> {};
// 56 → HistoryPage
struct OpenHistory : Command<CommandKind::OpenHistory, HistoryPage> {
  std::string conv{};
  std::uint64_t before_seq = 0;
  std::uint32_t limit = 0;
};
// 57 → HistoryPage
struct OpenAttachments : Command<CommandKind::OpenAttachments, HistoryPage> {
  std::string conv{};
  std::uint64_t before_seq = 0;
  std::uint32_t limit = 0;
};
// 58 → HistoryPage
struct OpenHistoryAfter : Command<CommandKind::OpenHistoryAfter, HistoryPage> {
  std::string conv{};
  std::uint64_t after_seq = 0;
  std::uint32_t limit = 0;
};
// 59 → ContextPage
struct OpenContext : Command<CommandKind::OpenContext, ContextPage> {
  std::string conv{};
  std::string anchor_id{};
  std::uint32_t radius = 0;
};
// 60 → bool
struct LocateLocal : Command<CommandKind::LocateLocal, bool> {
  std::string conv{};
  std::string anchor_id{};
};
// 61 → nothing
struct SetChannelRole : Command<CommandKind::SetChannelRole, void> {
  std::string conv{};
  std::string user_id{};
  std::string role{};
};
// 62 → text
struct TransferChannelOwnership : Command<CommandKind::TransferChannelOwnership, std::string> {
  std::string conv{};
  std::string user_id{};
  std::string retain_role{};
};
// 63 → nothing
struct MuteMember : Command<CommandKind::MuteMember, void> {
  std::string conv{};
  std::string user_id{};
  std::uint32_t duration_secs = 0;
  std::string reason{};
};
// 64 → nothing
struct UnmuteMember : Command<CommandKind::UnmuteMember, void> {
  std::string conv{};
  std::string user_id{};
};
// 65 → nothing
struct SetChannelMode : Command<CommandKind::SetChannelMode, void> {
  std::string conv{};
  bool mods_only = false;
  bool thread_only = false;
  bool meeting_gated = false;
};
// 66 → nothing
struct SetChannelSlowMode : Command<CommandKind::SetChannelSlowMode, void> {
  std::string conv{};
  std::uint32_t slow_mode_secs = 0;
};
// 67 → nothing
struct SetChannelDecorations : Command<CommandKind::SetChannelDecorations, void> {
  std::string conv{};
  std::vector<std::string> enabled_kinds{};
};
// 68 → nothing
struct SetMessageDecorations : Command<CommandKind::SetMessageDecorations, void> {
  std::string conv{};
  std::string message_id{};
  std::string decorations_json{};
};
// 69 → nothing
struct SetWorkspacePlugin : Command<CommandKind::SetWorkspacePlugin, void> {
  std::string workspace_id{};
  std::string plugin_id{};
  bool enabled = false;
};
// 70 → nothing
struct SetChannelPluginPolicy : Command<CommandKind::SetChannelPluginPolicy, void> {
  std::string conv{};
  std::string plugin_id{};
  bool enabled = false;
  std::string create_scope{};
  std::string edit_scope{};
};
// 71 → text: the id of the message that carries the poll
struct CreatePoll : Command<CommandKind::CreatePoll, std::string> {
  std::string conv{};
  std::string question{};
  std::vector<std::string> options{};
  bool multi = false;
  std::optional<std::int64_t> closes_at{};
};
// 72 → text: the id of the message that carries the vote
struct VotePoll : Command<CommandKind::VotePoll, std::string> {
  std::string conv{};
  std::string poll_id{};
  std::vector<std::uint32_t> choice{};
};
// 73 → text: the id of the message that carries the closing
struct ClosePoll : Command<CommandKind::ClosePoll, std::string> {
  std::string conv{};
  std::string poll_id{};
};

}  // namespace velnor::commands
