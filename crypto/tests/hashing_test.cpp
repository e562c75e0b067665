/*
 * Checks SHA-256, HMAC-SHA-256 and HKDF against the vectors of their standards, then checks
 * properties those vectors do not reach. These are incremental use of the MAC, comparison of
 * unequal lengths, and the limits on HKDF's output and info lengths.
 */
#include <gtest/gtest.h>

#include "crypto/hkdf.h"
#include "crypto/hmac.h"
#include "crypto/sha256.h"
#include "test_hex.h"

namespace velnor::crypto {
namespace {

using testing::bytes_of;
using testing::hex;
using testing::unhex;

TEST(Sha256, Fips180Vectors) {
  EXPECT_EQ(hex(sha256({})), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hex(sha256(bytes_of("abc"))), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(HmacSha256, Rfc4231Vectors) {
  EXPECT_EQ(hex(hmac_sha256(std::vector<std::uint8_t>(20, 0x0b), bytes_of("Hi There"))),
            "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
  EXPECT_EQ(hex(hmac_sha256(bytes_of("Jefe"), bytes_of("what do ya want for nothing?"))),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  // A key longer than the block size is hashed first.
  const std::vector<std::uint8_t> long_key(131, 0xaa);
  EXPECT_EQ(hex(hmac_sha256(long_key, bytes_of("Test Using Larger Than Block-Size Key - Hash Key First"))),
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

TEST(HmacSha256, IncrementalEqualsOneShot) {
  // Feeds the same message in two parts with an empty update between them, which must not change
  // the result.
  HmacSha256 mac(bytes_of("Jefe"));
  mac.update(bytes_of("what do ya "));
  mac.update({});
  mac.update(bytes_of("want for nothing?"));
  EXPECT_EQ(mac.finish(), hmac_sha256(bytes_of("Jefe"), bytes_of("what do ya want for nothing?")));
}

TEST(ConstantTimeEqual, ComparesLengthAndBytes) {
  EXPECT_TRUE(constant_time_equal(bytes_of("abc"), bytes_of("abc")));
  EXPECT_TRUE(constant_time_equal({}, {}));
  EXPECT_FALSE(constant_time_equal(bytes_of("abc"), bytes_of("abd")));
  // A prefix must not count as equal.
  EXPECT_FALSE(constant_time_equal(bytes_of("abc"), bytes_of("ab")));
}

TEST(HkdfSha256, Rfc5869Vectors) {
  struct Case {
    std::string ikm, salt, info;
    std::size_t length;
    std::string prk, okm;
  };
  // 42 bytes of output take two HMAC blocks: all 32 bytes of the first and 10 of the second.
  const Case cases[] = {
      {"0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b", "000102030405060708090a0b0c", "f0f1f2f3f4f5f6f7f8f9", 42,
       "077709362c2e32df0ddc3f0dc47bba6390b6c73bb50f9c3122ec844ad7c2b3e5",
       "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
      // No salt and no info: the default salt of 32 zero bytes.
      {"0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b", "", "", 42, "19ef24a32c717b167f33a91d6f648bdf96596776afdb6377ac434c1c293ccb04",
       "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
  };
  for (const auto& c : cases) {
    // The salt comes first and the input key second. Extract and expand are checked separately, so
    // a failure shows which step is wrong.
    const auto prk = hkdf_sha256_extract(unhex(c.salt), unhex(c.ikm));
    EXPECT_EQ(hex(prk), c.prk);
    const auto okm = hkdf_sha256_expand(prk, unhex(c.info), c.length);
    ASSERT_TRUE(okm);
    EXPECT_EQ(hex(*okm), c.okm);
  }
  // HMAC pads a short key with zeros to its 64-byte block, so an empty salt and 32 zero bytes give
  // the same key.
  EXPECT_EQ(hkdf_sha256_extract(std::vector<std::uint8_t>(32, 0), unhex(cases[1].ikm)),
            hkdf_sha256_extract({}, unhex(cases[1].ikm)));
}

TEST(HkdfSha256, OutputLengthLimitAndLongInfo) {
  const std::vector<std::uint8_t> prk(32, 7);
  // RFC 5869 allows at most 255 blocks of 32 bytes, 8160 in all. The limit itself must work and
  // one byte more must be refused.
  EXPECT_EQ(hkdf_sha256_expand(prk, {}, kHkdfSha256MaxOutput)->size(), kHkdfSha256MaxOutput);
  EXPECT_FALSE(hkdf_sha256_expand(prk, {}, kHkdfSha256MaxOutput + 1));
  // Zero length is a success with an empty result, not a refusal.
  EXPECT_TRUE(hkdf_sha256_expand(prk, {}, 0)->empty());
  // An info text over 32 KiB is used in full, not cut or refused.
  std::vector<std::uint8_t> info(40000, 1);
  const auto a = hkdf_sha256_expand(prk, info, 32);
  // The change is at offset 39999, past the first 32768 bytes, so a cut info text would give equal
  // outputs.
  info.back() = 2;
  const auto b = hkdf_sha256_expand(prk, info, 32);
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
}

}  // namespace
}  // namespace velnor::crypto
