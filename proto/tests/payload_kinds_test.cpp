// Every payload kind decodes from hand-built bytes into its typed message, under its tag.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/gcc_false_alarm.h"
#include "proto/schema.h"
#include "proto/stream_frame.h"
#include "proto/tests/wire_builder.h"

namespace velnor::proto {
namespace {

using testing::Wire;

// The payload tag of every ordinal, with the protocol name of its message.
const std::vector<std::pair<std::uint32_t, std::string_view>> kTagTable = {
      {10, "ServerHello"}, {11, "DeviceRegistered"}, {12, "KeyPackageList"}, {13, "ApprovalRequest"},
      {14, "MlsMessage"}, {15, "CommitAccepted"}, {16, "CommitRejected"}, {17, "RekeyProgress"},
      {18, "ConversationList"}, {19, "ConversationMeta"}, {20, "OpenPost"}, {21, "OpenChannelList"},
      {22, "OpenHistory"}, {23, "OpenSearchResults"}, {24, "DeviceDeregistered"}, {25, "WorkspaceList"},
      {26, "WorkspaceCreated"}, {27, "InviteMinted"}, {28, "InviteList"}, {29, "InviteRedeemed"},
      {30, "InviteRevoked"}, {31, "JoinRequestQueued"}, {32, "JoinRequestList"}, {33, "JoinRequestDecided"},
      {34, "WorkspaceMemberList"}, {35, "WorkspaceMemberRemoved"}, {36, "WorkspaceRoleSet"},
      {37, "WorkspaceChannelList"}, {38, "WorkspaceSettingsSet"}, {39, "OrgWorkspaceList"},
      {40, "WorkspaceArchivedSet"}, {41, "MyDeviceList"}, {42, "ReadCursorList"}, {43, "DraftList"},
      {44, "PresenceList"}, {46, "OrgAdminSet"}, {47, "OrgAdminList"}, {48, "OpenMemberRemoved"},
      {49, "OpenChannelArchivedSet"}, {50, "DisplayNameSet"}, {51, "OpenMemberAdded"},
      {52, "OpenChannelAdmissionSet"}, {53, "OpenMemberBlocked"}, {54, "BlockedOpenMembers"},
      {55, "ProfileSet"}, {56, "OrgSettingsResult"}, {57, "SelfPresenceResult"},
      {58, "OpenMembershipChange"}, {59, "DeviceApproved"}, {60, "RequestRejected"}, {61, "IdentityBackup"},
      {62, "SelfApproveResult"}, {63, "TypingNotice"}, {64, "OpenChannelAutoJoinSet"},
      {65, "UserSearchResult"}, {66, "PushTokenRegistered"}, {67, "TestPushResult"}, {68, "ChannelRoleSet"},
      {69, "OpenPostRejected"}, {70, "MemberMuted"}, {71, "ChannelModeSet"}, {72, "ChannelSlowModeSet"},
      {73, "MessagePinned"}, {74, "PinnedMessages"}, {75, "ConversationDeleted"},
      {76, "ConversationAttestations"}, {77, "OrgDeviceList"}, {78, "ApprovalResolved"}, {79, "OpenContext"},
      {80, "UserPresenceList"}, {81, "PresenceSettings"}, {82, "CustomEmojiList"}, {83, "CustomEmojiSet"},
      {84, "ReadCursor"}, {85, "MessageSent"}, {86, "DeliveryReceipt"}, {87, "ReadReceipt"},
      {88, "ReadReceiptList"}, {89, "RevokedDevicesPurged"}, {90, "OpenChannelTransferred"},
      {91, "BookmarkList"}, {92, "ChannelDecorationsSet"}, {93, "ChannelDecorationScriptSet"},
      {94, "ScheduledPostList"}, {95, "ScheduleResult"}, {96, "ScheduledFired"}, {97, "ScheduledChanged"},
      {98, "OpenHistory"}, {99, "PublicViewState"}, {100, "MessageDecorationsSet"},
      {101, "PluginSignalNotice"}, {102, "WorkspaceDirectory"}, {103, "DirectoryHiddenSet"},
      {104, "WorkspacePluginSet"}, {105, "ChannelPluginPolicySet"}, {106, "MessagesRerouted"},
      {107, "ArchivedConversationList"}, {108, "ArchivedConversation"}, {109, "ThreadConsolidated"},
      {110, "FocusModeSet"}, {111, "FocusThreadReleased"}, {112, "FocusModeChanged"}, {113, "InvitePreview"},
      {114, "WorkspaceJoinRulesSet"}, {115, "JoinableWorkspaceList"}, {116, "WorkspaceInvitationSent"},
      {117, "MyInvitationList"}, {118, "InvitationResponded"}, {119, "WorkspaceInvitationList"},
      {120, "WorkspaceInvitationRevoked"}, {121, "ChannelOwnershipTransferred"}, {122, "OrgSettingsUpdate"},
      {123, "ChannelsMerged"}, {124, "ChannelRenamed"}, {125, "UserReachability"},
      {126, "UnsecuredDmConsent"}, {127, "UnsecuredDmConsentChanged"}, {128, "OrgUserDetail"},
      {129, "OrgDeviceActionDone"}, {130, "WorkspaceMemberAdded"}, {131, "WorkspaceMembershipChanged"},
      {132, "MessageBackupPutResult"}, {133, "MessageBackupList"}, {134, "MessageBackup"},
      {135, "MessageBackupDeleted"}, {136, "WorkspaceProfileSet"}, {137, "HuddleInviteNotice"}};

// Writes one occurrence of every field of T, with values that show each reading rule, and builds the
// value the decoder must produce.
template <class T>
void fill(Wire& w, T& want, int depth);

// Builds the bytes of a message and the value they must decode to in one pass, then decodes them
// inside a stream frame and compares. fill walks the field table of T and fill_value handles one
// field, calling fill again for nested messages until depth runs out. check_kind does this for one
// payload ordinal, after comparing the codec's tag and name for it with kTagTable, whose positions
// are the ordinals. The bytes come from Wire, so the encoder has no part in the result. Most
// values are derived from the field number, so a decoder that puts a value into the wrong member
// is noticed.
template <class M>
void fill_value(Wire& w, std::uint32_t n, M& want, int depth) {
  if constexpr (std::is_same_v<M, std::string>) {
    // GCC 12's false -Wrestrict on a literal joined to a string (base/gcc_false_alarm.h).
    VELNOR_GCC_FALSE_ALARM("-Wrestrict")
    want = "v" + std::to_string(n) + "\u00e9";
    VELNOR_GCC_FALSE_ALARM_END
    w.s(n, want);
  } else if constexpr (std::is_same_v<M, Bytes>) {
    // 0xff never occurs in UTF-8, so a decoder that checked bytes fields as text would fail here.
    want = {0xff, static_cast<std::uint8_t>(n)};
    w.s(n, std::string(want.begin(), want.end()));
  } else if constexpr (std::is_same_v<M, bool>) {
    want = true;
    // Any nonzero varint reads as true, not just 1.
    w.u(n, 2);
  } else if constexpr (std::is_same_v<M, std::uint32_t> || std::is_same_v<M, std::int32_t>) {
    // For field 5 the wire carries 4294967301 and the decoder must give 5.
    want = static_cast<M>(n);
    w.u(n, (std::uint64_t{1} << 32) + n);  // only the low 32 bits count
  } else if constexpr (std::is_same_v<M, std::uint64_t> || std::is_same_v<M, std::int64_t>) {
    // The value needs more than 32 bits, so a decoder that cut it to 32 would return just n.
    want = static_cast<M>((std::uint64_t{1} << 40) + n);
    w.u(n, (std::uint64_t{1} << 40) + n);
  } else if constexpr (std::is_same_v<M, std::vector<std::string>>) {
    // The empty element in the middle must survive: in a repeated field each occurrence counts,
    // even one of length zero.
    want = {"a", "", "b"};
    for (const auto& s : want) w.s(n, s);
  } else if constexpr (requires { typename M::value_type; want.emplace_back(); }) {
    // Reached by vectors of messages only, because vectors of strings and Bytes are matched above;
    // moving this branch up would catch them too. Two elements show that occurrences are appended
    // and not merged into one.
    want.resize(2);
    for (auto& e : want) {
      Wire inner;
      // At depth 0 the body stays empty and the element keeps its defaults, so bytes and expected
      // value still agree.
      if (depth > 0) fill(inner, e, depth - 1);
      w.m(n, inner);
    }
  } else if constexpr (requires { want.emplace(); want.has_value(); }) {
    Wire inner;
    // The optional is engaged in both branches, because a nested field of length zero is still
    // present on the wire.
    if (depth > 0) fill(inner, want.emplace(), depth - 1);
    else want.emplace();
    w.m(n, inner);
  } else {  // map from text
    // A map entry travels as a nested message, with the key in field 1 and the value in field 2.
    typename M::mapped_type value{};
    Wire inner;
    inner.s(1, "k");
    if constexpr (std::is_same_v<typename M::mapped_type, std::string>) {
      value = "dn";
      inner.s(2, value);
    } else {
      Wire v;
      if (depth > 0) fill(v, value, depth - 1);
      inner.m(2, v);
    }
    // `value` must be complete before it goes into the map; the filling above works on this local
    // and not on the stored entry.
    want.emplace("k", value);
    w.m(n, inner);
  }
}

template <class T>
void fill(Wire& w, T& want, int depth) {
  // Fields are written in table order, each with its own number. Every nested message passes
  // through here as well, with a smaller depth.
  std::apply([&](const auto&... f) { (fill_value(w, f.number, want.*f.member, depth), ...); },
             schema::Fields<T>::list);
  // Since fill recurses, each nested body that is filled ends with this field too, and skipping is
  // tried at every level. Its key is 2047 * 8 = 16376, which still fits in two varint bytes.
  w.u(2047, 1);  // an undefined field, dropped
}

template <std::size_t I>
void check_kind() {
  using T = typename PayloadAlternative<I>::type;
  // The index is not bounds-checked here; the test below asserts the table's size before any call.
  const auto [tag, name] = kTagTable[I];
  // The tag table is checked in both directions, ordinal to tag and tag to ordinal. The two are
  // not a fixed distance apart: tag 44 is ordinal 34, but tag 46 is ordinal 35, because 45 is not
  // used.
  EXPECT_EQ(kPayloadTags[I], tag);
  EXPECT_EQ(payload_ordinal(tag), static_cast<int>(I));
  EXPECT_EQ(schema::Fields<T>::name, name) << "tag " << tag;
  T want{};
  Wire body;
  fill(body, want, 3);
  // The payload follows the stream id (field 1) and the sequence number (field 2). The temporary
  // Wire lives until the end of this statement, so the decoder reads valid bytes.
  const auto frame = decode_stream_frame(Wire{}.s(1, "dev").u(2, 9).m(tag, body));
  ASSERT_TRUE(frame.has_value()) << name << ": " << frame.error().to_string();
  ASSERT_TRUE(frame->payload.has_value());
  // Type names alone do not identify the alternative: tags 22 and 98 share the name OpenHistory,
  // with ordinals 12 and 87.
  EXPECT_EQ(frame->payload->index(), I) << name;
  const T* got = frame->payload->template get_if<T>();
  // A failure returns from check_kind only, so the kinds after this one still run.
  ASSERT_NE(got, nullptr) << name;
  EXPECT_TRUE(*got == want) << name;
}

TEST(PayloadKinds, EveryKindDecodesUnderItsTag) {
  // Must come first and must be an ASSERT: check_kind indexes the table up to kAlternatives - 1,
  // and a shorter table would be read past its end.
  ASSERT_EQ(kTagTable.size(), Payload::kAlternatives);
  [&]<std::size_t... I>(std::index_sequence<I...>) { (check_kind<I>(), ...); }
  (std::make_index_sequence<Payload::kAlternatives>{});
  // The gap inside the tag range, then the numbers just below and just above it, have no ordinal.
  EXPECT_EQ(payload_ordinal(45), -1);
  EXPECT_EQ(payload_ordinal(9), -1);
  EXPECT_EQ(payload_ordinal(138), -1);
}

}  // namespace
}  // namespace velnor::proto
