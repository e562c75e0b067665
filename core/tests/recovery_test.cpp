/*
 * Pins the recovery path from a made phrase to a derived key and from a phrase to a sealed sidecar
 * and back, plus the reading of identity backups. Made phrases are checked by turning their words
 * back into bits and recomputing the checksum. The sidecar tests share two texts sealed once for
 * the suite and build damaged copies of them through small text-editing helpers. Failures are
 * compared as text, so both the wording and the order of the checks are fixed here.
 */
#include "core/keys/recovery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "crypto/base64.h"
#include "crypto/bip39.h"
#include "crypto/sha256.h"
#include "crypto/tests/test_hex.h"
#include "json/value.h"
#include "json/writer.h"

namespace velnor {
namespace {

using crypto::testing::bytes;

// Splitting on any run of white space hides doubled or outer spaces, which is why the phrase test
// also joins the words again and compares.
std::vector<std::string> split_words(const std::string& phrase) {
  std::vector<std::string> out;
  std::istringstream in(phrase);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// BIP-39 decoding, for checking made phrases: the 8 checksum bits are the first byte of SHA-256(entropy).
bool checksum_verifies(const std::vector<std::string>& words) {
  const auto list = crypto::bip39_english_words();
  std::vector<bool> bits;
  for (const auto& w : words) {
    const auto it = std::find(list.begin(), list.end(), w);
    if (it == list.end()) return false;
    const auto index = static_cast<unsigned>(it - list.begin());
    // Each word stands for 11 bits, highest first: index 3 adds nine zeros and then two ones.
    for (int b = 10; b >= 0; --b) bits.push_back((index >> b) & 1);
  }
  // 24 words give 24 * 11 = 264 bits, 256 of entropy and 8 of checksum; another word count is
  // refused before the fixed-size reads below.
  if (bits.size() != 264) return false;
  std::vector<std::uint8_t> entropy(32);
  // Bit 0 goes to the top of byte 0; bit 9, for example, lands in byte 1, shifted left by 7 - 1 =
  // 6.
  for (std::size_t i = 0; i < 256; ++i) entropy[i / 8] |= static_cast<std::uint8_t>(bits[i] << (7 - i % 8));
  const auto digest = crypto::sha256(entropy);
  for (std::size_t i = 0; i < 8; ++i)
    if (bits[256 + i] != ((digest[0] >> (7 - i)) & 1)) return false;
  return true;
}

// Turns success into a marker text, so one string comparison covers both outcomes and an
// unexpected success shows up in the failure message.
std::string error_of(CoreResult<crypto::SecretBytes> r) {
  return r ? "<opened>" : core_error_text(std::move(r).error());
}

// A sidecar text with `key` set to the raw JSON `value` (or removed when `value` is empty).
std::string with_member(const std::string& sidecar, std::string_view key, std::string_view value) {
  // The sidecar and a non-empty value must be valid JSON, since the parse results are
  // dereferenced; a string value needs its own quotes.
  auto doc = *json::parse(sidecar);
  json::Value out = json::Value::object();
  for (const auto& m : doc.as_object())
    if (m.key != key) out.set(m.key, m.value);
  if (!value.empty()) out.set(key, *json::parse(value));
  return json::to_json(out);
}

std::string raw_break_in_salt(std::string text) {
  // The searched text is 8 characters long, so + 12 puts the break 4 characters into the salt. It
  // goes into the raw text because a JSON writer would escape it.
  text.insert(text.find("\"salt\":\"") + 12, "\n");
  return text;
}

TEST(RecoveryPhrase, TwentyFourListWordsWithValidChecksum) {
  for (int i = 0; i < 3; ++i) {
    const auto phrase = generate_recovery_phrase();
    ASSERT_TRUE(phrase);
    const std::string text(phrase->begin(), phrase->end());
    const auto words = split_words(text);
    ASSERT_EQ(words.size(), 24u);
    std::string rejoined;
    for (const auto& w : words) rejoined += (rejoined.empty() ? "" : " ") + w;
    EXPECT_EQ(rejoined, text) << "single spaces, nothing around";
    EXPECT_TRUE(checksum_verifies(words));
  }
  EXPECT_NE(*generate_recovery_phrase(), *generate_recovery_phrase());
}

// The salt is the bytes 0 to 15. A change of cost, algorithm or output length gives another key,
// and sidecars already sealed would no longer open.
TEST(RecoveryKey, PinnedArgon2idCostsAndSaltLimit) {
  std::vector<std::uint8_t> salt(16);
  for (std::size_t i = 0; i < salt.size(); ++i) salt[i] = static_cast<std::uint8_t>(i);
  const std::string phrase =
      "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
      "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon art";
  const auto key = derive_recovery_key(phrase, salt);
  ASSERT_TRUE(key);
  std::string hex;
  for (auto b : *key) hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 15];
  EXPECT_EQ(hex, "1636048233e77e4e910cf2138c0f41918839449cd50aa04256896b589caabe96");
  // Seven bytes, one under the 8 that Argon2 requires.
  EXPECT_EQ(error_of(derive_recovery_key(phrase, bytes("1234567"))), "crypto error: argon2 derive: salt is too short");
}

// Each seal runs Argon2id with 64 MiB, so the two texts are made once and shared. Tests must edit
// copies, as a change to either would reach the tests that run after.
class Sidecar : public ::testing::Test {
 protected:
  // Ten words, so sealing and opening do not insist on the 24 that generate_recovery_phrase makes.
  static constexpr std::string_view kPhrase = "legal winner thank year wave sausage worth useful legal winner";
  static inline std::string padded_;  // sealed under kPhrase with white space around it
  static inline std::string plain_;   // sealed under kPhrase
  static void SetUpTestSuite() {
    padded_ = *seal_recovery_sidecar(" \t" + std::string(kPhrase) + "\n", bytes("db key"));
    plain_ = *seal_recovery_sidecar(kPhrase, bytes("db key"));
  }
  static std::string open_error(std::string_view text) { return error_of(open_recovery_sidecar(kPhrase, text)); }
};

TEST_F(Sidecar, WrittenFormAndFreshSalts) {
  const auto doc = *json::parse(plain_);
  std::vector<std::string> keys;
  for (const auto& m : doc.as_object()) keys.push_back(m.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"ct", "kdf", "m", "nonce", "p", "salt", "t", "v"}));
  EXPECT_EQ(plain_.find(' '), std::string::npos);
  EXPECT_NE(plain_.find(R"("kdf":"argon2id","m":65536,)"), std::string::npos);
  EXPECT_NE(plain_.find(R"("p":1,)"), std::string::npos);
  EXPECT_NE(plain_.find(R"("t":3,"v":1})"), std::string::npos);
  EXPECT_EQ(doc.find("salt")->as_string().size(), 24u);
  // The 6 bytes of "db key" plus a 16-byte authentication tag.
  EXPECT_EQ(crypto::base64_decode(doc.find("ct")->as_string())->size(), 6u + 16);
  const auto other = *json::parse(padded_);
  for (const char* k : {"salt", "nonce", "ct"}) EXPECT_NE(doc.find(k)->as_string(), other.find(k)->as_string()) << k;
}

TEST_F(Sidecar, OpensUnderTheSameWordsOnly) {
  // padded_ was sealed with outer white space and opens without it, so the phrase is trimmed on
  // sealing; the checks below show that opening trims too, but that letter case and inner spacing
  // still count.
  const auto opened = open_recovery_sidecar(kPhrase, padded_);
  ASSERT_TRUE(opened);
  EXPECT_EQ(std::string(opened->begin(), opened->end()), "db key");
  // The stored costs and kdf name are not read: the fixed ones always apply.
  auto altered = with_member(with_member(with_member(with_member(plain_, "kdf", "\"scrypt\""), "m", ""), "t", "1"),
                             "p", "");
  EXPECT_EQ(error_of(open_recovery_sidecar("\n" + std::string(kPhrase) + "  ", altered)), "<opened>");

  const std::string wrong = "crypto error: blob decryption failed (wrong key or tampered ciphertext)";
  EXPECT_EQ(error_of(open_recovery_sidecar("LEGAL WINNER THANK YEAR WAVE SAUSAGE WORTH USEFUL LEGAL WINNER", plain_)),
            wrong);
  EXPECT_EQ(error_of(open_recovery_sidecar("legal winner  thank year wave sausage worth useful legal winner", plain_)),
            wrong);
}

TEST_F(Sidecar, ChecksRunInOrderBeforeAnyDerivation) {
  const auto without = [&](std::string text, std::initializer_list<std::string_view> keys) {
    for (auto k : keys) text = with_member(text, k, "");
    return text;
  };
  struct Case {
    std::string text;
    std::string error;
  };
  const std::string version = "crypto error: unsupported recovery sidecar version";
  // Cases with two faults show which check comes first: version 2 without a salt reports the
  // version, and a bad salt without a ct reports the salt. The last case gets past the decoding of
  // salt and ct and is stopped by the length limit of Argon2, as "AAAA" decodes to only 3 bytes.
  const Case cases[] = {
      {"{", ""},  // the reader's own message follows the prefix
      {plain_ + " x", ""},
      {"[1]", version},
      {"\"v\"", version},
      {with_member(plain_, "v", "1.0"), version},
      {with_member(plain_, "v", "\"1\""), version},
      {with_member(plain_, "v", "2"), version},
      {without(plain_, {"v"}), version},
      {without(with_member(plain_, "v", "2"), {"salt"}), version},
      {with_member(plain_, "salt", "12"), "crypto error: recovery sidecar missing `salt`"},
      {without(plain_, {"salt"}), "crypto error: recovery sidecar missing `salt`"},
      {raw_break_in_salt(plain_), ""},  // a raw line break is no JSON string
      {with_member(plain_, "salt", "\"AAAA\\nAAAA\""), "crypto error: bad recovery salt"},
      {with_member(plain_, "salt", "\"AAAAAAAAAAAAAAAAAAAAAA\""), "crypto error: bad recovery salt"},
      {without(with_member(plain_, "salt", "\"A===\""), {"ct"}), "crypto error: bad recovery salt"},
      {without(plain_, {"nonce"}), "crypto error: recovery sidecar missing `nonce`"},
      {without(plain_, {"ct"}), "crypto error: recovery sidecar missing `ct`"},
      {with_member(plain_, "ct", "\"@@@@\""), "crypto error: bad recovery ciphertext"},
      {with_member(plain_, "salt", "\"AAAA\""), "crypto error: argon2 derive: salt is too short"},
  };
  for (const auto& c : cases) {
    const auto got = open_error(c.text);
    if (c.error.empty())
      EXPECT_EQ(got.rfind("crypto error: malformed recovery sidecar: ", 0), 0u) << c.text << " -> " << got;
    else
      EXPECT_EQ(got, c.error) << c.text;
  }
}

TEST_F(Sidecar, DamagedNonceIsJudgedByTheBlobRoutine) {
  // The nonce is decoded only after the derivation, so each case costs one Argon2id run.
  EXPECT_EQ(open_error(with_member(plain_, "nonce", "\"@@@@\"")), "crypto error: bad blob nonce");
  // This one is valid base64, so decoding passes and the length check answers.
  EXPECT_EQ(open_error(with_member(plain_, "nonce", "\"AAAAAAAAAAAAAAAAAAAAAA==\"")),
            "crypto error: blob nonce must be 12 bytes");
}

TEST(IdentityBackup, ReadsBothFormsAndPrefixesFaults) {
  // The unknown member x is skipped and the members may come in any order; the array form has no
  // names and is read as private, public, scheme.
  const auto kp = parse_identity_backup(R"({"x":[1],"public":[4,5],"signature_scheme":"ED25519","private":[1,2]})");
  ASSERT_TRUE(kp) << core_error_text(kp.error());
  EXPECT_EQ(kp->private_key, (std::vector<std::uint8_t>{1, 2}));
  EXPECT_EQ(kp->public_key, (std::vector<std::uint8_t>{4, 5}));
  EXPECT_EQ(kp->signature_scheme, SignatureScheme::Ed25519);
  const auto arr = parse_identity_backup(R"( [[1,2],[4,5],"ED25519"] )");
  ASSERT_TRUE(arr);
  EXPECT_EQ(*arr, *kp);
  // In turn: a repeated field, a missing scheme, a key given as text instead of a byte list, and
  // text after the object. The third carries a recognisable key text, so the last check can show
  // that the message does not quote it.
  for (const char* bad : {R"({"private":[1],"public":[2],"public":[2],"signature_scheme":"ED25519"})",
                          R"({"private":[1],"public":[2]})",
                          R"({"private":"AQI=","public":[2],"signature_scheme":"ED25519"})", "{} x"}) {
    const auto r = parse_identity_backup(bad);
    ASSERT_FALSE(r) << bad;
    const auto text = core_error_text(r.error());
    EXPECT_EQ(text.rfind("crypto error: identity backup: ", 0), 0u) << text;
    EXPECT_EQ(text.find("AQI"), std::string::npos) << "no input in the text";
  }
}

}  // namespace
}  // namespace velnor
