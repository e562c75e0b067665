#include "mls/codec.h"

#include <gtest/gtest.h>

#include "mls/messages.h"

namespace mls {
namespace {

TEST(Codec, RefusesMalformedInput) {
  struct Case {
    const char* name;
    Bytes input;
    Error error;
  };
  const Case cases[] = {
      {"non-minimal 2-byte header", {0x40, 0x05, 1, 2, 3, 4, 5}, Error::kNonMinimalLength},
      {"non-minimal 4-byte header", {0x80, 0x00, 0x00, 0x05, 1, 2, 3, 4, 5}, Error::kNonMinimalLength},
      {"8-byte header", {0xc0, 0, 0, 0, 0, 0, 0, 1, 0}, Error::kLengthTooLarge},
      {"length past the input", {0x05, 1, 2}, Error::kLengthTooLarge},
      {"empty input", {}, Error::kTruncated},
      {"trailing byte", {0x01, 0xaa, 0x00}, Error::kTrailingBytes},
  };
  for (const auto& c : cases) {
    auto r = decode<Bytes>(c.input);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name;
  }
}

TEST(Codec, StructuresRefuseUnknownTagsAndBadOptionals) {
  // GroupSecrets: joiner_secret, optional<PathSecret> with presence byte 2.
  EXPECT_EQ(decode<GroupSecrets>(Bytes{0x01, 0x07, 0x02}).error(), Error::kInvalidOptional);
  // Sender type 9.
  EXPECT_EQ(decode<Sender>(Bytes{0x09}).error(), Error::kInvalidEnumValue);
  // Proposal type 0x0100 has no defined body here.
  EXPECT_EQ(decode<Proposal>(Bytes{0x01, 0x00, 0x00}).error(), Error::kInvalidEnumValue);
  // MLSMessage of version 2.
  EXPECT_EQ(decode<MlsMessage>(Bytes{0x00, 0x02, 0x00, 0x01}).error(), Error::kUnsupportedVersion);
  // An element that overruns its vector fails rather than reading the bytes behind it.
  EXPECT_EQ(decode<std::vector<std::uint32_t>>(Bytes{0x02, 0, 0, 0, 0}).error(), Error::kTruncated);
}

TEST(Codec, LongVectorsUseWiderHeaders) {
  for (std::size_t n : {std::size_t{63}, std::size_t{64}, std::size_t{16383}, std::size_t{16384}}) {
    const Bytes value(n, 0x5a);
    const Bytes encoded = encode(std::vector<Bytes>{value});
    auto back = decode<std::vector<Bytes>>(encoded);
    ASSERT_TRUE(back) << n;
    EXPECT_EQ(back->at(0), value);
  }
}

}  // namespace
}  // namespace mls
