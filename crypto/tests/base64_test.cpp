/*
 * Checks the padded and the URL-safe base64 codecs, mostly on what their decoders refuse, and that
 * the random source gives differing output. The strict table compares either the decoded bytes or
 * the exact error text, and holds the other two padded decoders to the same verdict.
 */
#include "crypto/base64.h"

#include <gtest/gtest.h>

#include "crypto/random.h"

namespace velnor::crypto {
namespace {

// Turns a refusal into a marker that matches none of the plain texts in the vectors.
std::string decoded(std::string_view text) {
  auto r = base64_decode(text);
  return r ? std::string(r->begin(), r->end()) : "<refused>";
}

TEST(Base64, Rfc4648Vectors) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},         {"f", "Zg=="},        {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, text] : vectors) {
    EXPECT_EQ(base64_encode(plain), text);
    EXPECT_EQ(decoded(text), plain);
  }
  // The bits of fb ff split into 62, 63 and 60, which covers both symbols that differ in the
  // URL-safe alphabet.
  EXPECT_EQ(base64_encode(std::string("\xfb\xff", 2)), "+/8=");
}

TEST(Base64, StrictDecodingSaysWhy) {
  struct Case {
    std::string_view text, outcome;  // the decoded bytes, or the error's text
  };
  // Errors give the byte's decimal value and its offset from zero: 10 is a line feed, 61 the
  // equals sign. Some rows break more than one rule and so fix which error wins: "Zh=" reports its
  // padding, not its last symbol. In "Zh==" the h is 33, binary 100001, but one output byte uses
  // only its top two bits, so the other four must be zero.
  for (const auto& c : std::initializer_list<Case>{
           {"", ""},
           {"Zm9vYg==", "foob"},
           // line breaks and other white space
           {"Zm9v\n", "Invalid symbol 10, offset 4."},
           {"Zm9v\r\n", "Invalid symbol 13, offset 4."},
           {"Zm\n9v", "Invalid symbol 10, offset 2."},
           {"Zm9v\nZm9v", "Invalid symbol 10, offset 4."},
           {"Zm 9v", "Invalid symbol 32, offset 2."},
           {"Zm9\xc3\xa9", "Invalid symbol 169, offset 4."},
           // the URL-safe alphabet
           {"Zm-_", "Invalid symbol 45, offset 2."},
           {"_w==", "Invalid symbol 95, offset 0."},
           // missing padding
           {"Zg", "Invalid padding"},
           {"Zm8", "Invalid padding"},
           {"Zg=", "Invalid padding"},
           {"Zh=", "Invalid padding"},
           // superfluous or misplaced padding
           {"Zg===", "Invalid symbol 61, offset 2."},
           {"Zm8==", "Invalid symbol 61, offset 3."},
           {"Zm9v=", "Invalid symbol 61, offset 4."},
           {"Zm9v====", "Invalid symbol 61, offset 4."},
           {"Z===", "Invalid symbol 61, offset 1."},
           {"=Zm9", "Invalid symbol 61, offset 0."},
           {"Zm=v", "Invalid symbol 61, offset 2."},
           {"Zg==Zm9v", "Invalid symbol 61, offset 2."},
           // one symbol over
           {"Z", "Invalid input length: 1"},
           {"Zm9vY", "Invalid input length: 5"},
           // non-zero spare bits in the last symbol
           {"Zh==", "Invalid last symbol 104, offset 1."},
           {"Zm9=", "Invalid last symbol 57, offset 2."},
       }) {
    const auto r = base64_decode_checked(c.text);
    EXPECT_EQ(r ? std::string(r->begin(), r->end()) : r.error().text(), c.outcome) << c.text;
    // The plain and secret decoders must accept and refuse exactly what the checked one does.
    EXPECT_EQ(base64_decode(c.text).has_value(), r.has_value()) << c.text;
    EXPECT_EQ(base64_decode_secret(c.text).has_value(), r.has_value()) << c.text;
  }
}

TEST(Base64Url, UnpaddedUrlSafeAlphabet) {
  EXPECT_EQ(base64url_encode(std::string("\xfb\xff", 2)), "-_8");
  // Lengths 0 to 4 cover each remainder modulo three, hence each size of final group.
  for (const std::string plain : {"", "f", "fo", "foo", "foob"}) {
    const auto back = base64url_decode(base64url_encode(plain));
    ASSERT_TRUE(back.has_value()) << plain;
    EXPECT_EQ(std::string(back->begin(), back->end()), plain);
  }
  EXPECT_EQ(base64url_encode("foob"), "Zm9vYg");
  // Refused in turn: padding, the standard alphabet, a lone symbol, spare bits that are not zero,
  // a space and a foreign symbol.
  for (const char* bad : {"Zg==", "Zg=", "+/8", "Z", "Zh", "Zm9v YQ", "Zm9v."}) {
    EXPECT_FALSE(base64url_decode(bad).has_value()) << bad;
  }
}

TEST(Random, FillsAndDiffers) {
  std::uint8_t a[32] = {}, b[32] = {};
  ASSERT_TRUE(random_bytes(a));
  ASSERT_TRUE(random_bytes(b));
  // Two random 32-byte values match with a chance of one in 2^256, so equality means a broken
  // source.
  EXPECT_NE(std::string(a, a + 32), std::string(b, b + 32));
}

}  // namespace
}  // namespace velnor::crypto
