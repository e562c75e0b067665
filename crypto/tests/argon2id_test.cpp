/*
 * Checks Argon2id key derivation against a reference vector and checks the error text for each
 * kind of bad parameter.
 */
#include "crypto/argon2id.h"

#include <gtest/gtest.h>

#include "test_hex.h"

namespace velnor::crypto {
namespace {

using testing::bytes_of;
using testing::hex;

// The reference implementation's Argon2id vector for version 0x13, t = 2, m = 256 KiB, p = 1.
TEST(Argon2id, ReferenceVector) {
  // The parameters are memory in KiB, time cost and lanes, in that order.
  const auto key = argon2id_derive(bytes_of("password"), bytes_of("somesalt"), {256, 2, 1}, 32);
  ASSERT_TRUE(key) << key.error();
  EXPECT_EQ(hex(*key), "9dfeb910e80bad0311fee20f9c0e2b12c17987b4cac90c2ef54d5b3021c68bfe");
}

TEST(Argon2id, RefusalsHaveOwnTexts) {
  struct Case {
    std::string salt;
    Argon2idParams params;
    std::size_t out_len;
    std::string text;
  };
  // Each row spoils one input of the working call above: a seven-byte salt, for instance, where
  // eight bytes pass, or 4 KiB of memory where Argon2 needs 8 KiB per lane.
  const Case cases[] = {
      {"1234567", {256, 2, 1}, 32, "salt is too short"},
      {"", {256, 2, 1}, 32, "salt is too short"},
      {"somesalt", {256, 0, 1}, 32, "time cost is too small"},
      {"somesalt", {4, 2, 1}, 32, "memory cost is too small"},
      {"somesalt", {256, 2, 0}, 32, "too few lanes"},
      {"somesalt", {256, 2, 1}, 3, "output is too short"},
  };
  for (const auto& c : cases) {
    const auto r = argon2id_derive(bytes_of("password"), bytes_of(c.salt), c.params, c.out_len);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error(), c.text);
  }
}

}  // namespace
}  // namespace velnor::crypto
