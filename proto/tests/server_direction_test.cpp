// The server's direction: decode_client_frame and encode_stream_frame.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "proto/client_frame.h"
#include "proto/stream_frame.h"
#include "proto/tests/wire_builder.h"

namespace velnor::proto {
namespace {

using testing::hex;
using testing::Wire;
using Ctx = std::vector<DecodeContext>;

// Feeds decode_client_frame with frames from our own client encoder and with bytes built by hand,
// and checks encode_stream_frame against exact hex. The round trip covers ordinary values, while
// the hand-built bytes cover what the encoder would not write: unknown fields, a request given
// twice and malformed input. Failures are compared by description and by the path of message and
// field names. The tests share no state and can run in any order.
TEST(ClientFrameDecode, ReadsBackWhatTheClientWrites) {
  // The frames include cases where presence matters: no request at all, a request with only
  // defaults, a profile that is set but empty, and a list whose last element is empty. None of
  // these may collapse into another on the way back. Negative numbers are covered by the invite
  // limits.
  const std::vector<ClientFrame> frames = {
      ClientFrame{},
      {ListConversationsRequest{}},
      {SetOrgAdminRequest{.user_id = "u", .grant = true}},
      {HelloRequest{.protocol_version = 1,
                    .min_supported = 1,
                    .device_id = "d",
                    .resume = {StreamCursor{.stream_id = "d", .seq = 5}},
                    .client_name = "velnor",
                    .platform = "desktop"}},
      {MlsMessage{.group_id = "g", .content_type = 4, .payload = {0xff, 0}, .recipient_devices = {"a", ""}}},
      {PublishKeyPackagesRequest{.key_packages = {KeyPackage{.data = {1}}, KeyPackage{.key_ref = {2}}},
                                 .attestation = DeviceAttestation{.user_id = "u"}}},
      {MintInviteRequest{.ttl_seconds = -1, .max_uses = -1}},
      {SetWorkspaceProfileRequest{.workspace_id = "w", .profile = WorkspaceProfile{}}},
      {HuddleRingRequest{.conv = "c"}},
  };
  for (const ClientFrame& frame : frames) {
    // The encoded bytes are gone when this statement ends, so the comparison below works on a
    // frame that has outlived its input.
    const auto back = decode_client_frame(encode_client_frame(frame));
    ASSERT_TRUE(back.has_value()) << back.error().to_string();
    EXPECT_TRUE(*back == frame) << hex(encode_client_frame(frame));
  }
}

TEST(ClientFrameDecode, FieldsOutsideTheOneofAreSkipped) {
  // Tag 43 is not a request, nor is anything above 136; both are skipped like any undefined field.
  const Wire w = Wire().s(43, "x").u(200, 7).m(11, Wire()).key(137, 5).raw({1, 2, 3, 4});
  // An unknown field is skipped by its wire type: text by its length, a varint up to its last
  // byte, and type 5 by exactly four bytes. A wrong step would make the reader take data for the
  // next key. Unknown fields stand both before and after the request.
  const auto frame = decode_client_frame(w);
  ASSERT_TRUE(frame.has_value()) << frame.error().to_string();
  // The body of field 11 is empty, yet the request counts as present: the tag alone selects it.
  ASSERT_TRUE(frame->request.has_value());
  EXPECT_EQ(frame->request->tag(), 11u);

  // Unknown fields alone are no error; the frame decodes without a request.
  const auto only_unknown = decode_client_frame(Wire().s(43, "x"));
  ASSERT_TRUE(only_unknown.has_value());
  EXPECT_FALSE(only_unknown->request.has_value());
}

TEST(ClientFrameDecode, RepeatedRequestsMergeOrReplace) {
  // Two different requests: the later one is the frame's.
  auto later = decode_client_frame(Wire().m(11, Wire()).m(24, Wire().s(1, "tok")));
  ASSERT_TRUE(later.has_value());
  ASSERT_TRUE(later->request->holds<RedeemInviteRequest>());
  EXPECT_EQ(later->request->get_if<RedeemInviteRequest>()->token, "tok");

  // The same request twice: merged field by field, lists appended.
  auto merged = decode_client_frame(
      Wire().m(6, Wire().s(1, "g").s(6, "a")).m(6, Wire().u(4, 2).s(6, "b")));
  ASSERT_TRUE(merged.has_value());
  const auto& msg = *merged->request->get_if<MlsMessage>();
  // The second occurrence has no field 1, so the first one's group id stays, while the content
  // type comes from the second and the two device lists are joined in wire order.
  EXPECT_EQ(msg.group_id, "g");
  EXPECT_EQ(msg.content_type, 2);
  EXPECT_EQ(msg.recipient_devices, (std::vector<std::string>{"a", "b"}));
}

TEST(ClientFrameDecode, FailuresNameTheirPath) {
  struct Case {
    const char* name;
    Wire wire;
    std::string description;
    // Pairs of message and field, the innermost first, as the error collects them on the way out.
    Ctx context;
  };
  // Each input breaks at one point: the second announces 5 bytes but holds 1, 0xff cannot occur in
  // UTF-8, and the lone 0x80 promises another varint byte that never comes.
  const Case cases[] = {
      {"request as a varint", Wire().u(2, 1), "invalid wire type: Varint (expected LengthDelimited)",
       {{"ClientFrame", "request"}}},
      {"body runs past the frame", Wire().key(2, 2).varint(5).raw({0x0a}), "buffer underflow", {}},
      {"text that is not UTF-8", Wire().m(1, Wire().s(3, "\xff")), "invalid string value: data is not UTF-8 encoded",
       {{"HelloRequest", "device_id"}, {"ClientFrame", "request"}}},
      {"nested cursor with a bad seq", Wire().m(1, Wire().m(4, Wire().s(2, "x"))),
       "invalid wire type: LengthDelimited (expected Varint)",
       {{"StreamCursor", "seq"}, {"HelloRequest", "resume"}, {"ClientFrame", "request"}}},
      {"truncated key", Wire().raw({0x80}), "invalid varint", {}},
  };
  for (const Case& c : cases) {
    const auto r = decode_client_frame(c.wire);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error().description, c.description) << c.name;
    // An empty context here means that the path is not compared, not that it must be empty.
    if (!c.context.empty()) {
      EXPECT_EQ(r.error().context, c.context) << c.name;
    }
  }
}

TEST(StreamFrameEncode, ReadsBackAndLeavesDefaultsOut) {
  // Empty text, a zero sequence number and an absent payload are all left out, so nothing remains
  // to write.
  EXPECT_TRUE(encode_stream_frame(StreamFrame{}).empty());

  StreamFrame frame;
  frame.stream_id = "dev-1";
  frame.seq = 3;
  frame.payload.emplace(MessageSent{.conv = "c", .client_tag = "tag:1", .at_ms = 9});
  // The key of tag 85 is 85 * 8 + 2 = 682, written as aa 05. The body length that follows is 0c: 3
  // bytes for conv, 7 for client_tag and 2 for at_ms.
  const std::vector<std::uint8_t> bytes = encode_stream_frame(frame);
  // Holds only if the encoder sizes its buffer exactly; one that grew while writing would usually
  // keep spare capacity.
  EXPECT_EQ(bytes.capacity(), bytes.size());
  // stream_id, seq, then the payload under tag 85 (a two-byte key).
  EXPECT_EQ(hex(bytes), "0a056465762d311003aa050c0a01631205746167" "3a311809");
  const auto back = decode_stream_frame(bytes);
  ASSERT_TRUE(back.has_value()) << back.error().to_string();
  EXPECT_TRUE(*back == frame);

  // Tags 22 and 98 carry the same message; the alternative decides the tag written.
  StreamFrame attachments;
  attachments.payload.emplace(OpenAttachments{});
  // 98 * 8 + 2 = 786 gives the key 92 06, and the zero length still follows, because an empty
  // payload is present and must not vanish like a default field.
  EXPECT_EQ(hex(encode_stream_frame(attachments)), "920600");
  StreamFrame history;
  history.payload.emplace(OpenHistory{});
  // 22 * 8 + 2 = 178 gives the key b2 01.
  EXPECT_EQ(hex(encode_stream_frame(history)), "b20100");
}

}  // namespace
}  // namespace velnor::proto
