/*
 * Expands one macro list wherever the commands are needed in order. The list takes the name of
 * another macro and applies it to its entries from top to bottom: here that yields enumerators, in
 * command_kind.cpp the same names as strings. Both expansions walk the same order, so an
 * enumerator's value is also the index of its name. Payload types pass their enumerator to Command
 * as a template argument, so renaming an entry changes its text and stops payloads with the old
 * name from compiling. Inside the list a line comment would swallow the entries after it, because
 * the backslashes join the lines.
 */
#pragma once
// The closed list of core commands. A command's number is its position in this list: fixed, 0 to 226, and
// never stored, logged or sent anywhere. The list produces the CommandKind enumeration, the command names
// used in diagnostics, and the tables of the dispatcher; each payload type carries the name of its entry.

#include <cstddef>
#include <cstdint>
#include <string_view>

// X(Name) once per command, in order.
#define VELNOR_CORE_COMMANDS(X) \
  X(SubmitRegistration) \
  X(CreateSelfGroup) \
  X(RequestApproval) \
  X(ApproveDevice) \
  X(OpenDm) \
  X(OpenUnsecuredDm) \
  X(AcceptUnsecuredDm) \
  X(UserReachability) \
  X(OpenGroupDm) \
  X(CreateChannel) \
  X(AddToChannel) \
  X(Offboard) \
  X(SendMessage) \
  X(SendReply) \
  X(SendAction) \
  X(React) \
  X(EditMessage) \
  X(DeleteMessage) \
  X(SetExpireTimer) \
  X(GetExpireTimer) \
  X(PurgeExpired) \
  X(SendAttachment) \
  X(SendLinkPreview) \
  X(ForwardMessage) \
  X(SendMeeting) \
  X(EncryptBlob) \
  X(DecryptBlob) \
  X(ConnectionClosed) \
  X(Reconnect) \
  X(IsApproved) \
  X(Fingerprint) \
  X(BackupIdentity) \
  X(Register) \
  X(IsFirstDevice) \
  X(TransferHistory) \
  X(RequestHistory) \
  X(IsMessageBackupEnabled) \
  X(SetMessageBackup) \
  X(BackupMessagesNow) \
  X(MessageBackupStatus) \
  X(RecoverApprove) \
  X(Metrics) \
  X(RekeyProgress) \
  X(Resume) \
  X(DeviceId) \
  X(ResumedDevice) \
  X(CachedProfile) \
  X(ListConversationOrder) \
  X(ConversationMetaSnapshot) \
  X(CachedWorkspaces) \
  X(ListMessages) \
  X(ListConversations) \
  X(SetDisplayName) \
  X(CreateOpenChannel) \
  X(JoinOpenChannel) \
  X(ListOpenChannels) \
  X(OpenHistory) \
  X(OpenAttachments) \
  X(OpenHistoryAfter) \
  X(OpenContext) \
  X(LocateLocal) \
  X(SetChannelRole) \
  X(TransferChannelOwnership) \
  X(MuteMember) \
  X(UnmuteMember) \
  X(SetChannelMode) \
  X(SetChannelSlowMode) \
  X(SetChannelDecorations) \
  X(SetMessageDecorations) \
  X(SetWorkspacePlugin) \
  X(SetChannelPluginPolicy) \
  X(CreatePoll) \
  X(VotePoll) \
  X(ClosePoll) \
  X(CreateNote) \
  X(EditNote) \
  X(NoteOps) \
  X(NoteSnapshot) \
  X(ShareNote) \
  X(HideNote) \
  X(RemoveNote) \
  X(NoteEditScope) \
  X(PublishArtifact) \
  X(ReviseArtifact) \
  X(HideArtifact) \
  X(RemoveArtifact) \
  X(ArtifactReviseScope) \
  X(PluginScopeCheck) \
  X(SetChannelDecorationScript) \
  X(SendDecorated) \
  X(SetPublicView) \
  X(GetPublicView) \
  X(PinMessage) \
  X(UnpinMessage) \
  X(RerouteMessages) \
  X(MergeChannels) \
  X(ConsolidateThread) \
  X(SetFocusMode) \
  X(ReleaseFocusThread) \
  X(ListPinned) \
  X(SearchOpen) \
  X(MembersOf) \
  X(MarkVerified) \
  X(RemoveDevice) \
  X(Posture) \
  X(SelfRole) \
  X(ImportUserSettings) \
  X(ExportUserSettings) \
  X(EvaluateNotification) \
  X(SetDefaultLevel) \
  X(SetConversationLevel) \
  X(SetWorkspaceLevel) \
  X(SetWorkspaceOrder) \
  X(SetPluginEnabled) \
  X(SetHomeStreams) \
  X(MuteConversation) \
  X(MuteWorkspace) \
  X(SetGlobalDnd) \
  X(SetNotifySchedule) \
  X(SetSoundPrefs) \
  X(SyncSettings) \
  X(UpdateTopic) \
  X(DeleteConversation) \
  X(LeaveChannel) \
  X(ConversationTrust) \
  X(SendGate) \
  X(VerifyUser) \
  X(SetUserDistrusted) \
  X(SetDeviceDistrusted) \
  X(AcknowledgeSend) \
  X(ExportTrust) \
  X(ImportTrust) \
  X(SyncTrust) \
  X(ListWorkspaces) \
  X(ListMyDevices) \
  X(SetReadCursor) \
  X(RegisterPushToken) \
  X(TestPush) \
  X(ListReadCursors) \
  X(ListReadReceipts) \
  X(SaveDraft) \
  X(ListDrafts) \
  X(ScheduleMessage) \
  X(ListScheduled) \
  X(CancelScheduled) \
  X(SendScheduledNow) \
  X(FlushDueScheduled) \
  X(ScheduleRecurringMessage) \
  X(SetScheduledVar) \
  X(ScheduledVars) \
  X(RemoveScheduledVar) \
  X(SetBookmark) \
  X(ListBookmarks) \
  X(SetConversationArchived) \
  X(ListArchivedConversations) \
  X(ListPresence) \
  X(ListUserPresence) \
  X(GetPresenceSettings) \
  X(SetPresenceMode) \
  X(SetAwayTimeout) \
  X(CreateWorkspace) \
  X(MintInvite) \
  X(RedeemInvite) \
  X(PreviewInvite) \
  X(ListInvites) \
  X(RevokeInvite) \
  X(RemoveOpenMember) \
  X(RenameChannel) \
  X(SetOpenChannelArchived) \
  X(SetOpenChannelAutoJoin) \
  X(TransferOpenChannel) \
  X(AddOpenMember) \
  X(SetOpenChannelAdmission) \
  X(LeaveOpenChannel) \
  X(BlockOpenMember) \
  X(UnblockOpenMember) \
  X(ListBlockedOpenMembers) \
  X(RequestJoinWorkspace) \
  X(ListJoinRequests) \
  X(DecideJoinRequest) \
  X(ListWorkspaceMembers) \
  X(SearchUsers) \
  X(ListWorkspaceDirectory) \
  X(SetDirectoryHidden) \
  X(RemoveFromWorkspace) \
  X(AddToWorkspace) \
  X(SetWorkspaceRole) \
  X(ListWorkspaceChannels) \
  X(SetWorkspaceSettings) \
  X(SetWorkspaceJoinRules) \
  X(ListJoinableWorkspaces) \
  X(InviteUserToWorkspace) \
  X(ListMyInvitations) \
  X(RespondToInvitation) \
  X(ListWorkspaceInvitations) \
  X(RevokeWorkspaceInvitation) \
  X(ListAllWorkspaces) \
  X(ListOrgAdmins) \
  X(SetOrgAdmin) \
  X(ListOrgDevices) \
  X(PurgeRevokedDevices) \
  X(GetOrgUser) \
  X(OrgDeviceAction) \
  X(SetWorkspaceArchived) \
  X(SetProfile) \
  X(UserProfiles) \
  X(WorkspaceProfiles) \
  X(SetWorkspaceProfile) \
  X(GetOrgSettings) \
  X(SetOrgSettings) \
  X(SetGiphyKey) \
  X(ListCustomEmojis) \
  X(SetCustomEmoji) \
  X(DeleteCustomEmoji) \
  X(SelfPresence) \
  X(SendTyping) \
  X(SendPluginSignal) \
  X(HuddleRing) \
  X(ReportMessage) \
  X(ApplyInboundEvent) \
  X(PollEvents) \
  X(MessagePage) \
  X(MessageWindow) \
  X(ListedMessage) \
  X(SearchStored) \
  X(OpenThread) \
  X(PollEventBatch)

namespace velnor {

// Enumerators get no explicit values, so they count up from 0 in list order: SubmitRegistration is
// 0, OpenDm is 4, PollEventBatch is 226. Inserting, removing or swapping an entry in the middle
// therefore renumbers its neighbours, and the numbers written above the payload types no longer
// match. One byte holds values up to 255, which leaves room for 29 more commands before the
// underlying type has to grow. A cast from an arbitrary byte can still give a value without an
// enumerator, which is why command_name checks the range.
enum class CommandKind : std::uint8_t {
#define VELNOR_COMMAND_ENUM(Name) Name,
  // Each entry becomes its bare name and a comma; the comma left after the last one is allowed in
  // an enumeration. The helper macro is undefined right afterwards, so it does not leak into the
  // files that include this header.
  VELNOR_CORE_COMMANDS(VELNOR_COMMAND_ENUM)
#undef VELNOR_COMMAND_ENUM
};

// Written by hand rather than derived from the list, and also the size of the name array, so it
// has to change together with the list. With more names than this the array does not compile; with
// fewer, the remaining slots would be empty strings.
inline constexpr std::size_t kCoreCommandCount = 227;
// Ties the count to the last entry: 226 + 1 = 227. An entry added or removed before PollEventBatch
// shifts that value and stops the build until the count is adjusted. An entry appended behind it
// leaves the value at 226, so the assertion must then name the new last entry. Two swapped entries
// keep the total and pass unnoticed here.
static_assert(static_cast<std::size_t>(CommandKind::PollEventBatch) + 1 == kCoreCommandCount);

/// The command's name as declared (for example "OpenDm"); names only the command, never its arguments.
std::string_view command_name(CommandKind kind);

/// The one command the actor serves without a time limit and without measuring it.
inline constexpr CommandKind kUnlimitedCommand = CommandKind::ApplyInboundEvent;

}  // namespace velnor
