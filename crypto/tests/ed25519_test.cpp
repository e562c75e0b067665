/*
 * Checks Ed25519 against an RFC 8032 vector, then signs with a generated pair and checks that
 * changed or wrongly sized input is refused.
 */
#include "crypto/ed25519.h"

#include <gtest/gtest.h>

#include "test_hex.h"

namespace velnor::crypto {
namespace {

using testing::bytes_of;
using testing::hex;
using testing::unhex;

TEST(Ed25519, Rfc8032FirstVector) {
  const auto seed = unhex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
  const auto pub = ed25519_public_key(seed);
  ASSERT_TRUE(pub);
  EXPECT_EQ(hex(*pub), "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
  // The vector signs an empty message. Ed25519 signatures are deterministic, so the bytes can be
  // compared exactly.
  const auto sig = ed25519_sign(seed, {});
  ASSERT_TRUE(sig);
  EXPECT_EQ(hex(*sig),
            "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0"
            "595bbe24655141438e7a100b");
  EXPECT_TRUE(ed25519_verify(*pub, {}, *sig));
}

TEST(Ed25519, GeneratedPairSignsAndForgeriesFail) {
  const auto pair = ed25519_generate();
  ASSERT_TRUE(pair);
  const auto sig = ed25519_sign(pair->seed, bytes_of("message"));
  ASSERT_TRUE(sig);
  EXPECT_TRUE(ed25519_verify(pair->public_key, bytes_of("message"), *sig));
  EXPECT_FALSE(ed25519_verify(pair->public_key, bytes_of("messagf"), *sig));
  auto bad = *sig;
  // One flipped bit in the signature must be enough to fail.
  bad[10] ^= 1;
  EXPECT_FALSE(ed25519_verify(pair->public_key, bytes_of("message"), bad));
  // Keys, signatures and seeds arrive as spans of any length, so one byte too few must give a
  // refusal: 31 of 32 for the key and seed, 63 of 64 for the signature.
  EXPECT_FALSE(ed25519_verify(std::span(pair->public_key).first(31), bytes_of("message"), *sig));
  EXPECT_FALSE(ed25519_verify(pair->public_key, bytes_of("message"), std::span(*sig).first(63)));
  EXPECT_FALSE(ed25519_sign(std::span(pair->seed).first(31), bytes_of("message")));
}

}  // namespace
}  // namespace velnor::crypto
