#pragma once
// The server-to-client frame: one binary WebSocket message holds exactly one StreamFrame.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "proto/decode_error.h"
#include "proto/messages.h"
#include "proto/tagged_union.h"

namespace velnor::proto {

/// Payload tags by ordinal.
inline constexpr std::array<std::uint32_t, 127> kPayloadTags = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137};

struct PayloadAlternatives {
  using Types = TypeList<
    ServerHello, DeviceRegistered, KeyPackageList, ApprovalRequest,
    MlsMessage, CommitAccepted, CommitRejected, RekeyProgress,
    ConversationList, ConversationMeta, OpenPost, OpenChannelList,
    OpenHistory, OpenSearchResults, DeviceDeregistered, WorkspaceList,
    WorkspaceCreated, InviteMinted, InviteList, InviteRedeemed,
    InviteRevoked, JoinRequestQueued, JoinRequestList, JoinRequestDecided,
    WorkspaceMemberList, WorkspaceMemberRemoved, WorkspaceRoleSet, WorkspaceChannelList,
    WorkspaceSettingsSet, OrgWorkspaceList, WorkspaceArchivedSet, MyDeviceList,
    ReadCursorList, DraftList, PresenceList, OrgAdminSet,
    OrgAdminList, OpenMemberRemoved, OpenChannelArchivedSet, DisplayNameSet,
    OpenMemberAdded, OpenChannelAdmissionSet, OpenMemberBlocked, BlockedOpenMembers,
    ProfileSet, OrgSettingsResult, SelfPresenceResult, OpenMembershipChange,
    DeviceApproved, RequestRejected, IdentityBackup, SelfApproveResult,
    TypingNotice, OpenChannelAutoJoinSet, UserSearchResult, PushTokenRegistered,
    TestPushResult, ChannelRoleSet, OpenPostRejected, MemberMuted,
    ChannelModeSet, ChannelSlowModeSet, MessagePinned, PinnedMessages,
    ConversationDeleted, ConversationAttestations, OrgDeviceList, ApprovalResolved,
    OpenContext, UserPresenceList, PresenceSettings, CustomEmojiList,
    CustomEmojiSet, ReadCursor, MessageSent, DeliveryReceipt,
    ReadReceipt, ReadReceiptList, RevokedDevicesPurged, OpenChannelTransferred,
    BookmarkList, ChannelDecorationsSet, ChannelDecorationScriptSet, ScheduledPostList,
    ScheduleResult, ScheduledFired, ScheduledChanged, OpenAttachments,
    PublicViewState, MessageDecorationsSet, PluginSignalNotice, WorkspaceDirectory,
    DirectoryHiddenSet, WorkspacePluginSet, ChannelPluginPolicySet, MessagesRerouted,
    ArchivedConversationList, ArchivedConversation, ThreadConsolidated, FocusModeSet,
    FocusThreadReleased, FocusModeChanged, InvitePreview, WorkspaceJoinRulesSet,
    JoinableWorkspaceList, WorkspaceInvitationSent, MyInvitationList, InvitationResponded,
    WorkspaceInvitationList, WorkspaceInvitationRevoked, ChannelOwnershipTransferred, OrgSettingsUpdate,
    ChannelsMerged, ChannelRenamed, UserReachability, UnsecuredDmConsent,
    UnsecuredDmConsentChanged, OrgUserDetail, OrgDeviceActionDone, WorkspaceMemberAdded,
    WorkspaceMembershipChanged, MessageBackupPutResult, MessageBackupList, MessageBackup,
    MessageBackupDeleted, WorkspaceProfileSet, HuddleInviteNotice>;
  static constexpr const auto& kTags = kPayloadTags;
};

/// The payload oneof of a StreamFrame: one alternative per payload tag, in tag order, so an alternative's
/// index is its ordinal (tag − 10 below 45, tag − 11 above). Tags 22 and 98 carry the same message as the
/// distinct alternatives OpenHistory and OpenAttachments.
class Payload : public TaggedUnion<PayloadAlternatives> {
 public:
  using TaggedUnion::TaggedUnion;
  // Defined once in the library: made inline, every file holding a Payload would compile the copy, move and
  // destruction of each of its alternatives again.
  Payload();
  Payload(const Payload& other);
  Payload(Payload&& other) noexcept;
  Payload& operator=(const Payload& other);
  Payload& operator=(Payload&& other) noexcept;
  ~Payload();
};

/// The message type of alternative I of Payload.
template <std::size_t I>
struct PayloadAlternative {
  using type = Payload::Alternative<I>;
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

/// The server's side: the wire bytes of `frame` (stream id, seq, then the payload under its tag), defaults
/// left out, in a vector sized exactly once. Cannot fail.
std::vector<std::uint8_t> encode_stream_frame(const StreamFrame& frame);

}  // namespace velnor::proto
