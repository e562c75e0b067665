// encode_client_frame, byte for byte.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "proto/client_frame.h"
#include "proto/tests/wire_builder.h"

namespace velnor::proto {
namespace {

using testing::hex;

// One row of the table: a label for failure messages, the frame to encode, and the exact bytes
// expected, as lowercase hex in which spaces may be added for reading.
struct Case {
  const char* name;
  ClientFrame frame;
  std::string want;
};

// A default scalar or an absent message adds no bytes, but a message that is present is written
// even when empty, as a key and a zero length. An empty entry of a repeated field is also kept
// (`0a00`), since dropping it would change the list.
std::vector<Case> cases() {
  // Built ahead of the table for the "post bools and two-byte keys" row. Its nine bytes are `4001`
  // for field 8, `82010173` for field 16 and `900101` for field 18; fields from 16 up need a
  // two-byte key.
  OpenPost flags;
  flags.react_remove = true;
  flags.system_action = "s";
  flags.is_action = true;
  // Each row reads as key, length, body. For `e202030a0175` the key is 44 * 8 + 2 = 354, split
  // into `e2 02`; the length is 3; the body is field 1 holding "u".
  return {
      {"no request", ClientFrame{}, ""},
      {"empty body, one-byte key", {ListConversationsRequest{}}, "5a00"},
      {"default body, two-byte key", {ListPinnedRequest{}}, "e20400"},
      {"ordinal 43 takes tag 44", {SetOrgAdminRequest{.user_id = "u"}}, "e202030a0175"},
      {"flag true", {ResolveApprovalRequest{.approved = true}}, "2a021001"},
      {"flag false", {ResolveApprovalRequest{}}, "2a00"},
      {"repeated text with an empty entry", {ListUserPresenceRequest{.user_ids = {"a", "", "b"}}},
       "8a05080a01610a000a0162"},
      {"no users", {ListUserPresenceRequest{}}, "8a0500"},
      {"workspace settings skip 6 and 7",
       {SetWorkspaceSettingsRequest{.workspace_id = "w",
                                    .restrict_create_public = true,
                                    .restrict_create_private = true,
                                    .restrict_invite_member = true,
                                    .restrict_invite_guest = true,
                                    .icon = "i",
                                    .directory_enabled = true,
                                    .restrict_directory_opt_out = true}},
       "9202120a01771001180120012801420169480150 01"},
      {"cleared workspace profile", {SetWorkspaceProfileRequest{.workspace_id = "w"}}, "ba08030a0177"},
      {"default workspace profile", {SetWorkspaceProfileRequest{.workspace_id = "w", .profile = WorkspaceProfile{}}},
       "ba08050a01771200"},
      {"default org settings still sent", {SetOrgSettingsRequest{.settings = OrgSettings{}}}, "ca03020a00"},
      {"default profile still sent", {SetProfileRequest{.profile = UserProfile{}}}, "ba03020a00"},
      {"attestation only", {PublishKeyPackagesRequest{.attestation = DeviceAttestation{.user_id = "u"}}},
       "1a051203120175"},
      {"decide with approve false", {DecideJoinRequestRequest{.request_id = 7}}, "ea01020807"},
      {"unsigned sent_at", {ReportMessageRequest{.sent_at = 1ull << 63}}, "9a010b3080808080808080808001"},
      {"negative int64 and int32 take ten bytes", {MintInviteRequest{.ttl_seconds = -1, .max_uses = -1}},
       "ba011610ffffffffffffffffff0118ffffffffffffffffff01"},
      {"uint32 at most five bytes", {SetAwayTimeoutRequest{.minutes = 0xffffffffu}}, "c2050608ffffffff0f"},
      {"zero minutes", {SetAwayTimeoutRequest{}}, "c20500"},
      {"zero invitation id", {RevokeWorkspaceInvitationRequest{}}, "ca0700"},
      {"snoozed only", {SelfPresenceRequest{.snoozed = true}}, "d203021001"},
      {"typing", {SendTypingRequest{.conv = "open"}}, "8204060a046f70656e"},
      {"absent post", {PostOpenRequest{}}, "6a00"},
      {"default post", {PostOpenRequest{.post = OpenPost{}}}, "6a020a00"},
      {"post bools and two-byte keys", {PostOpenRequest{.post = flags}}, "6a0b0a0940018201017390 0101"},
      {"delete conversation", {DeleteConversationRequest{.conv = "c", .delete_ = true}}, "ea04050a01631001"},
      {"leave channel", {DeleteConversationRequest{.conv = "c"}}, "ea04030a0163"},
      {"hello with the stored cursor",
       {HelloRequest{.protocol_version = 1,
                     .min_supported = 1,
                     .device_id = "d",
                     .resume = {StreamCursor{.stream_id = "d", .seq = 5}},
                     .client_name = "velnor",
                     .platform = "desktop"}},
       "0a1f080110011a016422050a016410052a0676656c6e6f7232076465736b746f70"},
      {"stream ack", {StreamCursor{.stream_id = "s", .seq = 2}}, "3a050a01731002"},
      {"mls message",
       {MlsMessage{.group_id = "g", .content_type = 4, .payload = {1, 2}, .ephemeral = true}},
       "320b0a016720042a0201025801"},
      {"last tag", {HuddleRingRequest{}}, "c20800"},
      {"bytes field", {MessageBackupPutRequest{.conv = "c", .blob = {0}}}, "9a08060a0163120100"},
  };
}

// Takes its argument by value, so the row's own text stays as written for the comparison.
std::string squeeze(std::string s) {
  std::erase(s, ' ');
  return s;
}

TEST(ClientFrameEncode, Cases) {
  for (const Case& c : cases()) {
    const std::vector<std::uint8_t> out = encode_client_frame(c.frame);
    EXPECT_EQ(hex(out), squeeze(c.want)) << c.name;
    // The output must have no spare capacity, which a buffer grown by repeated appends would
    // usually leave.
    EXPECT_EQ(out.capacity(), out.size()) << c.name;
  }
}

// The fold runs one lambda per index. A runtime loop could not do this, because the message type
// built depends on I.
template <std::size_t... I>
void check_every_tag(std::index_sequence<I...>) {
  (
      [] {
        const ClientFrame frame{Request{typename RequestAlternative<I>::type{}}};
        // Tag 43 is not used by a request, so the numbering shifts by one there: I = 41 gives 42,
        // I = 42 gives 44, and the last, I = 134, gives 136.
        const std::uint32_t tag = I < 42 ? I + 1 : I + 2;
        EXPECT_EQ(frame.request->tag(), tag);
        const std::vector<std::uint8_t> out = encode_client_frame(frame);
        // A protobuf key is the field number times 8 plus the wire type, here 2 for
        // length-delimited.
        const std::uint64_t key = std::uint64_t{tag} * 8 + 2;
        std::vector<std::uint8_t> want;
        // Tag 15 gives key 122, which fits in one byte; tag 16 gives 130, which does not. The
        // final 0 is the empty body's length.
        if (key < 128) {
          want = {static_cast<std::uint8_t>(key), 0};
        } else {
          // The low seven bits go first with the continuation bit set, and the cast drops the
          // rest: 130 becomes `82 01`. Two bytes hold keys below 16384, and the largest here is
          // 1090.
          want = {static_cast<std::uint8_t>(key | 0x80), static_cast<std::uint8_t>(key >> 7), 0};
        }
        // Ordinals in the message count from one, so ordinal 43 is I = 42.
        EXPECT_EQ(out, want) << "ordinal " << I + 1;
      }(),
      ...);
}

TEST(ClientFrameEncode, EveryRequestEncodesByTag) {
  check_every_tag(std::make_index_sequence<Request::kAlternatives>{});
  // The check above follows the list's length by itself, so this pins the count: adding or
  // removing a request fails here until the number is updated.
  EXPECT_EQ(Request::kAlternatives, 135u);
}

}  // namespace
}  // namespace velnor::proto
