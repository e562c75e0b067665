/*
 * Signature key pairs are written as JSON in one exact form and read back from several. The plain
 * writer and the one that fills crypto::SecretBytes must agree byte for byte. Reading accepts
 * objects, positional arrays and two spellings of the scheme, and its errors give a position and
 * the expected type without repeating key material.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/content/signature_key_pair.h"

namespace velnor {
namespace {

// RFC 8032 section 7.1, test 1: the 32-byte seed and its public key.
const std::vector<std::uint8_t> kSeed = {
    0x9d, 0x61, 0xb1, 0x9d, 0xef, 0xfd, 0x5a, 0x60, 0xba, 0x84, 0x4a, 0xf4, 0x92, 0xec, 0x2c, 0xc4,
    0x44, 0x49, 0xc5, 0x69, 0x7b, 0x32, 0x69, 0x19, 0x70, 0x3b, 0xac, 0x03, 0x1c, 0xae, 0x7f, 0x60};
const std::vector<std::uint8_t> kPublic = {
    0xd7, 0x5a, 0x98, 0x01, 0x82, 0xb1, 0x0a, 0xb7, 0xd5, 0x4b, 0xfe, 0xd3, 0xc9, 0x64, 0x07, 0x3a,
    0x0e, 0xe1, 0x72, 0xf3, 0xda, 0xa6, 0x23, 0x25, 0xaf, 0x02, 0x1a, 0x68, 0xf7, 0x07, 0x51, 0x1a};

// Key bytes are written as decimal numbers, without spaces and in the order private, public,
// signature_scheme. A change in spacing, order or scheme name would alter the derived key, even if
// the text still read back correctly.
TEST(ContentSignatureKeyPair, WrittenTextIsPinned) {
  // The message-backup key is derived from this exact text: it must never change.
  const SignatureKeyPair kp{kSeed, kPublic, SignatureScheme::Ed25519};
  EXPECT_EQ(write_signature_key_pair(kp),
            "{\"private\":[157,97,177,157,239,253,90,96,186,132,74,244,146,236,44,196,68,73,197,105,123,50,105,"
            "25,112,59,172,3,28,174,127,96],\"public\":[215,90,152,1,130,177,10,183,213,75,254,211,201,100,7,58,"
            "14,225,114,243,218,166,35,37,175,2,26,104,247,7,81,26],\"signature_scheme\":\"ED25519\"}");
  auto back = read_signature_key_pair(write_signature_key_pair(kp));
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, kp);
  EXPECT_EQ(kSeed.size(), kEd25519PrivateKeyBytes);
  // The writer does not check lengths against the scheme: an empty private key and a two-byte
  // public key are written as given.
  EXPECT_EQ(write_signature_key_pair({{}, {0, 255}, SignatureScheme::Ed448}),
            R"({"private":[],"public":[0,255],"signature_scheme":"ED448"})");
}

// The text made in wiped memory is the pinned text, for the widest bytes and the longest scheme name too.
TEST(ContentSignatureKeyPair, TextInWipedMemoryIsTheWrittenText) {
  // The second pair stretches the text: each byte of 255 takes three digits, the most a byte can
  // need.
  const SignatureKeyPair pairs[] = {
      {kSeed, kPublic, SignatureScheme::Ed25519},
      {std::vector<std::uint8_t>(32, 255), std::vector<std::uint8_t>(133, 255), SignatureScheme::EcdsaSecp521r1Sha512},
      {{}, {}, SignatureScheme::Ed448},
  };
  for (const SignatureKeyPair& kp : pairs) {
    // SecretBytes is compared through an ordinary string copy, which is acceptable here because
    // the keys are test values.
    const crypto::SecretBytes text = write_signature_key_pair_secret(kp);
    EXPECT_EQ(std::string(text.begin(), text.end()), write_signature_key_pair(kp));
  }
}

TEST(ContentSignatureKeyPair, ReadsEveryForm) {
  const SignatureKeyPair want{{1, 2}, {3}, SignatureScheme::EcdsaSecp384r1Sha384};
  // The scheme may be a plain string or an object with the name as its single key and null as its
  // value. The array form follows the order private, public, signature_scheme.
  for (const char* text : {
           R"({"private":[1,2],"public":[3],"signature_scheme":"ECDSA_SECP384R1_SHA384"})",
           R"({"signature_scheme":{"ECDSA_SECP384R1_SHA384":null},"x":{"y":[]},"public":[3],"private":[1,2]})",
           R"([[1,2],[3],"ECDSA_SECP384R1_SHA384"])",
       }) {
    auto kp = read_signature_key_pair(text);
    ASSERT_TRUE(kp) << text << ": " << kp.error().text();
    EXPECT_EQ(*kp, want);
  }
  // Together with the SECP384R1 rows above, this takes the five scheme names in the reader's error
  // message through a lookup.
  for (auto s : {SignatureScheme::EcdsaSecp256r1Sha256, SignatureScheme::EcdsaSecp521r1Sha512,
                 SignatureScheme::Ed25519, SignatureScheme::Ed448}) {
    EXPECT_EQ(signature_scheme_from_name(signature_scheme_name(s)), s);
  }
  // The enum's numeric value is pinned too: 0x0807 is the TLS code point for ed25519.
  EXPECT_EQ(static_cast<std::uint16_t>(SignatureScheme::Ed25519), 0x0807);
}

TEST(ContentSignatureKeyPair, ErrorsNeverQuoteTheInput) {
  const struct {
    const char* text;
    // Columns count from 1 and mark where reading stopped. In the first row the closing brace is
    // character 28, reached before the missing field is noticed. In the duplicate row the second
    // key ends at 24 and the error is placed on the colon at 25. The 256 row stops on its last
    // digit, at 28, and says only "integer", leaving the value out.
    const char* error;
  } cases[] = {
      {R"({"private":[1],"public":[2]})", "missing field `signature_scheme` at line 1 column 28"},
      {R"({"private":[1],"private":[1],"public":[2],"signature_scheme":"ED25519"})",
       "duplicate field `private` at line 1 column 25"},
      {R"({"private":[1],"public":[256],"signature_scheme":"ED25519"})",
       "invalid value: integer, expected u8 at line 1 column 28"},
      {R"({"private":"c2VjcmV0LWtleQ==","public":[2],"signature_scheme":"ED25519"})",
       "invalid type: string, expected a sequence at line 1 column 29"},
      {R"({"private":[1],"public":[2],"signature_scheme":"ed25519"})",
       "unknown variant, expected one of `ECDSA_SECP256R1_SHA256`, `ECDSA_SECP384R1_SHA384`, "
       "`ECDSA_SECP521R1_SHA512`, `ED25519`, `ED448` at line 1 column 56"},
      {R"([[1],[2]])", "invalid length 2, expected struct SignatureKeyPair with 3 elements at line 1 column 9"},
  };
  for (const auto& c : cases) {
    auto kp = read_signature_key_pair(c.text);
    ASSERT_FALSE(kp) << c.text;
    EXPECT_EQ(kp.error().text(), c.error);
  }
  // Other failures of the scheme field.
  for (const char* text : {R"({"private":[],"public":[],"signature_scheme":7})",
                           R"({"private":[],"public":[],"signature_scheme":{"ED25519":1}})",
                           R"({"private":[],"public":[],"signature_scheme":{"ED25519":null,"ED448":null}})",
                           R"({"private":[],"public":[],"signature_scheme":null})"}) {
    EXPECT_FALSE(read_signature_key_pair(text)) << text;
  }
}

}  // namespace
}  // namespace velnor
