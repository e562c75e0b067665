#pragma once
// The payloads of the core commands 74 to 147, in their fixed order. Each payload carries its arguments in
// declaration order behind its reply slot (the base); the comment names what a successful reply carries.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "native/commands/core_command.h"
#include "native/commands/reply_records.h"

namespace velnor::commands {

// 74 → text: the id of the message that carried the note
struct CreateNote : Command<CommandKind::CreateNote, std::string> {
  std::string conv{};
  std::string title{};
  std::string body{};
  std::string files_json{};
  std::string edit{};
};
// 75 → text: message id
struct EditNote : Command<CommandKind::EditNote, std::string> {
  std::string conv{};
  std::string note_id{};
  std::string title{};
  std::string body{};
  std::string files_json{};
};
// 76 → text: message id
struct NoteOps : Command<CommandKind::NoteOps, std::string> {
  std::string conv{};
  std::string note_id{};
  std::string ops_json{};
  std::string files_json{};
};
// 77 → text: message id
struct NoteSnapshot : Command<CommandKind::NoteSnapshot, std::string> {
  std::string conv{};
  std::string note_id{};
  std::string title{};
  std::string body{};
  std::string files_json{};
  std::string state_json{};
};
// 78 → text: message id
struct ShareNote : Command<CommandKind::ShareNote, std::string> {
  std::string conv{};
  std::string note_id{};
  std::string edit{};
};
// 79 → text: message id
struct HideNote : Command<CommandKind::HideNote, std::string> {
  std::string conv{};
  std::string note_id{};
  bool hidden = false;
};
// 80 → text: message id
struct RemoveNote : Command<CommandKind::RemoveNote, std::string> {
  std::string conv{};
  std::string note_id{};
};
// 81 → text: the notes edit scope
struct NoteEditScope : Command<CommandKind::NoteEditScope, std::string> {
  std::string conv{};
};
// 82 → text: message id
struct PublishArtifact : Command<CommandKind::PublishArtifact, std::string> {
  std::string conv{};
  std::string title{};
  std::string file_json{};
};
// 83 → text: message id
struct ReviseArtifact : Command<CommandKind::ReviseArtifact, std::string> {
  std::string conv{};
  std::string artifact_id{};
  std::string title{};
  std::string file_json{};
  std::string note{};
};
// 84 → text: message id
struct HideArtifact : Command<CommandKind::HideArtifact, std::string> {
  std::string conv{};
  std::string artifact_id{};
  bool hidden = false;
};
// 85 → text: message id
struct RemoveArtifact : Command<CommandKind::RemoveArtifact, std::string> {
  std::string conv{};
  std::string artifact_id{};
};
// 86 → text: the artifacts revise scope
struct ArtifactReviseScope : Command<CommandKind::ArtifactReviseScope, std::string> {
  std::string conv{};
};
// 87 → pair of bools: enabled, allowed
struct PluginScopeCheck : Command<CommandKind::PluginScopeCheck, ScopeCheck> {
  std::string plugin_id{};
  std::string conv{};
};
// 88 → nothing
struct SetChannelDecorationScript : Command<CommandKind::SetChannelDecorationScript, void> {
  std::string conv{};
  std::string script_json{};
};
// 89 → text: message id
struct SendDecorated : Command<CommandKind::SendDecorated, std::string> {
  std::string conv{};
  std::string body{};
  std::string decorations_json{};
  std::optional<std::string> reply_to{};
};
// 90 → pair: enabled bool, token text
struct SetPublicView : Command<CommandKind::SetPublicView, PublicView> {
  std::string conv{};
  bool enabled = false;
};
// 91 → pair: enabled bool, token text
struct GetPublicView : Command<CommandKind::GetPublicView, PublicView> {
  std::string conv{};
};
// 92 → nothing
struct PinMessage : Command<CommandKind::PinMessage, void> {
  std::string conv{};
  std::string message_id{};
};
// 93 → nothing
struct UnpinMessage : Command<CommandKind::UnpinMessage, void> {
  std::string conv{};
  std::string message_id{};
};
// 94 → triple: moved_ids list of text, moved uint32, root_id text
struct RerouteMessages : Command<CommandKind::RerouteMessages, RerouteResult> {
  std::string conv{};
  std::string to_conv{};
  std::vector<std::string> message_ids{};
  std::string note{};
  std::string to_reply_to{};
  bool as_thread = false;
};
// 95 → triple: name text, moved uint32, members_added uint32
struct MergeChannels : Command<CommandKind::MergeChannels, MergeResult> {
  std::string conv{};
  std::string to_conv{};
  std::string name{};
  std::string note{};
};
// 96 → triple: root_id text, folded_ids list of text, folded uint32
struct ConsolidateThread : Command<CommandKind::ConsolidateThread, ConsolidateResult> {
  std::string conv{};
  std::vector<std::string> message_ids{};
  std::string root_id{};
  std::string note{};
};
// 97 → nothing
struct SetFocusMode : Command<CommandKind::SetFocusMode, void> {
  std::string conv{};
  bool focus_mode = false;
};
// 98 → uint32: released
struct ReleaseFocusThread : Command<CommandKind::ReleaseFocusThread, std::uint32_t> {
  std::string conv{};
  std::string root_id{};
};
// 99 → list of WireMessage
struct ListPinned : Command<CommandKind::ListPinned, std::vector<WireMessage>> {
  std::string conv{};
};
// 100 → list of pairs: conversation id text, WireMessage
struct SearchOpen : Command<CommandKind::SearchOpen, std::vector<SearchHit>> {
  std::string query{};
  std::optional<std::string> conv{};
};
// 101 → list of MemberDevice
struct MembersOf : Command<CommandKind::MembersOf, std::vector<MemberDevice>> {
  std::string conv{};
};
// 102 → nothing
struct MarkVerified : Command<CommandKind::MarkVerified, void> {
  std::string device_id{};
  std::string fingerprint{};
};
// 103 → uint32: groups the device was removed from
struct RemoveDevice : Command<CommandKind::RemoveDevice, std::uint32_t> {
  std::string device_id{};
};
// 104 → text
struct Posture : Command<CommandKind::Posture, std::string> {};
// 105 → text
struct SelfRole : Command<CommandKind::SelfRole, std::string> {};
// 106 → nothing
struct ImportUserSettings : Command<CommandKind::ImportUserSettings, void> {
  std::string blob{};
};
// 107 → text: JSON text of UserSettings
struct ExportUserSettings : Command<CommandKind::ExportUserSettings, std::string> {};
// 108 → pair of bools: should_alert, should_increment_unread
struct EvaluateNotification : Command<CommandKind::EvaluateNotification, NotificationDecision> {
  std::string conv{};
  std::string workspace_id{};
  bool is_mention = false;
  std::uint16_t local_week_minute = 0;
};
// 109 → text: JSON text of UserSettings
struct SetDefaultLevel : Command<CommandKind::SetDefaultLevel, std::string> {
  std::string level{};
};
// 110 → text: JSON text of UserSettings
struct SetConversationLevel : Command<CommandKind::SetConversationLevel, std::string> {
  std::string conv{};
  std::string level{};
};
// 111 → text: JSON text of UserSettings
struct SetWorkspaceLevel : Command<CommandKind::SetWorkspaceLevel, std::string> {
  std::string ws{};
  std::string level{};
};
// 112 → text: JSON text of UserSettings
struct SetWorkspaceOrder : Command<CommandKind::SetWorkspaceOrder, std::string> {
  std::vector<std::string> order{};
};
// 113 → text: JSON text of UserSettings
struct SetPluginEnabled : Command<CommandKind::SetPluginEnabled, std::string> {
  std::string plugin_id{};
  bool on = false;
};
// 114 → text: JSON text of UserSettings
struct SetHomeStreams : Command<CommandKind::SetHomeStreams, std::string> {
  std::string blob{};
};
// 115 → text: JSON text of UserSettings
struct MuteConversation : Command<CommandKind::MuteConversation, std::string> {
  std::string conv{};
  std::optional<std::int64_t> until_ms{};
};
// 116 → text: JSON text of UserSettings
struct MuteWorkspace : Command<CommandKind::MuteWorkspace, std::string> {
  std::string ws{};
  std::optional<std::int64_t> until_ms{};
};
// 117 → text: JSON text of UserSettings
struct SetGlobalDnd : Command<CommandKind::SetGlobalDnd, std::string> {
  std::optional<std::int64_t> until_ms{};
};
// 118 → text: JSON text of UserSettings
struct SetNotifySchedule : Command<CommandKind::SetNotifySchedule, std::string> {
  std::string schedule_json{};
};
// 119 → text: JSON text of UserSettings
struct SetSoundPrefs : Command<CommandKind::SetSoundPrefs, std::string> {
  bool play_sound = false;
  std::string sound_choice{};
};
// 120 → nothing
struct SyncSettings : Command<CommandKind::SyncSettings, void> {};
// 121 → nothing
struct UpdateTopic : Command<CommandKind::UpdateTopic, void> {
  std::string conv{};
  std::string topic{};
};
// 122 → nothing
struct DeleteConversation : Command<CommandKind::DeleteConversation, void> {
  std::string conv{};
};
// 123 → nothing
struct LeaveChannel : Command<CommandKind::LeaveChannel, void> {
  std::string conv{};
};
// 124 → list of MemberTrust
struct ConversationTrust : Command<CommandKind::ConversationTrust, std::vector<MemberTrust>> {
  std::string conv{};
};
// 125 → SendGateState
struct SendGate : Command<CommandKind::SendGate, SendGateState> {
  std::string conv{};
};
// 126 → text: the identity fingerprint marked verified
struct VerifyUser : Command<CommandKind::VerifyUser, std::string> {
  std::string user_id{};
};
// 127 → nothing
struct SetUserDistrusted : Command<CommandKind::SetUserDistrusted, void> {
  std::string user_id{};
  bool distrusted = false;
};
// 128 → nothing
struct SetDeviceDistrusted : Command<CommandKind::SetDeviceDistrusted, void> {
  std::string user_id{};
  std::string device_id{};
  bool distrusted = false;
};
// 129 → nothing
struct AcknowledgeSend : Command<CommandKind::AcknowledgeSend, void> {
  std::string conv{};
};
// 130 → text: JSON text of TrustDoc
struct ExportTrust : Command<CommandKind::ExportTrust, std::string> {};
// 131 → nothing
struct ImportTrust : Command<CommandKind::ImportTrust, void> {
  std::string blob{};
};
// 132 → nothing
struct SyncTrust : Command<CommandKind::SyncTrust, void> {};
// 133 → WorkspaceList
struct ListWorkspaces : Command<CommandKind::ListWorkspaces, WorkspaceList> {};
// 134 → MyDeviceList
struct ListMyDevices : Command<CommandKind::ListMyDevices, proto::MyDeviceList> {};
// 135 → nothing
struct SetReadCursor : Command<CommandKind::SetReadCursor, void> {
  std::string conversation{};
  std::int64_t last_read_ms = 0;
};
// 136 → nothing
struct RegisterPushToken : Command<CommandKind::RegisterPushToken, void> {
  std::string platform{};
  std::string token{};
};
// 137 → nothing
struct TestPush : Command<CommandKind::TestPush, void> {};
// 138 → list of ReadCursor
struct ListReadCursors : Command<CommandKind::ListReadCursors, std::vector<proto::ReadCursor>> {};
// 139 → list of pairs: user text, last_read_ms int64
struct ListReadReceipts : Command<CommandKind::ListReadReceipts, std::vector<ReadReceiptView>> {
  std::string conversation{};
};
// 140 → nothing
struct SaveDraft : Command<CommandKind::SaveDraft, void> {
  std::string conversation{};
  std::string text{};
  std::string reply_to{};
  std::int64_t saved_at_ms = 0;
};
// 141 → list of Draft
struct ListDrafts : Command<CommandKind::ListDrafts, std::vector<proto::Draft>> {};
// 142 → text: the scheduled message's id
struct ScheduleMessage : Command<CommandKind::ScheduleMessage, std::string> {
  std::string conversation{};
  std::string body{};
  std::int64_t send_at_ms = 0;
  std::optional<std::string> reply_to{};
};
// 143 → list of ScheduledEntry
struct ListScheduled : Command<CommandKind::ListScheduled, std::vector<ScheduledEntry>> {};
// 144 → nothing
struct CancelScheduled : Command<CommandKind::CancelScheduled, void> {
  std::string id{};
};
// 145 → text: the id of the message sent
struct SendScheduledNow : Command<CommandKind::SendScheduledNow, std::string> {
  std::string id{};
};
// 146 → list of text: the ids of the scheduled messages that were sent
struct FlushDueScheduled : Command<CommandKind::FlushDueScheduled, std::vector<std::string>> {};
// 147 → text: the scheduled message's id
struct ScheduleRecurringMessage : Command<CommandKind::ScheduleRecurringMessage, std::string> {
  std::string conversation{};
  std::string template_text{};  // the message template ("template" is a C++ keyword)
  std::int64_t first_at_ms = 0;
  std::int64_t recurrence_ms = 0;
};

}  // namespace velnor::commands
