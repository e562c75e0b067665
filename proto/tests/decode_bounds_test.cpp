// What decoding a frame may allocate: lists are bounded by the frame's length, so frames of empty entries
// are refused before they take hundreds of times their size.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "base/tests/support/allocation_meter.h"
#include "proto/codec.h"
#include "proto/stream_frame.h"
#include "proto/tests/wire_builder.h"

namespace velnor::proto {
namespace {

using testing::Wire;

// A payload message `tag` holding `count` copies of `entry`.
Wire payload_of(std::uint32_t tag, std::size_t count, const Wire& entry) {
  Wire body;
  for (std::size_t i = 0; i < count; ++i) body.raw(entry.bytes());
  return Wire{}.m(tag, body);
}

std::size_t allowance_of(std::size_t frame) {
  return codec::kListAllowanceFloor + codec::kListAllowanceFactor * frame;
}

TEST(DecodeBounds, AmplifyingListsAreRefusedWithinTheAllowance) {
  const Wire empty;
  struct Case {
    const char* name;
    Wire frame;
  };
  // About 2 MiB each; decoded whole they would take between 100 and 700 MiB.
  const std::size_t n = 1'000'000;
  const Case cases[] = {
      {"empty posts", payload_of(79, n, Wire{}.m(2, empty))},
      {"empty conversations", payload_of(18, n, Wire{}.m(2, empty))},
      {"empty map entries", payload_of(18, n, Wire{}.m(4, empty))},
  };
  for (const auto& c : cases) {
    Result<StreamFrame, ProtoDecodeError> got = StreamFrame{};
    const std::size_t peak = velnor::testing::peak_allocation_of([&] { got = decode_stream_frame(c.frame); });
    ASSERT_FALSE(got.has_value()) << c.name;
    EXPECT_EQ(got.error().description, "memory allowance exceeded") << c.name;
    EXPECT_LE(peak, allowance_of(c.frame.bytes().size()) + (1 << 20)) << c.name;
  }
}

TEST(DecodeBounds, HonestListsDecode) {
  // Posts with their conversation, id, sender, text and time: about 120 bytes each on the wire.
  Wire body;
  const std::size_t n = 60'000;
  for (std::size_t i = 0; i < n; ++i) {
    body.m(2, Wire{}
                  .s(1, "ch:general")
                  .s(2, "post-" + std::to_string(i) + "-0123456789")
                  .s(3, "user-0123456789abcdef")
                  .s(4, "device-0123456789abcdef")
                  .s(5, "see you at the meeting")
                  .u(11, 1'700'000'000'000));
  }
  const Wire frame = Wire{}.m(79, body);
  auto got = decode_stream_frame(frame);
  ASSERT_TRUE(got.has_value()) << got.error().to_string();
  const auto& posts = got->payload->get_if<OpenContext>()->posts;
  ASSERT_EQ(posts.size(), n);
  EXPECT_EQ(posts.capacity(), n);  // sized once for every post, never grown and moved
  EXPECT_EQ(posts.back().id, "post-59999-0123456789");
}

}  // namespace
}  // namespace velnor::proto
