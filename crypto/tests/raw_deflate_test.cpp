#include "crypto/raw_deflate.h"

#include <gtest/gtest.h>

#include "base/gcc_false_alarm.h"
#include "crypto/random.h"
#include "test_hex.h"

namespace velnor::crypto {
namespace {

using testing::bytes_of;
using testing::hex;
using testing::unhex;

TEST(RawDeflate, WritesBareStreams) {
  // The same bytes zlib gives at level 6 with window bits -15: no header, no checksum.
  EXPECT_EQ(hex(*raw_deflate(bytes_of("hello hello hello"))), "cb48cdc9c957c8409000");
  EXPECT_EQ(hex(*raw_deflate({})), "0300");
}

TEST(RawDeflate, RoundTripsSmallLargeAndIncompressibleData) {
  std::vector<std::uint8_t> noise(300000);
  ASSERT_TRUE(random_bytes(noise));
  std::vector<std::uint8_t> text;
  for (int i = 0; i < 50000; ++i) text.push_back(static_cast<std::uint8_t>("velnor "[i % 7]));
  for (const auto& data : {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{42}, noise, text}) {
    const auto packed = raw_deflate(data);
    ASSERT_TRUE(packed);
    const auto unpacked = raw_inflate(*packed);
    ASSERT_TRUE(unpacked) << unpacked.error();
    EXPECT_EQ(*unpacked, data);
  }
  EXPECT_LT(raw_deflate(text)->size(), text.size() / 50);
}

TEST(RawDeflate, RefusesBadLevel) { EXPECT_FALSE(raw_deflate(bytes_of("x"), 10)); }

TEST(RawInflate, RefusesCorruptCutAndPaddedStreams) {
  auto good = *raw_deflate(bytes_of("hello hello hello hello hello"));
  auto cut = good;
  // GCC 12's false -Warray-bounds on a byte vector of known size (base/gcc_false_alarm.h).
  VELNOR_GCC_FALSE_ALARM("-Warray-bounds")
  cut.pop_back();
  VELNOR_GCC_FALSE_ALARM_END
  auto padded = good;
  padded.push_back(0);
  const std::vector<std::vector<std::uint8_t>> bad = {
      {},                   // no stream at all
      cut,                  // ends before its final block
      padded,               // bytes after the final block
      {0xff, 0xff, 0xff},   // reserved block type
      unhex("789c4bcc0200"),  // a zlib-framed stream is not raw
  };
  for (const auto& b : bad) {
    const auto r = raw_inflate(b);
    ASSERT_FALSE(r) << hex(b);
    EXPECT_EQ(r.error(), "corrupt deflate stream");
  }
}

TEST(RawInflate, GrowsOutputForHighlyCompressedStreams) {
  const std::vector<std::uint8_t> zeros(4 << 20, 0);
  const auto packed = *raw_deflate(zeros);
  EXPECT_EQ(*raw_inflate(packed), zeros);
}

}  // namespace
}  // namespace velnor::crypto
