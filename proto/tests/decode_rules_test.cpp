// The decoding rules of decode_stream_frame and the generic readers it is built from.

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "proto/codec_impl.h"
#include "proto/stream_frame.h"
#include "proto/tests/wire_builder.h"

namespace velnor::proto {
namespace {

using testing::Wire;
using Ctx = std::vector<DecodeContext>;

const Ctx kPayload = {{"StreamFrame", "payload"}};

ProtoDecodeError error_of(const Wire& w) {
  auto r = decode_stream_frame(w);
  EXPECT_FALSE(r.has_value());
  return r.has_value() ? ProtoDecodeError{} : r.error();
}

StreamFrame frame_of(const Wire& w) {
  auto r = decode_stream_frame(w);
  EXPECT_TRUE(r.has_value()) << r.error().to_string();
  return r.has_value() ? *r : StreamFrame{};
}

// A copy of the payload, so that it may outlive the frame.
template <class T>
T payload_as(const StreamFrame& f) {
  EXPECT_TRUE(f.payload.has_value());
  if (!f.payload) return T{};
  const T* p = f.payload->get_if<T>();
  EXPECT_NE(p, nullptr) << "payload holds ordinal " << f.payload->index();
  return p ? *p : T{};
}

TEST(StreamFrameDecode, EmptyInputAndPlainFields) {
  const StreamFrame empty = frame_of(Wire{});
  EXPECT_EQ(empty.stream_id, "");
  EXPECT_EQ(empty.seq, 0u);
  EXPECT_FALSE(empty.payload.has_value());

  // The last occurrence of a plain field wins; a frame with no payload is still a frame.
  const StreamFrame f = frame_of(Wire{}.s(1, "a").u(2, 5).s(1, "dev-1").u(2, 7));
  EXPECT_EQ(f.stream_id, "dev-1");
  EXPECT_EQ(f.seq, 7u);
  EXPECT_FALSE(f.payload.has_value());
}

TEST(StreamFrameDecode, UndefinedFieldsOfEveryWireTypeAreSkipped) {
  for (std::uint32_t field : {3u, 9u, 45u, 138u, 200u}) {
    Wire w;
    w.u(field, 300)
        .key(field, 1)
        .raw({1, 2, 3, 4, 5, 6, 7, 8})
        .s(field, "skipped")
        .key(field, 3)
        .u(1, 9)
        .key(field, 4)
        .key(field, 5)
        .raw({1, 2, 3, 4})
        .s(1, "kept")
        .m(10, Wire{}.u(1, 3).u(99, 1));
    const StreamFrame f = frame_of(w);
    EXPECT_EQ(f.stream_id, "kept") << field;
    EXPECT_EQ(payload_as<ServerHello>(f).protocol_version, 3u) << field;
  }
}

TEST(StreamFrameDecode, PlainFieldErrorsCarryTheirContext) {
  struct Case {
    const char* name;
    Wire bytes;
    const char* text;
    Ctx context;
  };
  const std::vector<Case> cases = {
      {"seq as length-delimited", Wire{}.s(2, "x"), "invalid wire type: LengthDelimited (expected Varint)",
       {{"StreamFrame", "seq"}}},
      {"stream_id as varint", Wire{}.u(1, 1), "invalid wire type: Varint (expected LengthDelimited)",
       {{"StreamFrame", "stream_id"}}},
      {"stream_id not UTF-8", Wire{}.s(1, "\xc3\x28"), "invalid string value: data is not UTF-8 encoded",
       {{"StreamFrame", "stream_id"}}},
      {"stream_id longer than the input", Wire{}.key(1, 2).varint(5).raw({'a'}), "buffer underflow",
       {{"StreamFrame", "stream_id"}}},
      {"seq cut off", Wire{}.key(2, 0).raw({0x80}), "invalid varint", {{"StreamFrame", "seq"}}},
      {"seq tenth byte 2", Wire{}.key(2, 0).raw({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x02}),
       "invalid varint", {{"StreamFrame", "seq"}}},
      {"payload as varint", Wire{}.u(10, 1), "invalid wire type: Varint (expected LengthDelimited)", kPayload},
  };
  for (const auto& c : cases) {
    const ProtoDecodeError e = error_of(c.bytes);
    EXPECT_EQ(e.description, c.text) << c.name;
    EXPECT_EQ(e.context, c.context) << c.name;
  }
}

TEST(StreamFrameDecode, KeyChecksInTheirOrder) {
  struct Case {
    const char* name;
    Wire bytes;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"field 0", Wire{}.raw({0x00}), "invalid tag value: 0"},
      {"wire type 7", Wire{}.raw({0x0f}), "invalid wire type value: 7"},
      {"wire type 6", Wire{}.raw({0x0e}), "invalid wire type value: 6"},
      // 2^32 + 7: too large and of wire type 7; the size is checked first.
      {"key above 32 bits", Wire{}.varint((1ull << 32) + 7), "invalid key value: 4294967303"},
      {"key of eleven bytes", Wire{}.raw({0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}),
       "invalid varint"},
      {"key whose tenth byte is 2", Wire{}.raw({0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x02}),
       "invalid varint"},
      {"lone end group", Wire{}.key(3, 4), "unexpected end group tag"},
      {"group closed by another number", Wire{}.key(3, 3).key(4, 4), "unexpected end group tag"},
      {"group never closed", Wire{}.key(3, 3).u(1, 1), "invalid varint"},
      {"fixed32 with three bytes left", Wire{}.key(3, 5).raw({1, 2, 3}), "buffer underflow"},
      {"fixed64 with seven bytes left", Wire{}.key(3, 1).raw({1, 2, 3, 4, 5, 6, 7}), "buffer underflow"},
  };
  for (const auto& c : cases) {
    const ProtoDecodeError e = error_of(c.bytes);
    EXPECT_EQ(e.description, c.text) << c.name;
    EXPECT_TRUE(e.context.empty()) << c.name;
  }
  // A ten-byte key with a tenth byte of 1 is a well-formed varint, then too large as a key.
  EXPECT_EQ(error_of(Wire{}.raw({0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01})).description,
            "invalid key value: 9223372036854775808");
}

TEST(StreamFrameDecode, NestedLengthRules) {
  // Inside a payload the same key checks apply and only the payload pair is added.
  EXPECT_EQ(error_of(Wire{}.m(10, Wire{}.raw({0x0f}))).context, kPayload);
  EXPECT_EQ(error_of(Wire{}.m(10, Wire{}.raw({0x0f}))).description, "invalid wire type value: 7");

  // A declared length beyond the input.
  EXPECT_EQ(error_of(Wire{}.key(10, 2).varint(3).raw({0x08, 0x01})).description, "buffer underflow");
  // A length equal to what is left is fine.
  EXPECT_EQ(payload_as<ServerHello>(frame_of(Wire{}.key(10, 2).varint(2).raw({0x08, 0x01}))).protocol_version,
            1u);
  // A field that runs one byte past the message's end.
  const ProtoDecodeError past = error_of(Wire{}.key(10, 2).varint(3).raw({0x22, 0x02, 'a', 'b'}));
  EXPECT_EQ(past.description, "delimited length exceeded");
  EXPECT_EQ(past.context, kPayload);
  // An embedded length of zero gives the defaults.
  EXPECT_EQ(payload_as<DraftList>(frame_of(Wire{}.m(43, Wire{}))).drafts.size(), 0u);
}

TEST(StreamFrameDecode, PayloadMergeAndReplace) {
  // Different tags: the later wins.
  const StreamFrame replaced = frame_of(Wire{}.m(10, Wire{}.u(1, 2)).m(11, Wire{}.s(1, "d")));
  EXPECT_EQ(payload_as<DeviceRegistered>(replaced).device_id, "d");
  EXPECT_EQ(replaced.payload->index(), 1u);

  // The same tag twice: merged field by field, lists appended, scalars replaced only when present.
  const Wire post_a = Wire{}.s(2, "p1");
  const Wire post_b = Wire{}.s(2, "p2");
  const StreamFrame merged = frame_of(Wire{}
                                          .m(98, Wire{}.s(1, "open:a").m(2, post_a).u(3, 1))
                                          .m(98, Wire{}.m(2, post_b).s(1, "open:b")));
  const OpenAttachments& att = payload_as<OpenAttachments>(merged);
  EXPECT_EQ(att.conv, "open:b");
  ASSERT_EQ(att.posts.size(), 2u);
  EXPECT_EQ(att.posts[0].id, "p1");
  EXPECT_EQ(att.posts[1].id, "p2");
  EXPECT_TRUE(att.has_more);

  // Tags 22 and 98 carry the same message as distinct alternatives.
  const StreamFrame history = frame_of(Wire{}.m(98, Wire{}.s(1, "x")).m(22, Wire{}.m(2, post_a)));
  const OpenHistory& h = payload_as<OpenHistory>(history);
  EXPECT_EQ(h.conv, "");
  EXPECT_EQ(h.posts.size(), 1u);
  EXPECT_EQ(history.payload->index(), 12u);
  EXPECT_EQ(frame_of(Wire{}.m(22, Wire{}).m(98, Wire{})).payload->index(), 87u);

  // Tag 97 skips every well-formed field of its body.
  const StreamFrame scheduled = frame_of(
      Wire{}.m(97, Wire{}.u(1, 5).key(2, 1).raw({1, 2, 3, 4, 5, 6, 7, 8}).s(3, "x").key(4, 3).u(1, 1).key(4, 4)));
  EXPECT_TRUE(scheduled.payload->holds<ScheduledChanged>());
  EXPECT_EQ(error_of(Wire{}.key(97, 2).varint(4).raw({0x08})).description, "buffer underflow");
}

TEST(StreamFrameDecode, FailedPayloadLeavesTheHeldOneInPlace) {
  StreamFrame frame;
  frame.payload.emplace(DeviceRegistered{.device_id = "kept"});
  ProtoDecodeError err;
  const Wire bad = Wire{}.raw({0x04, 0x22, 0x02, 0xc3, 0x28});  // length 4: ServerHello.reason not UTF-8
  codec::Reader r = codec::reader_over(bad.bytes(), err);
  EXPECT_FALSE(codec::merge_field(frame, 10, codec::WireType::LengthDelimited, r, 100));
  EXPECT_EQ(err.description, "invalid string value: data is not UTF-8 encoded");
  EXPECT_EQ(err.context, (Ctx{{"ServerHello", "reason"}, {"StreamFrame", "payload"}}));
  ASSERT_TRUE(frame.payload->holds<DeviceRegistered>());
  EXPECT_EQ(frame.payload->get_if<DeviceRegistered>()->device_id, "kept");
}

TEST(StreamFrameDecode, ScalarReadings) {
  // bool: any non-zero varint; 32-bit fields keep the low 32 bits; 64-bit fields keep all.
  EXPECT_TRUE(payload_as<SelfPresenceResult>(frame_of(Wire{}.m(57, Wire{}.u(1, 2)))).other_active);
  EXPECT_TRUE(payload_as<SelfPresenceResult>(frame_of(Wire{}.m(57, Wire{}.u(1, 1ull << 63)))).other_active);
  EXPECT_FALSE(payload_as<SelfPresenceResult>(frame_of(Wire{}.m(57, Wire{}.u(1, 0)))).other_active);
  EXPECT_EQ(payload_as<MessageBackupDeleted>(frame_of(Wire{}.m(135, Wire{}.u(1, (1ull << 32) + 5)))).removed, 5u);
  EXPECT_EQ(payload_as<PresenceSettings>(frame_of(Wire{}.m(81, Wire{}.u(2, (1ull << 32) + 15)))).away_after_minutes,
            15u);
  const auto& backups = payload_as<MessageBackupList>(
      frame_of(Wire{}.m(133, Wire{}.m(1, Wire{}.u(2, std::numeric_limits<std::uint64_t>::max())))));
  ASSERT_EQ(backups.entries.size(), 1u);
  EXPECT_EQ(backups.entries[0].bytes, std::numeric_limits<std::uint64_t>::max());
  // int32 keeps the low 32 bits as a signed value.
  EXPECT_EQ(payload_as<MlsMessage>(frame_of(Wire{}.m(14, Wire{}.u(4, 0xFFFFFFFFFFFFFFFFull)))).content_type, -1);
  // Non-UTF-8 bytes are fine in a bytes field, not in a string field.
  EXPECT_EQ(payload_as<MlsMessage>(frame_of(Wire{}.m(14, Wire{}.s(5, "\xff\xfe")))).payload,
            (Bytes{0xff, 0xfe}));
  EXPECT_EQ(error_of(Wire{}.m(14, Wire{}.s(12, "\xff\xfe"))).context,
            (Ctx{{"MlsMessage", "client_tag"}, {"StreamFrame", "payload"}}));
}

TEST(StreamFrameDecode, RepeatedAndNestedFields) {
  // Repeated elements keep wire order, also with other fields between them; unknown fields are dropped.
  const auto& drafts = payload_as<DraftList>(frame_of(
      Wire{}.m(43, Wire{}.m(1, Wire{}.s(2, "a")).m(1, Wire{}.s(2, "b")).u(7, 1).m(1, Wire{}.s(2, "c")))));
  ASSERT_EQ(drafts.drafts.size(), 3u);
  EXPECT_EQ(drafts.drafts[2].text, "c");
  EXPECT_EQ(drafts.drafts[0].reply_to, "");

  const auto& meta = payload_as<ConversationMeta>(
      frame_of(Wire{}.m(19, Wire{}.s(5, "u").s(5, "v").s(5, "u").s(1, "ch:1"))));
  EXPECT_EQ(meta.member_users, (std::vector<std::string>{"u", "v", "u"}));

  // A list is sized for the elements ahead of it in its message, not in the messages around it; an
  // unknown group between elements, where that count stops, and a second occurrence of the message
  // holding the list lose none of them.
  const auto& grouped = payload_as<DraftList>(frame_of(
      Wire{}.m(43, Wire{}.m(1, Wire{}.s(2, "a")).key(9, 3).u(1, 5).key(9, 4).m(1, Wire{}.s(2, "b"))
                       .m(1, Wire{}.s(2, "c")))
          .m(43, Wire{}.m(1, Wire{}.s(2, "d")))));
  ASSERT_EQ(grouped.drafts.size(), 4u);
  EXPECT_EQ(grouped.drafts[1].text, "b");
  EXPECT_EQ(grouped.drafts[3].text, "d");
  const auto& nested = payload_as<ConversationList>(frame_of(Wire{}.m(
      18, Wire{}.m(2, Wire{}.s(5, "x").s(5, "y")).m(2, Wire{}.s(5, "z")).s(1, "me"))));
  ASSERT_EQ(nested.conversations.size(), 2u);
  EXPECT_EQ(nested.conversations[0].member_users, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(nested.conversations[0].member_users.capacity(), 2u);
  EXPECT_EQ(nested.conversations[1].member_users, (std::vector<std::string>{"z"}));

  // A singular nested message arriving twice is merged.
  const auto& packages = payload_as<KeyPackageList>(frame_of(
      Wire{}.m(12, Wire{}.m(1, Wire{}.m(2, Wire{}.s(1, "D")).m(2, Wire{}.s(2, "R"))))));
  ASSERT_EQ(packages.entries.size(), 1u);
  ASSERT_TRUE(packages.entries[0].key_package.has_value());
  EXPECT_EQ(packages.entries[0].key_package->data, (Bytes{'D'}));
  EXPECT_EQ(packages.entries[0].key_package->key_ref, (Bytes{'R'}));
  EXPECT_FALSE(packages.entries[0].attestation.has_value());

  // An absent singular message stays unset.
  const auto& scheduled = payload_as<ScheduledPostList>(frame_of(Wire{}.m(94, Wire{}.m(1, Wire{}.u(2, 9)))));
  ASSERT_EQ(scheduled.scheduled.size(), 1u);
  EXPECT_FALSE(scheduled.scheduled[0].post.has_value());

  // Errors name the whole path, innermost first.
  const ProtoDecodeError deep = error_of(Wire{}.m(79, Wire{}.m(2, Wire{}.s(5, "\xc3\x28"))));
  EXPECT_EQ(deep.context, (Ctx{{"OpenPost", "text"}, {"OpenContext", "posts"}, {"StreamFrame", "payload"}}));
  const ProtoDecodeError wrong = error_of(Wire{}.m(79, Wire{}.u(2, 1)));
  EXPECT_EQ(wrong.description, "invalid wire type: Varint (expected LengthDelimited)");
  EXPECT_EQ(wrong.context, (Ctx{{"OpenContext", "posts"}, {"StreamFrame", "payload"}}));
  EXPECT_EQ(error_of(Wire{}.m(43, Wire{}.u(1, 1))).context, (Ctx{{"DraftList", "drafts"}, {"StreamFrame", "payload"}}));
  EXPECT_EQ(error_of(Wire{}.m(41, Wire{}.s(2, "x"))).description,
            "invalid wire type: LengthDelimited (expected Varint)");
}

TEST(StreamFrameDecode, StringsOfEveryShortLengthAreCheckedWhole) {
  // Short strings take a quicker check than long ones: a stray byte anywhere in them is still found,
  // and well-formed text of more than one byte per character still passes.
  for (std::size_t len = 1; len <= 40; ++len) {
    for (std::size_t at = 0; at < len; ++at) {
      std::string bad(len, 'a');
      bad[at] = '\x80';
      EXPECT_EQ(error_of(Wire{}.s(1, bad)).description, "invalid string value: data is not UTF-8 encoded")
          << len << " bytes, stray byte at " << at;
      if (at + 2 <= len) {
        std::string good(len, 'a');
        good.replace(at, 2, "\xc3\xa9");
        EXPECT_EQ(frame_of(Wire{}.s(1, good)).stream_id, good) << len << " bytes, two-byte character at " << at;
      }
    }
  }
}

TEST(StreamFrameDecode, ConversationListMaps) {
  const auto& list = payload_as<ConversationList>(frame_of(Wire{}.m(
      18, Wire{}
              .m(4, Wire{}.s(1, "u1").s(2, "Ann"))
              .m(4, Wire{}.s(1, "u1").s(2, "Anna"))  // same key: the later value
              .m(4, Wire{}.s(2, "nobody"))            // no key: the empty key
              .m(4, Wire{}.s(1, "x").s(1, "u2"))      // key twice: the second; no value: empty
              .m(4, Wire{}.s(1, "u3").u(3, 7).s(2, "Cy"))  // unknown entry field skipped
              .key(4, 0)
              .varint(7)
              .raw(Wire{}.s(1, "u4").s(2, "D").bytes())  // key names Varint: still an entry
              .m(5, Wire{}.s(1, "u1").m(2, Wire{}.u(8, 1))))));
  const std::map<std::string, std::string> want = {
      {"", "nobody"}, {"u1", "Anna"}, {"u2", ""}, {"u3", "Cy"}, {"u4", "D"}};
  EXPECT_EQ(list.display_names, want);
  ASSERT_EQ(list.profiles.count("u1"), 1u);
  EXPECT_TRUE(list.profiles.at("u1").hide_read_receipts);
  EXPECT_EQ(list.profiles.at("u1").status_text, "");

  const ProtoDecodeError value_type = error_of(Wire{}.m(18, Wire{}.m(5, Wire{}.s(1, "u").u(2, 1))));
  EXPECT_EQ(value_type.description, "invalid wire type: Varint (expected LengthDelimited)");
  EXPECT_EQ(value_type.context, (Ctx{{"ConversationList", "profiles"}, {"StreamFrame", "payload"}}));

  const ProtoDecodeError bad_key = error_of(Wire{}.m(18, Wire{}.m(4, Wire{}.s(1, "\xff"))));
  EXPECT_EQ(bad_key.description, "invalid string value: data is not UTF-8 encoded");
  EXPECT_EQ(bad_key.context, (Ctx{{"ConversationList", "display_names"}, {"StreamFrame", "payload"}}));

  const ProtoDecodeError bad_profile = error_of(Wire{}.m(18, Wire{}.m(5, Wire{}.m(2, Wire{}.s(2, "\xff")))));
  EXPECT_EQ(bad_profile.context,
            (Ctx{{"UserProfile", "status_text"}, {"ConversationList", "profiles"}, {"StreamFrame", "payload"}}));
}

TEST(StreamFrameDecode, RecursionBudget) {
  // The payload is the first level. Each nested group inside it spends one more: the payload's fields are
  // skipped with 99 left, so 99 nested groups fit and the 100th fails.
  auto nested_groups = [](int n) {
    Wire body;
    for (int i = 0; i < n; ++i) body.key(50, 3);
    for (int i = 0; i < n; ++i) body.key(50, 4);
    return Wire{}.m(10, body);
  };
  EXPECT_TRUE(decode_stream_frame(nested_groups(99)).has_value());
  const ProtoDecodeError e = error_of(nested_groups(100));
  EXPECT_EQ(e.description, "recursion limit reached");
  EXPECT_EQ(e.context, kPayload);
  // At the frame's own level the budget is 100.
  Wire top;
  for (int i = 0; i < 100; ++i) top.key(200, 3);
  for (int i = 0; i < 100; ++i) top.key(200, 4);
  EXPECT_TRUE(decode_stream_frame(top).has_value());
}

TEST(GenericReaders, BudgetAtTheEdges) {
  ProtoDecodeError err;
  const Wire element = Wire{}.varint(4).raw(Wire{}.s(1, "d1").bytes());
  auto reader = [&](const Wire& w) {
    return codec::reader_over(w.bytes(), err);
  };

  // Budget 0: refused before anything is read, list unchanged.
  std::vector<DeviceInfo> devices(1);
  auto r0 = reader(element);
  EXPECT_FALSE(codec::merge_repeated(codec::WireType::LengthDelimited, devices, 1, r0, 0));
  EXPECT_EQ(err.description, "recursion limit reached");
  EXPECT_EQ(devices.size(), 1u);
  EXPECT_EQ(r0.p, element.bytes().data());

  // Budget 1: the element's scalars decode, a nested message or an unknown field inside it does not.
  auto r1 = reader(element);
  EXPECT_TRUE(codec::merge_repeated(codec::WireType::LengthDelimited, devices, 1, r1, 1));
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[1].device_id, "d1");

  const Wire unknown = Wire{}.varint(3).raw(Wire{}.u(100, 1).bytes());
  auto r2 = reader(unknown);
  EXPECT_FALSE(codec::merge_repeated(codec::WireType::LengthDelimited, devices, 1, r2, 1));
  EXPECT_EQ(err.description, "recursion limit reached");
  EXPECT_EQ(devices.size(), 2u);

  std::vector<KeyPackageEntry> entries;
  const Wire nested = Wire{}.varint(2).raw(Wire{}.m(2, Wire{}).bytes());
  auto r3 = reader(nested);
  EXPECT_FALSE(codec::merge_repeated(codec::WireType::LengthDelimited, entries, 1, r3, 1));
  EXPECT_EQ(err.description, "recursion limit reached");
  EXPECT_EQ(err.context, (Ctx{{"KeyPackageEntry", "key_package"}}));
  EXPECT_TRUE(entries.empty());
}

}  // namespace
}  // namespace velnor::proto
