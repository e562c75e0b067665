/*
 * Checks AES-256-GCM sealing and opening against published vectors, then checks that altered input
 * is refused. Two helpers size the output buffer, call the cipher and return its verdict together
 * with the buffer, so a test can also examine what a failed call left behind.
 */
#include "crypto/aes_gcm.h"

#include <gtest/gtest.h>

#include "test_hex.h"

namespace velnor::crypto {
namespace {

using testing::hex;
using testing::unhex;

// Result of either helper; bytes is filled in even when ok is false.
struct Sealed {
  bool ok;
  std::vector<std::uint8_t> bytes;
};

// The key and nonce views have fixed lengths, so callers must pass at least 32 and 12 bytes.
Sealed seal(const std::vector<std::uint8_t>& key, const std::vector<std::uint8_t>& nonce,
            const std::vector<std::uint8_t>& aad, const std::vector<std::uint8_t>& pt) {
  std::vector<std::uint8_t> out(pt.size() + kGcmTagSize);
  const bool ok = aes256_gcm_seal(Aes256Key(key.data(), 32), GcmNonce(nonce.data(), 12), aad, pt, out);
  return {ok, out};
}

Sealed open(const std::vector<std::uint8_t>& key, const std::vector<std::uint8_t>& nonce,
            const std::vector<std::uint8_t>& aad, const std::vector<std::uint8_t>& sealed) {
  // The 0x55 fill makes a buffer that was zeroed on failure differ from one that was never
  // touched. Input shorter than a tag gets an empty buffer, since the subtraction would wrap
  // around.
  std::vector<std::uint8_t> out(sealed.size() < kGcmTagSize ? 0 : sealed.size() - kGcmTagSize, 0x55);
  const bool ok = aes256_gcm_open(Aes256Key(key.data(), 32), GcmNonce(nonce.data(), 12), aad, sealed, out);
  return {ok, out};
}

// The AES-256 cases of the GCM specification (McGrew and Viega), as NIST's validation suite uses them.
TEST(Aes256Gcm, SpecificationVectors) {
  const auto zero_key = std::vector<std::uint8_t>(32, 0);
  const auto zero_nonce = std::vector<std::uint8_t>(12, 0);
  // With no plaintext the output is the 16-byte tag alone; the next case has 16 bytes of
  // ciphertext before it.
  EXPECT_EQ(hex(seal(zero_key, zero_nonce, {}, {}).bytes), "530f8afbc74536b9a963b4f1c4cb738b");
  EXPECT_EQ(hex(seal(zero_key, zero_nonce, {}, std::vector<std::uint8_t>(16, 0)).bytes),
            "cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919");

  const auto key = unhex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
  const auto nonce = unhex("cafebabefacedbaddecaf888");
  const auto aad = unhex("feedfacedeadbeeffeedfacedeadbeefabaddad2");
  // These 60 bytes end in a partial block of 12, and the sealed form is 60 + 16 = 76 bytes.
  const auto pt = unhex(
      "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5"
      "aa0de657ba637b39");
  const std::string expected =
      "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e63"
      "93ba7a0abcc9f66276fc6ece0f4e1768cddf8853bb2d551b";
  const auto sealed = seal(key, nonce, aad, pt);
  ASSERT_TRUE(sealed.ok);
  EXPECT_EQ(hex(sealed.bytes), expected);
  const auto opened = open(key, nonce, aad, sealed.bytes);
  ASSERT_TRUE(opened.ok);
  EXPECT_EQ(opened.bytes, pt);
}

TEST(Aes256Gcm, TamperingFailsAndLeavesNothing) {
  const std::vector<std::uint8_t> key(32, 1), nonce(12, 2), aad{9, 9}, pt(40, 3);
  const auto sealed = seal(key, nonce, aad, pt).bytes;
  // 40 bytes of plaintext seal to 56, so the loop alters ciphertext at 0 to 39 and the tag at 40
  // to 55.
  for (std::size_t i = 0; i < sealed.size(); ++i) {
    auto bad = sealed;
    bad[i] ^= 0x80;
    const auto r = open(key, nonce, aad, bad);
    EXPECT_FALSE(r.ok) << "byte " << i;
    EXPECT_EQ(r.bytes, std::vector<std::uint8_t>(pt.size(), 0)) << "unverified bytes left at " << i;
  }
  EXPECT_FALSE(open(key, nonce, {9}, sealed).ok);
  EXPECT_FALSE(open(key, std::vector<std::uint8_t>(12, 3), aad, sealed).ok);
  EXPECT_FALSE(open(std::vector<std::uint8_t>(32, 2), nonce, aad, sealed).ok);
  EXPECT_FALSE(open(key, nonce, aad, std::vector<std::uint8_t>(15, 0)).ok);
}

TEST(Aes256Gcm, WrongOutputSizeIsRefused) {
  const std::vector<std::uint8_t> key(32, 1), nonce(12, 2), pt(8, 3);
  // 8 + 16 - 1 = 23 bytes, one short of what sealing needs.
  std::vector<std::uint8_t> out(pt.size() + kGcmTagSize - 1);
  EXPECT_FALSE(aes256_gcm_seal(Aes256Key(key.data(), 32), GcmNonce(nonce.data(), 12), {}, pt, out));
}

}  // namespace
}  // namespace velnor::crypto
