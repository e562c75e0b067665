#pragma once
// The server-to-client frame: one binary WebSocket message holds exactly one StreamFrame.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <algorithm>
#include <new>
#include <type_traits>
#include <utility>

#include "base/result.h"
#include "proto/decode_error.h"
#include "proto/messages.h"

namespace velnor::proto {

/// Payload tags by ordinal.
inline constexpr std::array<std::uint32_t, 127> kPayloadTags = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137};

/// The payload oneof of a StreamFrame: one alternative per payload tag, in tag order, so an alternative's
/// index is its ordinal (tag − 10 below 45, tag − 11 above). Tags 22 and 98 carry the same message as the
/// distinct alternatives OpenHistory and OpenAttachments.
class Payload;

/// The index of message type T among the alternatives of Payload.
template <class T>
struct PayloadIndex;
template <>
struct PayloadIndex<ServerHello> {
  static constexpr std::size_t value = 0;
};
template <>
struct PayloadIndex<DeviceRegistered> {
  static constexpr std::size_t value = 1;
};
template <>
struct PayloadIndex<KeyPackageList> {
  static constexpr std::size_t value = 2;
};
template <>
struct PayloadIndex<ApprovalRequest> {
  static constexpr std::size_t value = 3;
};
template <>
struct PayloadIndex<MlsMessage> {
  static constexpr std::size_t value = 4;
};
template <>
struct PayloadIndex<CommitAccepted> {
  static constexpr std::size_t value = 5;
};
template <>
struct PayloadIndex<CommitRejected> {
  static constexpr std::size_t value = 6;
};
template <>
struct PayloadIndex<RekeyProgress> {
  static constexpr std::size_t value = 7;
};
template <>
struct PayloadIndex<ConversationList> {
  static constexpr std::size_t value = 8;
};
template <>
struct PayloadIndex<ConversationMeta> {
  static constexpr std::size_t value = 9;
};
template <>
struct PayloadIndex<OpenPost> {
  static constexpr std::size_t value = 10;
};
template <>
struct PayloadIndex<OpenChannelList> {
  static constexpr std::size_t value = 11;
};
template <>
struct PayloadIndex<OpenHistory> {
  static constexpr std::size_t value = 12;
};
template <>
struct PayloadIndex<OpenSearchResults> {
  static constexpr std::size_t value = 13;
};
template <>
struct PayloadIndex<DeviceDeregistered> {
  static constexpr std::size_t value = 14;
};
template <>
struct PayloadIndex<WorkspaceList> {
  static constexpr std::size_t value = 15;
};
template <>
struct PayloadIndex<WorkspaceCreated> {
  static constexpr std::size_t value = 16;
};
template <>
struct PayloadIndex<InviteMinted> {
  static constexpr std::size_t value = 17;
};
template <>
struct PayloadIndex<InviteList> {
  static constexpr std::size_t value = 18;
};
template <>
struct PayloadIndex<InviteRedeemed> {
  static constexpr std::size_t value = 19;
};
template <>
struct PayloadIndex<InviteRevoked> {
  static constexpr std::size_t value = 20;
};
template <>
struct PayloadIndex<JoinRequestQueued> {
  static constexpr std::size_t value = 21;
};
template <>
struct PayloadIndex<JoinRequestList> {
  static constexpr std::size_t value = 22;
};
template <>
struct PayloadIndex<JoinRequestDecided> {
  static constexpr std::size_t value = 23;
};
template <>
struct PayloadIndex<WorkspaceMemberList> {
  static constexpr std::size_t value = 24;
};
template <>
struct PayloadIndex<WorkspaceMemberRemoved> {
  static constexpr std::size_t value = 25;
};
template <>
struct PayloadIndex<WorkspaceRoleSet> {
  static constexpr std::size_t value = 26;
};
template <>
struct PayloadIndex<WorkspaceChannelList> {
  static constexpr std::size_t value = 27;
};
template <>
struct PayloadIndex<WorkspaceSettingsSet> {
  static constexpr std::size_t value = 28;
};
template <>
struct PayloadIndex<OrgWorkspaceList> {
  static constexpr std::size_t value = 29;
};
template <>
struct PayloadIndex<WorkspaceArchivedSet> {
  static constexpr std::size_t value = 30;
};
template <>
struct PayloadIndex<MyDeviceList> {
  static constexpr std::size_t value = 31;
};
template <>
struct PayloadIndex<ReadCursorList> {
  static constexpr std::size_t value = 32;
};
template <>
struct PayloadIndex<DraftList> {
  static constexpr std::size_t value = 33;
};
template <>
struct PayloadIndex<PresenceList> {
  static constexpr std::size_t value = 34;
};
template <>
struct PayloadIndex<OrgAdminSet> {
  static constexpr std::size_t value = 35;
};
template <>
struct PayloadIndex<OrgAdminList> {
  static constexpr std::size_t value = 36;
};
template <>
struct PayloadIndex<OpenMemberRemoved> {
  static constexpr std::size_t value = 37;
};
template <>
struct PayloadIndex<OpenChannelArchivedSet> {
  static constexpr std::size_t value = 38;
};
template <>
struct PayloadIndex<DisplayNameSet> {
  static constexpr std::size_t value = 39;
};
template <>
struct PayloadIndex<OpenMemberAdded> {
  static constexpr std::size_t value = 40;
};
template <>
struct PayloadIndex<OpenChannelAdmissionSet> {
  static constexpr std::size_t value = 41;
};
template <>
struct PayloadIndex<OpenMemberBlocked> {
  static constexpr std::size_t value = 42;
};
template <>
struct PayloadIndex<BlockedOpenMembers> {
  static constexpr std::size_t value = 43;
};
template <>
struct PayloadIndex<ProfileSet> {
  static constexpr std::size_t value = 44;
};
template <>
struct PayloadIndex<OrgSettingsResult> {
  static constexpr std::size_t value = 45;
};
template <>
struct PayloadIndex<SelfPresenceResult> {
  static constexpr std::size_t value = 46;
};
template <>
struct PayloadIndex<OpenMembershipChange> {
  static constexpr std::size_t value = 47;
};
template <>
struct PayloadIndex<DeviceApproved> {
  static constexpr std::size_t value = 48;
};
template <>
struct PayloadIndex<RequestRejected> {
  static constexpr std::size_t value = 49;
};
template <>
struct PayloadIndex<IdentityBackup> {
  static constexpr std::size_t value = 50;
};
template <>
struct PayloadIndex<SelfApproveResult> {
  static constexpr std::size_t value = 51;
};
template <>
struct PayloadIndex<TypingNotice> {
  static constexpr std::size_t value = 52;
};
template <>
struct PayloadIndex<OpenChannelAutoJoinSet> {
  static constexpr std::size_t value = 53;
};
template <>
struct PayloadIndex<UserSearchResult> {
  static constexpr std::size_t value = 54;
};
template <>
struct PayloadIndex<PushTokenRegistered> {
  static constexpr std::size_t value = 55;
};
template <>
struct PayloadIndex<TestPushResult> {
  static constexpr std::size_t value = 56;
};
template <>
struct PayloadIndex<ChannelRoleSet> {
  static constexpr std::size_t value = 57;
};
template <>
struct PayloadIndex<OpenPostRejected> {
  static constexpr std::size_t value = 58;
};
template <>
struct PayloadIndex<MemberMuted> {
  static constexpr std::size_t value = 59;
};
template <>
struct PayloadIndex<ChannelModeSet> {
  static constexpr std::size_t value = 60;
};
template <>
struct PayloadIndex<ChannelSlowModeSet> {
  static constexpr std::size_t value = 61;
};
template <>
struct PayloadIndex<MessagePinned> {
  static constexpr std::size_t value = 62;
};
template <>
struct PayloadIndex<PinnedMessages> {
  static constexpr std::size_t value = 63;
};
template <>
struct PayloadIndex<ConversationDeleted> {
  static constexpr std::size_t value = 64;
};
template <>
struct PayloadIndex<ConversationAttestations> {
  static constexpr std::size_t value = 65;
};
template <>
struct PayloadIndex<OrgDeviceList> {
  static constexpr std::size_t value = 66;
};
template <>
struct PayloadIndex<ApprovalResolved> {
  static constexpr std::size_t value = 67;
};
template <>
struct PayloadIndex<OpenContext> {
  static constexpr std::size_t value = 68;
};
template <>
struct PayloadIndex<UserPresenceList> {
  static constexpr std::size_t value = 69;
};
template <>
struct PayloadIndex<PresenceSettings> {
  static constexpr std::size_t value = 70;
};
template <>
struct PayloadIndex<CustomEmojiList> {
  static constexpr std::size_t value = 71;
};
template <>
struct PayloadIndex<CustomEmojiSet> {
  static constexpr std::size_t value = 72;
};
template <>
struct PayloadIndex<ReadCursor> {
  static constexpr std::size_t value = 73;
};
template <>
struct PayloadIndex<MessageSent> {
  static constexpr std::size_t value = 74;
};
template <>
struct PayloadIndex<DeliveryReceipt> {
  static constexpr std::size_t value = 75;
};
template <>
struct PayloadIndex<ReadReceipt> {
  static constexpr std::size_t value = 76;
};
template <>
struct PayloadIndex<ReadReceiptList> {
  static constexpr std::size_t value = 77;
};
template <>
struct PayloadIndex<RevokedDevicesPurged> {
  static constexpr std::size_t value = 78;
};
template <>
struct PayloadIndex<OpenChannelTransferred> {
  static constexpr std::size_t value = 79;
};
template <>
struct PayloadIndex<BookmarkList> {
  static constexpr std::size_t value = 80;
};
template <>
struct PayloadIndex<ChannelDecorationsSet> {
  static constexpr std::size_t value = 81;
};
template <>
struct PayloadIndex<ChannelDecorationScriptSet> {
  static constexpr std::size_t value = 82;
};
template <>
struct PayloadIndex<ScheduledPostList> {
  static constexpr std::size_t value = 83;
};
template <>
struct PayloadIndex<ScheduleResult> {
  static constexpr std::size_t value = 84;
};
template <>
struct PayloadIndex<ScheduledFired> {
  static constexpr std::size_t value = 85;
};
template <>
struct PayloadIndex<ScheduledChanged> {
  static constexpr std::size_t value = 86;
};
template <>
struct PayloadIndex<OpenAttachments> {
  static constexpr std::size_t value = 87;
};
template <>
struct PayloadIndex<PublicViewState> {
  static constexpr std::size_t value = 88;
};
template <>
struct PayloadIndex<MessageDecorationsSet> {
  static constexpr std::size_t value = 89;
};
template <>
struct PayloadIndex<PluginSignalNotice> {
  static constexpr std::size_t value = 90;
};
template <>
struct PayloadIndex<WorkspaceDirectory> {
  static constexpr std::size_t value = 91;
};
template <>
struct PayloadIndex<DirectoryHiddenSet> {
  static constexpr std::size_t value = 92;
};
template <>
struct PayloadIndex<WorkspacePluginSet> {
  static constexpr std::size_t value = 93;
};
template <>
struct PayloadIndex<ChannelPluginPolicySet> {
  static constexpr std::size_t value = 94;
};
template <>
struct PayloadIndex<MessagesRerouted> {
  static constexpr std::size_t value = 95;
};
template <>
struct PayloadIndex<ArchivedConversationList> {
  static constexpr std::size_t value = 96;
};
template <>
struct PayloadIndex<ArchivedConversation> {
  static constexpr std::size_t value = 97;
};
template <>
struct PayloadIndex<ThreadConsolidated> {
  static constexpr std::size_t value = 98;
};
template <>
struct PayloadIndex<FocusModeSet> {
  static constexpr std::size_t value = 99;
};
template <>
struct PayloadIndex<FocusThreadReleased> {
  static constexpr std::size_t value = 100;
};
template <>
struct PayloadIndex<FocusModeChanged> {
  static constexpr std::size_t value = 101;
};
template <>
struct PayloadIndex<InvitePreview> {
  static constexpr std::size_t value = 102;
};
template <>
struct PayloadIndex<WorkspaceJoinRulesSet> {
  static constexpr std::size_t value = 103;
};
template <>
struct PayloadIndex<JoinableWorkspaceList> {
  static constexpr std::size_t value = 104;
};
template <>
struct PayloadIndex<WorkspaceInvitationSent> {
  static constexpr std::size_t value = 105;
};
template <>
struct PayloadIndex<MyInvitationList> {
  static constexpr std::size_t value = 106;
};
template <>
struct PayloadIndex<InvitationResponded> {
  static constexpr std::size_t value = 107;
};
template <>
struct PayloadIndex<WorkspaceInvitationList> {
  static constexpr std::size_t value = 108;
};
template <>
struct PayloadIndex<WorkspaceInvitationRevoked> {
  static constexpr std::size_t value = 109;
};
template <>
struct PayloadIndex<ChannelOwnershipTransferred> {
  static constexpr std::size_t value = 110;
};
template <>
struct PayloadIndex<OrgSettingsUpdate> {
  static constexpr std::size_t value = 111;
};
template <>
struct PayloadIndex<ChannelsMerged> {
  static constexpr std::size_t value = 112;
};
template <>
struct PayloadIndex<ChannelRenamed> {
  static constexpr std::size_t value = 113;
};
template <>
struct PayloadIndex<UserReachability> {
  static constexpr std::size_t value = 114;
};
template <>
struct PayloadIndex<UnsecuredDmConsent> {
  static constexpr std::size_t value = 115;
};
template <>
struct PayloadIndex<UnsecuredDmConsentChanged> {
  static constexpr std::size_t value = 116;
};
template <>
struct PayloadIndex<OrgUserDetail> {
  static constexpr std::size_t value = 117;
};
template <>
struct PayloadIndex<OrgDeviceActionDone> {
  static constexpr std::size_t value = 118;
};
template <>
struct PayloadIndex<WorkspaceMemberAdded> {
  static constexpr std::size_t value = 119;
};
template <>
struct PayloadIndex<WorkspaceMembershipChanged> {
  static constexpr std::size_t value = 120;
};
template <>
struct PayloadIndex<MessageBackupPutResult> {
  static constexpr std::size_t value = 121;
};
template <>
struct PayloadIndex<MessageBackupList> {
  static constexpr std::size_t value = 122;
};
template <>
struct PayloadIndex<MessageBackup> {
  static constexpr std::size_t value = 123;
};
template <>
struct PayloadIndex<MessageBackupDeleted> {
  static constexpr std::size_t value = 124;
};
template <>
struct PayloadIndex<WorkspaceProfileSet> {
  static constexpr std::size_t value = 125;
};
template <>
struct PayloadIndex<HuddleInviteNotice> {
  static constexpr std::size_t value = 126;
};

/// The message type of alternative I of Payload.
template <std::size_t I>
struct PayloadAlternative;
template <>
struct PayloadAlternative<0> {
  using type = ServerHello;
};
template <>
struct PayloadAlternative<1> {
  using type = DeviceRegistered;
};
template <>
struct PayloadAlternative<2> {
  using type = KeyPackageList;
};
template <>
struct PayloadAlternative<3> {
  using type = ApprovalRequest;
};
template <>
struct PayloadAlternative<4> {
  using type = MlsMessage;
};
template <>
struct PayloadAlternative<5> {
  using type = CommitAccepted;
};
template <>
struct PayloadAlternative<6> {
  using type = CommitRejected;
};
template <>
struct PayloadAlternative<7> {
  using type = RekeyProgress;
};
template <>
struct PayloadAlternative<8> {
  using type = ConversationList;
};
template <>
struct PayloadAlternative<9> {
  using type = ConversationMeta;
};
template <>
struct PayloadAlternative<10> {
  using type = OpenPost;
};
template <>
struct PayloadAlternative<11> {
  using type = OpenChannelList;
};
template <>
struct PayloadAlternative<12> {
  using type = OpenHistory;
};
template <>
struct PayloadAlternative<13> {
  using type = OpenSearchResults;
};
template <>
struct PayloadAlternative<14> {
  using type = DeviceDeregistered;
};
template <>
struct PayloadAlternative<15> {
  using type = WorkspaceList;
};
template <>
struct PayloadAlternative<16> {
  using type = WorkspaceCreated;
};
template <>
struct PayloadAlternative<17> {
  using type = InviteMinted;
};
template <>
struct PayloadAlternative<18> {
  using type = InviteList;
};
template <>
struct PayloadAlternative<19> {
  using type = InviteRedeemed;
};
template <>
struct PayloadAlternative<20> {
  using type = InviteRevoked;
};
template <>
struct PayloadAlternative<21> {
  using type = JoinRequestQueued;
};
template <>
struct PayloadAlternative<22> {
  using type = JoinRequestList;
};
template <>
struct PayloadAlternative<23> {
  using type = JoinRequestDecided;
};
template <>
struct PayloadAlternative<24> {
  using type = WorkspaceMemberList;
};
template <>
struct PayloadAlternative<25> {
  using type = WorkspaceMemberRemoved;
};
template <>
struct PayloadAlternative<26> {
  using type = WorkspaceRoleSet;
};
template <>
struct PayloadAlternative<27> {
  using type = WorkspaceChannelList;
};
template <>
struct PayloadAlternative<28> {
  using type = WorkspaceSettingsSet;
};
template <>
struct PayloadAlternative<29> {
  using type = OrgWorkspaceList;
};
template <>
struct PayloadAlternative<30> {
  using type = WorkspaceArchivedSet;
};
template <>
struct PayloadAlternative<31> {
  using type = MyDeviceList;
};
template <>
struct PayloadAlternative<32> {
  using type = ReadCursorList;
};
template <>
struct PayloadAlternative<33> {
  using type = DraftList;
};
template <>
struct PayloadAlternative<34> {
  using type = PresenceList;
};
template <>
struct PayloadAlternative<35> {
  using type = OrgAdminSet;
};
template <>
struct PayloadAlternative<36> {
  using type = OrgAdminList;
};
template <>
struct PayloadAlternative<37> {
  using type = OpenMemberRemoved;
};
template <>
struct PayloadAlternative<38> {
  using type = OpenChannelArchivedSet;
};
template <>
struct PayloadAlternative<39> {
  using type = DisplayNameSet;
};
template <>
struct PayloadAlternative<40> {
  using type = OpenMemberAdded;
};
template <>
struct PayloadAlternative<41> {
  using type = OpenChannelAdmissionSet;
};
template <>
struct PayloadAlternative<42> {
  using type = OpenMemberBlocked;
};
template <>
struct PayloadAlternative<43> {
  using type = BlockedOpenMembers;
};
template <>
struct PayloadAlternative<44> {
  using type = ProfileSet;
};
template <>
struct PayloadAlternative<45> {
  using type = OrgSettingsResult;
};
template <>
struct PayloadAlternative<46> {
  using type = SelfPresenceResult;
};
template <>
struct PayloadAlternative<47> {
  using type = OpenMembershipChange;
};
template <>
struct PayloadAlternative<48> {
  using type = DeviceApproved;
};
template <>
struct PayloadAlternative<49> {
  using type = RequestRejected;
};
template <>
struct PayloadAlternative<50> {
  using type = IdentityBackup;
};
template <>
struct PayloadAlternative<51> {
  using type = SelfApproveResult;
};
template <>
struct PayloadAlternative<52> {
  using type = TypingNotice;
};
template <>
struct PayloadAlternative<53> {
  using type = OpenChannelAutoJoinSet;
};
template <>
struct PayloadAlternative<54> {
  using type = UserSearchResult;
};
template <>
struct PayloadAlternative<55> {
  using type = PushTokenRegistered;
};
template <>
struct PayloadAlternative<56> {
  using type = TestPushResult;
};
template <>
struct PayloadAlternative<57> {
  using type = ChannelRoleSet;
};
template <>
struct PayloadAlternative<58> {
  using type = OpenPostRejected;
};
template <>
struct PayloadAlternative<59> {
  using type = MemberMuted;
};
template <>
struct PayloadAlternative<60> {
  using type = ChannelModeSet;
};
template <>
struct PayloadAlternative<61> {
  using type = ChannelSlowModeSet;
};
template <>
struct PayloadAlternative<62> {
  using type = MessagePinned;
};
template <>
struct PayloadAlternative<63> {
  using type = PinnedMessages;
};
template <>
struct PayloadAlternative<64> {
  using type = ConversationDeleted;
};
template <>
struct PayloadAlternative<65> {
  using type = ConversationAttestations;
};
template <>
struct PayloadAlternative<66> {
  using type = OrgDeviceList;
};
template <>
struct PayloadAlternative<67> {
  using type = ApprovalResolved;
};
template <>
struct PayloadAlternative<68> {
  using type = OpenContext;
};
template <>
struct PayloadAlternative<69> {
  using type = UserPresenceList;
};
template <>
struct PayloadAlternative<70> {
  using type = PresenceSettings;
};
template <>
struct PayloadAlternative<71> {
  using type = CustomEmojiList;
};
template <>
struct PayloadAlternative<72> {
  using type = CustomEmojiSet;
};
template <>
struct PayloadAlternative<73> {
  using type = ReadCursor;
};
template <>
struct PayloadAlternative<74> {
  using type = MessageSent;
};
template <>
struct PayloadAlternative<75> {
  using type = DeliveryReceipt;
};
template <>
struct PayloadAlternative<76> {
  using type = ReadReceipt;
};
template <>
struct PayloadAlternative<77> {
  using type = ReadReceiptList;
};
template <>
struct PayloadAlternative<78> {
  using type = RevokedDevicesPurged;
};
template <>
struct PayloadAlternative<79> {
  using type = OpenChannelTransferred;
};
template <>
struct PayloadAlternative<80> {
  using type = BookmarkList;
};
template <>
struct PayloadAlternative<81> {
  using type = ChannelDecorationsSet;
};
template <>
struct PayloadAlternative<82> {
  using type = ChannelDecorationScriptSet;
};
template <>
struct PayloadAlternative<83> {
  using type = ScheduledPostList;
};
template <>
struct PayloadAlternative<84> {
  using type = ScheduleResult;
};
template <>
struct PayloadAlternative<85> {
  using type = ScheduledFired;
};
template <>
struct PayloadAlternative<86> {
  using type = ScheduledChanged;
};
template <>
struct PayloadAlternative<87> {
  using type = OpenAttachments;
};
template <>
struct PayloadAlternative<88> {
  using type = PublicViewState;
};
template <>
struct PayloadAlternative<89> {
  using type = MessageDecorationsSet;
};
template <>
struct PayloadAlternative<90> {
  using type = PluginSignalNotice;
};
template <>
struct PayloadAlternative<91> {
  using type = WorkspaceDirectory;
};
template <>
struct PayloadAlternative<92> {
  using type = DirectoryHiddenSet;
};
template <>
struct PayloadAlternative<93> {
  using type = WorkspacePluginSet;
};
template <>
struct PayloadAlternative<94> {
  using type = ChannelPluginPolicySet;
};
template <>
struct PayloadAlternative<95> {
  using type = MessagesRerouted;
};
template <>
struct PayloadAlternative<96> {
  using type = ArchivedConversationList;
};
template <>
struct PayloadAlternative<97> {
  using type = ArchivedConversation;
};
template <>
struct PayloadAlternative<98> {
  using type = ThreadConsolidated;
};
template <>
struct PayloadAlternative<99> {
  using type = FocusModeSet;
};
template <>
struct PayloadAlternative<100> {
  using type = FocusThreadReleased;
};
template <>
struct PayloadAlternative<101> {
  using type = FocusModeChanged;
};
template <>
struct PayloadAlternative<102> {
  using type = InvitePreview;
};
template <>
struct PayloadAlternative<103> {
  using type = WorkspaceJoinRulesSet;
};
template <>
struct PayloadAlternative<104> {
  using type = JoinableWorkspaceList;
};
template <>
struct PayloadAlternative<105> {
  using type = WorkspaceInvitationSent;
};
template <>
struct PayloadAlternative<106> {
  using type = MyInvitationList;
};
template <>
struct PayloadAlternative<107> {
  using type = InvitationResponded;
};
template <>
struct PayloadAlternative<108> {
  using type = WorkspaceInvitationList;
};
template <>
struct PayloadAlternative<109> {
  using type = WorkspaceInvitationRevoked;
};
template <>
struct PayloadAlternative<110> {
  using type = ChannelOwnershipTransferred;
};
template <>
struct PayloadAlternative<111> {
  using type = OrgSettingsUpdate;
};
template <>
struct PayloadAlternative<112> {
  using type = ChannelsMerged;
};
template <>
struct PayloadAlternative<113> {
  using type = ChannelRenamed;
};
template <>
struct PayloadAlternative<114> {
  using type = UserReachability;
};
template <>
struct PayloadAlternative<115> {
  using type = UnsecuredDmConsent;
};
template <>
struct PayloadAlternative<116> {
  using type = UnsecuredDmConsentChanged;
};
template <>
struct PayloadAlternative<117> {
  using type = OrgUserDetail;
};
template <>
struct PayloadAlternative<118> {
  using type = OrgDeviceActionDone;
};
template <>
struct PayloadAlternative<119> {
  using type = WorkspaceMemberAdded;
};
template <>
struct PayloadAlternative<120> {
  using type = WorkspaceMembershipChanged;
};
template <>
struct PayloadAlternative<121> {
  using type = MessageBackupPutResult;
};
template <>
struct PayloadAlternative<122> {
  using type = MessageBackupList;
};
template <>
struct PayloadAlternative<123> {
  using type = MessageBackup;
};
template <>
struct PayloadAlternative<124> {
  using type = MessageBackupDeleted;
};
template <>
struct PayloadAlternative<125> {
  using type = WorkspaceProfileSet;
};
template <>
struct PayloadAlternative<126> {
  using type = HuddleInviteNotice;
};

template <class T>
concept PayloadMember = requires { PayloadIndex<std::remove_cvref_t<T>>::value; };

/// Holds exactly one alternative; a new value defaults to the first. Compare with holds<T>(), read with
/// get_if<T>() or visit().
class Payload {
 public:
  static constexpr std::size_t kAlternatives = 127;

  Payload() { ::new (static_cast<void*>(storage_)) ServerHello(); }
  template <class T>
    requires PayloadMember<T>
  Payload(T&& value) : index_(static_cast<std::uint8_t>(PayloadIndex<std::remove_cvref_t<T>>::value)) {
    ::new (static_cast<void*>(storage_)) std::remove_cvref_t<T>(std::forward<T>(value));
  }
  Payload(const Payload& other) : index_(other.index_) {
    other.visit([this](const auto& v) { ::new (static_cast<void*>(storage_)) std::remove_cvref_t<decltype(v)>(v); });
  }
  Payload(Payload&& other) noexcept : index_(other.index_) {
    other.visit([this](auto& v) {
      ::new (static_cast<void*>(storage_)) std::remove_cvref_t<decltype(v)>(std::move(v));
    });
  }
  Payload& operator=(const Payload& other) {
    if (this != &other) {
      Payload copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  Payload& operator=(Payload&& other) noexcept {
    if (this != &other) {
      destroy();
      index_ = other.index_;
      other.visit([this](auto& v) {
        ::new (static_cast<void*>(storage_)) std::remove_cvref_t<decltype(v)>(std::move(v));
      });
    }
    return *this;
  }
  ~Payload() { destroy(); }

  /// The ordinal of the held alternative.
  std::size_t index() const noexcept { return index_; }
  /// The field number the held alternative travels on.
  std::uint32_t tag() const noexcept { return kPayloadTags[index_]; }

  template <class T>
    requires PayloadMember<T>
  bool holds() const noexcept {
    return index_ == PayloadIndex<T>::value;
  }
  template <class T>
    requires PayloadMember<T>
  T* get_if() noexcept {
    return holds<T>() ? std::launder(reinterpret_cast<T*>(storage_)) : nullptr;
  }
  template <class T>
    requires PayloadMember<T>
  const T* get_if() const noexcept {
    return holds<T>() ? std::launder(reinterpret_cast<const T*>(storage_)) : nullptr;
  }
  /// The held alternative I; the caller has checked index() == I.
  template <std::size_t I>
  typename PayloadAlternative<I>::type& unchecked_get() noexcept {
    return *std::launder(reinterpret_cast<typename PayloadAlternative<I>::type*>(storage_));
  }
  template <std::size_t I>
  const typename PayloadAlternative<I>::type& unchecked_get() const noexcept {
    return *std::launder(reinterpret_cast<const typename PayloadAlternative<I>::type*>(storage_));
  }

  /// Replaces the held alternative with a T built from `args`.
  template <class T, class... A>
    requires PayloadMember<T>
  T& emplace(A&&... args) {
    destroy();
    T* p = ::new (static_cast<void*>(storage_)) T(std::forward<A>(args)...);
    index_ = static_cast<std::uint8_t>(PayloadIndex<T>::value);
    return *p;
  }

  /// Calls f with the held alternative.
  template <class F>
  auto visit(F&& f) -> decltype(std::forward<F>(f)(std::declval<ServerHello&>())) {
    return dispatch<false>(*this, std::forward<F>(f));
  }
  template <class F>
  auto visit(F&& f) const -> decltype(std::forward<F>(f)(std::declval<const ServerHello&>())) {
    return dispatch<true>(*this, std::forward<F>(f));
  }

  friend bool operator==(const Payload& a, const Payload& b) {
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
      -> decltype(std::forward<F>(f)(std::declval<std::conditional_t<Const, const ServerHello&, ServerHello&>>())) {
    switch (self.index_) {
      case 0: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ServerHello, ServerHello>*>(self.storage_)));
      case 1: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const DeviceRegistered, DeviceRegistered>*>(self.storage_)));
      case 2: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const KeyPackageList, KeyPackageList>*>(self.storage_)));
      case 3: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ApprovalRequest, ApprovalRequest>*>(self.storage_)));
      case 4: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const MlsMessage, MlsMessage>*>(self.storage_)));
      case 5: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const CommitAccepted, CommitAccepted>*>(self.storage_)));
      case 6: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const CommitRejected, CommitRejected>*>(self.storage_)));
      case 7: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const RekeyProgress, RekeyProgress>*>(self.storage_)));
      case 8: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ConversationList, ConversationList>*>(self.storage_)));
      case 9: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ConversationMeta, ConversationMeta>*>(self.storage_)));
      case 10: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const OpenPost, OpenPost>*>(self.storage_)));
      case 11: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const OpenChannelList, OpenChannelList>*>(self.storage_)));
      case 12: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const OpenHistory, OpenHistory>*>(self.storage_)));
      case 13: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const OpenSearchResults, OpenSearchResults>*>(self.storage_)));
      case 14: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const DeviceDeregistered, DeviceDeregistered>*>(self.storage_)));
      case 15: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const WorkspaceList, WorkspaceList>*>(self.storage_)));
      case 16: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const WorkspaceCreated, WorkspaceCreated>*>(self.storage_)));
      case 17: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const InviteMinted, InviteMinted>*>(self.storage_)));
      case 18: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const InviteList, InviteList>*>(self.storage_)));
      case 19: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const InviteRedeemed, InviteRedeemed>*>(self.storage_)));
      case 20: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const InviteRevoked, InviteRevoked>*>(self.storage_)));
      case 21: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const JoinRequestQueued, JoinRequestQueued>*>(self.storage_)));
      case 22: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const JoinRequestList, JoinRequestList>*>(self.storage_)));
      case 23: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const JoinRequestDecided, JoinRequestDecided>*>(self.storage_)));
      case 24: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const WorkspaceMemberList, WorkspaceMemberList>*>(self.storage_)));
      case 25: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const WorkspaceMemberRemoved, WorkspaceMemberRemoved>*>(self.storage_)));
      case 26: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const WorkspaceRoleSet, WorkspaceRoleSet>*>(self.storage_)));
      case 27: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const WorkspaceChannelList, WorkspaceChannelList>*>(self.storage_)));
      case 28: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const WorkspaceSettingsSet, WorkspaceSettingsSet>*>(self.storage_)));
      case 29: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const OrgWorkspaceList, OrgWorkspaceList>*>(self.storage_)));
      case 30: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const WorkspaceArchivedSet, WorkspaceArchivedSet>*>(self.storage_)));
      case 31: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const MyDeviceList, MyDeviceList>*>(self.storage_)));
      case 32: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ReadCursorList, ReadCursorList>*>(self.storage_)));
      case 33: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const DraftList, DraftList>*>(self.storage_)));
      case 34: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const PresenceList, PresenceList>*>(self.storage_)));
      case 35: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const OrgAdminSet, OrgAdminSet>*>(self.storage_)));
      case 36: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const OrgAdminList, OrgAdminList>*>(self.storage_)));
      case 37: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const OpenMemberRemoved, OpenMemberRemoved>*>(self.storage_)));
      case 38: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const OpenChannelArchivedSet, OpenChannelArchivedSet>*>(self.storage_)));
      case 39: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const DisplayNameSet, DisplayNameSet>*>(self.storage_)));
      case 40: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const OpenMemberAdded, OpenMemberAdded>*>(self.storage_)));
      case 41: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const OpenChannelAdmissionSet, OpenChannelAdmissionSet>*>(self.storage_)));
      case 42: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const OpenMemberBlocked, OpenMemberBlocked>*>(self.storage_)));
      case 43: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const BlockedOpenMembers, BlockedOpenMembers>*>(self.storage_)));
      case 44: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ProfileSet, ProfileSet>*>(self.storage_)));
      case 45: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const OrgSettingsResult, OrgSettingsResult>*>(self.storage_)));
      case 46: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const SelfPresenceResult, SelfPresenceResult>*>(self.storage_)));
      case 47: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const OpenMembershipChange, OpenMembershipChange>*>(self.storage_)));
      case 48: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const DeviceApproved, DeviceApproved>*>(self.storage_)));
      case 49: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const RequestRejected, RequestRejected>*>(self.storage_)));
      case 50: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const IdentityBackup, IdentityBackup>*>(self.storage_)));
      case 51: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const SelfApproveResult, SelfApproveResult>*>(self.storage_)));
      case 52: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const TypingNotice, TypingNotice>*>(self.storage_)));
      case 53: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const OpenChannelAutoJoinSet, OpenChannelAutoJoinSet>*>(self.storage_)));
      case 54: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const UserSearchResult, UserSearchResult>*>(self.storage_)));
      case 55: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const PushTokenRegistered, PushTokenRegistered>*>(self.storage_)));
      case 56: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const TestPushResult, TestPushResult>*>(self.storage_)));
      case 57: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ChannelRoleSet, ChannelRoleSet>*>(self.storage_)));
      case 58: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const OpenPostRejected, OpenPostRejected>*>(self.storage_)));
      case 59: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const MemberMuted, MemberMuted>*>(self.storage_)));
      case 60: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ChannelModeSet, ChannelModeSet>*>(self.storage_)));
      case 61: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ChannelSlowModeSet, ChannelSlowModeSet>*>(self.storage_)));
      case 62: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const MessagePinned, MessagePinned>*>(self.storage_)));
      case 63: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const PinnedMessages, PinnedMessages>*>(self.storage_)));
      case 64: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ConversationDeleted, ConversationDeleted>*>(self.storage_)));
      case 65: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ConversationAttestations, ConversationAttestations>*>(self.storage_)));
      case 66: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const OrgDeviceList, OrgDeviceList>*>(self.storage_)));
      case 67: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ApprovalResolved, ApprovalResolved>*>(self.storage_)));
      case 68: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const OpenContext, OpenContext>*>(self.storage_)));
      case 69: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const UserPresenceList, UserPresenceList>*>(self.storage_)));
      case 70: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const PresenceSettings, PresenceSettings>*>(self.storage_)));
      case 71: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const CustomEmojiList, CustomEmojiList>*>(self.storage_)));
      case 72: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const CustomEmojiSet, CustomEmojiSet>*>(self.storage_)));
      case 73: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ReadCursor, ReadCursor>*>(self.storage_)));
      case 74: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const MessageSent, MessageSent>*>(self.storage_)));
      case 75: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const DeliveryReceipt, DeliveryReceipt>*>(self.storage_)));
      case 76: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ReadReceipt, ReadReceipt>*>(self.storage_)));
      case 77: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ReadReceiptList, ReadReceiptList>*>(self.storage_)));
      case 78: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const RevokedDevicesPurged, RevokedDevicesPurged>*>(self.storage_)));
      case 79: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const OpenChannelTransferred, OpenChannelTransferred>*>(self.storage_)));
      case 80: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const BookmarkList, BookmarkList>*>(self.storage_)));
      case 81: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ChannelDecorationsSet, ChannelDecorationsSet>*>(self.storage_)));
      case 82: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ChannelDecorationScriptSet, ChannelDecorationScriptSet>*>(self.storage_)));
      case 83: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ScheduledPostList, ScheduledPostList>*>(self.storage_)));
      case 84: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ScheduleResult, ScheduleResult>*>(self.storage_)));
      case 85: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ScheduledFired, ScheduledFired>*>(self.storage_)));
      case 86: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ScheduledChanged, ScheduledChanged>*>(self.storage_)));
      case 87: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const OpenAttachments, OpenAttachments>*>(self.storage_)));
      case 88: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const PublicViewState, PublicViewState>*>(self.storage_)));
      case 89: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const MessageDecorationsSet, MessageDecorationsSet>*>(self.storage_)));
      case 90: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const PluginSignalNotice, PluginSignalNotice>*>(self.storage_)));
      case 91: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const WorkspaceDirectory, WorkspaceDirectory>*>(self.storage_)));
      case 92: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const DirectoryHiddenSet, DirectoryHiddenSet>*>(self.storage_)));
      case 93: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const WorkspacePluginSet, WorkspacePluginSet>*>(self.storage_)));
      case 94: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ChannelPluginPolicySet, ChannelPluginPolicySet>*>(self.storage_)));
      case 95: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const MessagesRerouted, MessagesRerouted>*>(self.storage_)));
      case 96: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ArchivedConversationList, ArchivedConversationList>*>(self.storage_)));
      case 97: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ArchivedConversation, ArchivedConversation>*>(self.storage_)));
      case 98: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ThreadConsolidated, ThreadConsolidated>*>(self.storage_)));
      case 99: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const FocusModeSet, FocusModeSet>*>(self.storage_)));
      case 100: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const FocusThreadReleased, FocusThreadReleased>*>(self.storage_)));
      case 101: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const FocusModeChanged, FocusModeChanged>*>(self.storage_)));
      case 102: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const InvitePreview, InvitePreview>*>(self.storage_)));
      case 103: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const WorkspaceJoinRulesSet, WorkspaceJoinRulesSet>*>(self.storage_)));
      case 104: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const JoinableWorkspaceList, JoinableWorkspaceList>*>(self.storage_)));
      case 105: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const WorkspaceInvitationSent, WorkspaceInvitationSent>*>(self.storage_)));
      case 106: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const MyInvitationList, MyInvitationList>*>(self.storage_)));
      case 107: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const InvitationResponded, InvitationResponded>*>(self.storage_)));
      case 108: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const WorkspaceInvitationList, WorkspaceInvitationList>*>(self.storage_)));
      case 109: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const WorkspaceInvitationRevoked, WorkspaceInvitationRevoked>*>(self.storage_)));
      case 110: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ChannelOwnershipTransferred, ChannelOwnershipTransferred>*>(self.storage_)));
      case 111: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const OrgSettingsUpdate, OrgSettingsUpdate>*>(self.storage_)));
      case 112: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ChannelsMerged, ChannelsMerged>*>(self.storage_)));
      case 113: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const ChannelRenamed, ChannelRenamed>*>(self.storage_)));
      case 114: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const UserReachability, UserReachability>*>(self.storage_)));
      case 115: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const UnsecuredDmConsent, UnsecuredDmConsent>*>(self.storage_)));
      case 116: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const UnsecuredDmConsentChanged, UnsecuredDmConsentChanged>*>(self.storage_)));
      case 117: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const OrgUserDetail, OrgUserDetail>*>(self.storage_)));
      case 118: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const OrgDeviceActionDone, OrgDeviceActionDone>*>(self.storage_)));
      case 119: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const WorkspaceMemberAdded, WorkspaceMemberAdded>*>(self.storage_)));
      case 120: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const WorkspaceMembershipChanged, WorkspaceMembershipChanged>*>(self.storage_)));
      case 121: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const MessageBackupPutResult, MessageBackupPutResult>*>(self.storage_)));
      case 122: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const MessageBackupList, MessageBackupList>*>(self.storage_)));
      case 123: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const MessageBackup, MessageBackup>*>(self.storage_)));
      case 124: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const MessageBackupDeleted, MessageBackupDeleted>*>(self.storage_)));
      case 125: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const WorkspaceProfileSet, WorkspaceProfileSet>*>(self.storage_)));
      case 126: return std::forward<F>(f)(*std::launder(reinterpret_cast<std::conditional_t<Const, const HuddleInviteNotice, HuddleInviteNotice>*>(self.storage_)));
    }
    __builtin_unreachable();
  }
  std::uint8_t index_ = 0;
  alignas(std::max({alignof(ServerHello), alignof(DeviceRegistered), alignof(KeyPackageList), alignof(ApprovalRequest), alignof(MlsMessage), alignof(CommitAccepted), alignof(CommitRejected), alignof(RekeyProgress), alignof(ConversationList), alignof(ConversationMeta), alignof(OpenPost), alignof(OpenChannelList), alignof(OpenHistory), alignof(OpenSearchResults), alignof(DeviceDeregistered), alignof(WorkspaceList), alignof(WorkspaceCreated), alignof(InviteMinted), alignof(InviteList), alignof(InviteRedeemed), alignof(InviteRevoked), alignof(JoinRequestQueued), alignof(JoinRequestList), alignof(JoinRequestDecided), alignof(WorkspaceMemberList), alignof(WorkspaceMemberRemoved), alignof(WorkspaceRoleSet), alignof(WorkspaceChannelList), alignof(WorkspaceSettingsSet), alignof(OrgWorkspaceList), alignof(WorkspaceArchivedSet), alignof(MyDeviceList), alignof(ReadCursorList), alignof(DraftList), alignof(PresenceList), alignof(OrgAdminSet), alignof(OrgAdminList), alignof(OpenMemberRemoved), alignof(OpenChannelArchivedSet), alignof(DisplayNameSet), alignof(OpenMemberAdded), alignof(OpenChannelAdmissionSet), alignof(OpenMemberBlocked), alignof(BlockedOpenMembers), alignof(ProfileSet), alignof(OrgSettingsResult), alignof(SelfPresenceResult), alignof(OpenMembershipChange), alignof(DeviceApproved), alignof(RequestRejected), alignof(IdentityBackup), alignof(SelfApproveResult), alignof(TypingNotice), alignof(OpenChannelAutoJoinSet), alignof(UserSearchResult), alignof(PushTokenRegistered), alignof(TestPushResult), alignof(ChannelRoleSet), alignof(OpenPostRejected), alignof(MemberMuted), alignof(ChannelModeSet), alignof(ChannelSlowModeSet), alignof(MessagePinned), alignof(PinnedMessages), alignof(ConversationDeleted), alignof(ConversationAttestations), alignof(OrgDeviceList), alignof(ApprovalResolved), alignof(OpenContext), alignof(UserPresenceList), alignof(PresenceSettings), alignof(CustomEmojiList), alignof(CustomEmojiSet), alignof(ReadCursor), alignof(MessageSent), alignof(DeliveryReceipt), alignof(ReadReceipt), alignof(ReadReceiptList), alignof(RevokedDevicesPurged), alignof(OpenChannelTransferred), alignof(BookmarkList), alignof(ChannelDecorationsSet), alignof(ChannelDecorationScriptSet), alignof(ScheduledPostList), alignof(ScheduleResult), alignof(ScheduledFired), alignof(ScheduledChanged), alignof(OpenAttachments), alignof(PublicViewState), alignof(MessageDecorationsSet), alignof(PluginSignalNotice), alignof(WorkspaceDirectory), alignof(DirectoryHiddenSet), alignof(WorkspacePluginSet), alignof(ChannelPluginPolicySet), alignof(MessagesRerouted), alignof(ArchivedConversationList), alignof(ArchivedConversation), alignof(ThreadConsolidated), alignof(FocusModeSet), alignof(FocusThreadReleased), alignof(FocusModeChanged), alignof(InvitePreview), alignof(WorkspaceJoinRulesSet), alignof(JoinableWorkspaceList), alignof(WorkspaceInvitationSent), alignof(MyInvitationList), alignof(InvitationResponded), alignof(WorkspaceInvitationList), alignof(WorkspaceInvitationRevoked), alignof(ChannelOwnershipTransferred), alignof(OrgSettingsUpdate), alignof(ChannelsMerged), alignof(ChannelRenamed), alignof(UserReachability), alignof(UnsecuredDmConsent), alignof(UnsecuredDmConsentChanged), alignof(OrgUserDetail), alignof(OrgDeviceActionDone), alignof(WorkspaceMemberAdded), alignof(WorkspaceMembershipChanged), alignof(MessageBackupPutResult), alignof(MessageBackupList), alignof(MessageBackup), alignof(MessageBackupDeleted), alignof(WorkspaceProfileSet), alignof(HuddleInviteNotice)})) unsigned char storage_[std::max({sizeof(ServerHello), sizeof(DeviceRegistered), sizeof(KeyPackageList), sizeof(ApprovalRequest), sizeof(MlsMessage), sizeof(CommitAccepted), sizeof(CommitRejected), sizeof(RekeyProgress), sizeof(ConversationList), sizeof(ConversationMeta), sizeof(OpenPost), sizeof(OpenChannelList), sizeof(OpenHistory), sizeof(OpenSearchResults), sizeof(DeviceDeregistered), sizeof(WorkspaceList), sizeof(WorkspaceCreated), sizeof(InviteMinted), sizeof(InviteList), sizeof(InviteRedeemed), sizeof(InviteRevoked), sizeof(JoinRequestQueued), sizeof(JoinRequestList), sizeof(JoinRequestDecided), sizeof(WorkspaceMemberList), sizeof(WorkspaceMemberRemoved), sizeof(WorkspaceRoleSet), sizeof(WorkspaceChannelList), sizeof(WorkspaceSettingsSet), sizeof(OrgWorkspaceList), sizeof(WorkspaceArchivedSet), sizeof(MyDeviceList), sizeof(ReadCursorList), sizeof(DraftList), sizeof(PresenceList), sizeof(OrgAdminSet), sizeof(OrgAdminList), sizeof(OpenMemberRemoved), sizeof(OpenChannelArchivedSet), sizeof(DisplayNameSet), sizeof(OpenMemberAdded), sizeof(OpenChannelAdmissionSet), sizeof(OpenMemberBlocked), sizeof(BlockedOpenMembers), sizeof(ProfileSet), sizeof(OrgSettingsResult), sizeof(SelfPresenceResult), sizeof(OpenMembershipChange), sizeof(DeviceApproved), sizeof(RequestRejected), sizeof(IdentityBackup), sizeof(SelfApproveResult), sizeof(TypingNotice), sizeof(OpenChannelAutoJoinSet), sizeof(UserSearchResult), sizeof(PushTokenRegistered), sizeof(TestPushResult), sizeof(ChannelRoleSet), sizeof(OpenPostRejected), sizeof(MemberMuted), sizeof(ChannelModeSet), sizeof(ChannelSlowModeSet), sizeof(MessagePinned), sizeof(PinnedMessages), sizeof(ConversationDeleted), sizeof(ConversationAttestations), sizeof(OrgDeviceList), sizeof(ApprovalResolved), sizeof(OpenContext), sizeof(UserPresenceList), sizeof(PresenceSettings), sizeof(CustomEmojiList), sizeof(CustomEmojiSet), sizeof(ReadCursor), sizeof(MessageSent), sizeof(DeliveryReceipt), sizeof(ReadReceipt), sizeof(ReadReceiptList), sizeof(RevokedDevicesPurged), sizeof(OpenChannelTransferred), sizeof(BookmarkList), sizeof(ChannelDecorationsSet), sizeof(ChannelDecorationScriptSet), sizeof(ScheduledPostList), sizeof(ScheduleResult), sizeof(ScheduledFired), sizeof(ScheduledChanged), sizeof(OpenAttachments), sizeof(PublicViewState), sizeof(MessageDecorationsSet), sizeof(PluginSignalNotice), sizeof(WorkspaceDirectory), sizeof(DirectoryHiddenSet), sizeof(WorkspacePluginSet), sizeof(ChannelPluginPolicySet), sizeof(MessagesRerouted), sizeof(ArchivedConversationList), sizeof(ArchivedConversation), sizeof(ThreadConsolidated), sizeof(FocusModeSet), sizeof(FocusThreadReleased), sizeof(FocusModeChanged), sizeof(InvitePreview), sizeof(WorkspaceJoinRulesSet), sizeof(JoinableWorkspaceList), sizeof(WorkspaceInvitationSent), sizeof(MyInvitationList), sizeof(InvitationResponded), sizeof(WorkspaceInvitationList), sizeof(WorkspaceInvitationRevoked), sizeof(ChannelOwnershipTransferred), sizeof(OrgSettingsUpdate), sizeof(ChannelsMerged), sizeof(ChannelRenamed), sizeof(UserReachability), sizeof(UnsecuredDmConsent), sizeof(UnsecuredDmConsentChanged), sizeof(OrgUserDetail), sizeof(OrgDeviceActionDone), sizeof(WorkspaceMemberAdded), sizeof(WorkspaceMembershipChanged), sizeof(MessageBackupPutResult), sizeof(MessageBackupList), sizeof(MessageBackup), sizeof(MessageBackupDeleted), sizeof(WorkspaceProfileSet), sizeof(HuddleInviteNotice)})];
};

/// The ordinal of a payload tag, or -1 when the tag carries no payload (45, and anything outside 10–137).
constexpr int payload_ordinal(std::uint32_t tag) noexcept {
  if (tag < 10 || tag > 137 || tag == 45) return -1;
  return static_cast<int>(tag < 45 ? tag - 10 : tag - 11);
}

/// One frame of a server stream.
struct StreamFrame {
  std::string stream_id;           ///< the stream the frame belongs to; empty when not set
  std::uint64_t seq = 0;           ///< the frame's position in that stream
  std::optional<Payload> payload;  ///< absent when the frame carried no payload field
  bool operator==(const StreamFrame&) const = default;
};

/// Decodes one binary WebSocket message. Pure and thread-safe; on failure nothing of the frame is returned
/// and the error says why. Fields the frame or its messages do not define are skipped and dropped.
Result<StreamFrame, ProtoDecodeError> decode_stream_frame(std::span<const std::uint8_t> bytes);

}  // namespace velnor::proto
