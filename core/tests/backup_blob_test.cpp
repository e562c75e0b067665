/*
 * Pins the backup key derivation, the layout of a sealed blob and its error texts through the
 * public calls. A key comes from the identity secret; a text is deflated and sealed under it with
 * the conversation as associated data, and opening reverses those steps. The fixture holds one key
 * and one conversation for the tests. Its seal_raw makes blobs that authenticate but carry bad
 * content, so the checks that come after the tag can be reached.
 */
#include "core/keys/backup_blob.h"

#include <gtest/gtest.h>

#include "crypto/aes_gcm.h"
#include "crypto/raw_deflate.h"
#include "crypto/tests/test_hex.h"

namespace velnor {
namespace {

using crypto::testing::bytes;

std::string hex(std::span<const std::uint8_t> b) {
  std::string out;
  for (auto c : b) out += "0123456789abcdef"[c >> 4], out += "0123456789abcdef"[c & 15];
  return out;
}

class BackupBlob : public ::testing::Test {
 protected:
  crypto::SecretBytes key_ = *derive_backup_key(bytes("identity secret"));
  // Views key_ without copying it, so the span is good only while the fixture lives; the fixed
  // extent requires key_ to hold 32 bytes.
  std::span<const std::uint8_t, 32> key() const { return std::span<const std::uint8_t, 32>(key_.data(), 32); }
  const std::vector<std::uint8_t> conv_ = bytes("dm:alice");

  std::string open_error(std::span<const std::uint8_t> blob, std::span<const std::uint8_t> aad) {
    auto r = open_backup_blob(key(), aad, blob);
    return r ? "<opened>" : core_error_text(std::move(r).error());
  }
  std::vector<std::uint8_t> seal_raw(std::span<const std::uint8_t> packed) {
    // A blob around arbitrary "compressed" bytes, sealed the way seal_backup_blob seals.
    auto blob = *seal_backup_blob(key(), conv_, "");
    // Keeps the first 13 bytes of a real blob, the version byte and the nonce in bytes 1 to 12,
    // then makes room for the packed bytes and a 16-byte tag.
    std::vector<std::uint8_t> out(blob.begin(), blob.begin() + 13);
    out.resize(13 + packed.size() + 16);
    EXPECT_TRUE(crypto::aes256_gcm_seal(key(), crypto::GcmNonce(out.data() + 1, 12), conv_, packed,
                                        std::span(out).subspan(13)));
    return out;
  }
};

TEST_F(BackupBlob, KeyIsPinnedByInfoLabel) {
  // HKDF-SHA256, no salt, info "velnor-message-backup-v1": changing the label breaks every stored blob.
  const auto secret = bytes(R"({"private":[1,2,3],"public":[4,5,6],"signature_scheme":"ED25519"})");
  EXPECT_EQ(hex(*derive_backup_key(secret)), "6065815304cce5a7d34f6dd26cd584f53da530e13394e2aab0e4e84f2c02d435");
  EXPECT_EQ(hex(*derive_backup_key(std::vector<std::uint8_t>{0})),
            "da704fd7a1fd89589cf162dabf2ab59f80cc6ddc0909a8ad8cd0090eaa9411db");
  auto other = secret;
  other.back() ^= 1;
  EXPECT_NE(*derive_backup_key(other), *derive_backup_key(secret));
  EXPECT_EQ(core_error_text(derive_backup_key({}).error()), "no account identity to derive from");
}

TEST_F(BackupBlob, SealsFreshAndOpens) {
  const std::string text = R"({"conv":"dm:alice","messages":[]})";
  const auto a = *seal_backup_blob(key(), conv_, text);
  const auto b = *seal_backup_blob(key(), conv_, text);
  EXPECT_EQ(a[0], 1);
  EXPECT_NE(a, b);
  EXPECT_EQ(*open_backup_blob(key(), conv_, a), text);
  EXPECT_EQ(*open_backup_blob(key(), conv_, b), text);

  const auto empty = *seal_backup_blob(key(), conv_, "");
  // 29 is 1 version byte + 12 nonce bytes + 16 tag bytes; an empty text still adds its own short
  // deflate stream.
  EXPECT_EQ(empty.size(), 29u + crypto::raw_deflate({})->size());
  EXPECT_EQ(*open_backup_blob(key(), conv_, empty), "");
}

TEST_F(BackupBlob, OpeningFailuresInOrder) {
  const auto blob = *seal_backup_blob(key(), conv_, "history");
  const std::string tampered = "crypto error: backup open failed (wrong key or tampered)";
  EXPECT_EQ(open_error(std::vector<std::uint8_t>(28, 1), conv_), "backup blob too short");
  auto min = std::vector<std::uint8_t>(29, 0);
  min[0] = 1;
  EXPECT_EQ(open_error(min, conv_), tampered);  // passes the length check, judged by its tag
  auto v0 = blob;
  v0[0] = 0;
  EXPECT_EQ(open_error(v0, conv_), "backup blob version 0 not supported");
  v0[0] = 200;
  EXPECT_EQ(open_error(v0, conv_), "backup blob version 200 not supported");
  EXPECT_EQ(open_error(blob, bytes("dm:bob")), tampered);
  // Starts at bit 8 because a changed version byte gives another error. A step of 7 is less than a
  // byte, so each later byte is hit: bits 8 and 15 fall in byte 1, bit 22 in byte 2.
  for (std::size_t bit = 8; bit < blob.size() * 8; bit += 7) {
    auto bad = blob;
    bad[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
    ASSERT_EQ(open_error(bad, conv_), tampered) << "bit " << bit;
  }
  auto other_key = *derive_backup_key(bytes("another identity"));
  EXPECT_FALSE(open_backup_blob(std::span<const std::uint8_t, 32>(other_key.data(), 32), conv_, blob));
}

TEST_F(BackupBlob, AuthenticBlobWithBadContentIsRefused) {
  EXPECT_EQ(open_error(seal_raw(bytes("not deflate at all")), conv_),
            "crypto error: backup decompress: corrupt deflate stream");
  // 0xe9 opens a multi-byte UTF-8 sequence that is not continued, so this inflates correctly and
  // fails only the text check.
  const std::vector<std::uint8_t> latin1 = {'c', 0xe9};
  EXPECT_EQ(open_error(seal_raw(*crypto::raw_deflate(latin1)), conv_),
            "crypto error: backup decompress: stream did not contain valid UTF-8");
}

}  // namespace
}  // namespace velnor
