/*
 * Checks that sealing a blob and opening it are inverses, and that each refusal carries its fixed
 * text. Sealing yields a base64 key, a base64 nonce and the sealed bytes; the tests hand these
 * back to opening, whole or with one part altered. Wrapping does the same under a key the caller
 * supplies, so its output also opens with the blob functions.
 */
#include "core/keys/blob_sealing.h"

#include <gtest/gtest.h>

#include "crypto/base64.h"
#include "crypto/tests/test_hex.h"

namespace velnor {
namespace {

using crypto::testing::bytes;
// The text is well-formed base64 for exactly n bytes, so a case using it can fail on the decoded
// length but not on the decoding.
std::string b64_of_size(std::size_t n) { return crypto::base64_encode(std::vector<std::uint8_t>(n, 7)); }

std::string open_error(std::string_view key, std::string_view nonce, std::span<const std::uint8_t> sealed) {
  auto r = open_blob(key, nonce, sealed);
  return r ? "<opened>" : core_error_text(std::move(r).error());
}

TEST(SealBlob, RoundTripWithFreshKeyAndNonce) {
  const auto data = bytes("attachment bytes");
  auto a = seal_blob(data);
  auto b = seal_blob(data);
  ASSERT_TRUE(a && b);
  // 32 bytes encode to 44 characters ending in one '='; the 12-byte nonce encodes to 16 with no
  // padding.
  EXPECT_EQ(a->key.size(), 44u);
  EXPECT_EQ(a->key.back(), '=');
  EXPECT_EQ(a->nonce.size(), 16u);
  EXPECT_EQ(a->sealed.size(), data.size() + 16);
  EXPECT_NE(a->key, b->key);
  EXPECT_NE(a->nonce, b->nonce);
  EXPECT_NE(a->sealed, b->sealed);
  EXPECT_EQ(*open_blob(a->key, a->nonce, a->sealed), data);
  EXPECT_EQ(*open_blob(b->key, b->nonce, b->sealed), data);
  // Each blob opens only with its own key and nonce.
  EXPECT_FALSE(open_blob(b->key, a->nonce, a->sealed));
  EXPECT_FALSE(open_blob(a->key, b->nonce, a->sealed));
}

TEST(SealBlob, EmptyPlaintextIsTheTagAlone) {
  auto s = seal_blob({});
  ASSERT_TRUE(s);
  EXPECT_EQ(s->sealed.size(), 16u);
  const auto opened = open_blob(s->key, s->nonce, s->sealed);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(opened->empty());
}

TEST(OpenBlob, ChecksInOrderWithFixedTexts) {
  auto s = seal_blob(bytes("x"));
  ASSERT_TRUE(s);
  const std::string key = s->key, nonce = s->nonce;
  const auto& sealed = s->sealed;
  const std::string failed = "crypto error: blob decryption failed (wrong key or tampered ciphertext)";
  struct Case {
    std::string key, nonce;
    std::vector<std::uint8_t> sealed;
    std::string text;
  };
  auto flipped = sealed;
  // One flipped bit keeps the length, so only the authentication tag can reveal the change.
  flipped[0] ^= 1;
  // The rows pin the order: decode the key, decode the nonce, check the key length, check the
  // nonce length, decrypt. Rows with two faults show which one is reported.
  const Case cases[] = {
      {key + "\n", nonce, sealed, "crypto error: bad blob key"},
      {key.substr(0, 43), nonce, sealed, "crypto error: bad blob key"},
      {"not base64!", b64_of_size(8), sealed, "crypto error: bad blob key"},  // before the nonce length
      {key, "@@@@", sealed, "crypto error: bad blob nonce"},
      {b64_of_size(31), "@@@@", sealed, "crypto error: bad blob nonce"},  // before the key length
      {b64_of_size(31), nonce, sealed, "crypto error: blob key must be 32 bytes"},
      {b64_of_size(33), b64_of_size(16), sealed, "crypto error: blob key must be 32 bytes"},
      {key, b64_of_size(16), sealed, "crypto error: blob nonce must be 12 bytes"},
      {key, nonce, std::vector<std::uint8_t>(15, 0), failed},
      {key, nonce, {}, failed},
      {key, nonce, flipped, failed},
      {key, b64_of_size(12), sealed, failed},
  };
  for (const auto& c : cases) EXPECT_EQ(open_error(c.key, c.nonce, c.sealed), c.text) << c.key << " " << c.nonce;
}

TEST(WrapSecret, OpensWithOpenBlobAndChecksItsKey) {
  const std::string wrap_key = b64_of_size(32);
  auto w = wrap_secret(wrap_key, bytes("database key"));
  ASSERT_TRUE(w);
  // The secret is 12 bytes long and the tag adds 16.
  EXPECT_EQ(w->sealed.size(), 12u + 16);
  EXPECT_EQ(*open_blob(wrap_key, w->nonce, w->sealed), bytes("database key"));
  const auto secret = open_blob_secret(wrap_key, w->nonce, w->sealed);
  ASSERT_TRUE(secret);
  EXPECT_EQ(std::string(secret->begin(), secret->end()), "database key");
  // The wrap key is reused across calls, so the nonce has to differ each time.
  EXPECT_NE(wrap_secret(wrap_key, bytes("database key"))->nonce, w->nonce);

  const auto err = [](std::string_view key) { return core_error_text(wrap_secret(key, {}).error()); };
  EXPECT_EQ(err("abc"), "crypto error: bad wrap key");
  EXPECT_EQ(err(b64_of_size(16)), "crypto error: wrap key must be 32 bytes");
}

}  // namespace
}  // namespace velnor
