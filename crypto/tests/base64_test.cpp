#include "crypto/base64.h"

#include <gtest/gtest.h>

#include "crypto/random.h"

namespace velnor::crypto {
namespace {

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
  EXPECT_EQ(base64_encode(std::string("\xfb\xff", 2)), "+/8=");
}

TEST(Base64, StrictDecodingRefuses) {
  for (const char* bad : {"Zg", "Zg=", "Zg===", "Zh==", "Zm9=", "Z===", "Zm 9v", "Zm9v\n", "Zm=v", "=Zm9",
                          "Zm9v====", "Zm-_", "Zg==Zm9v"}) {
    EXPECT_FALSE(base64_decode(bad).has_value()) << bad;
  }
}

TEST(Base64Url, UnpaddedUrlSafeAlphabet) {
  EXPECT_EQ(base64url_encode(std::string("\xfb\xff", 2)), "-_8");
  for (const std::string plain : {"", "f", "fo", "foo", "foob"}) {
    const auto back = base64url_decode(base64url_encode(plain));
    ASSERT_TRUE(back.has_value()) << plain;
    EXPECT_EQ(std::string(back->begin(), back->end()), plain);
  }
  EXPECT_EQ(base64url_encode("foob"), "Zm9vYg");
  for (const char* bad : {"Zg==", "Zg=", "+/8", "Z", "Zh", "Zm9v YQ", "Zm9v."}) {
    EXPECT_FALSE(base64url_decode(bad).has_value()) << bad;
  }
}

TEST(Random, FillsAndDiffers) {
  std::uint8_t a[32] = {}, b[32] = {};
  ASSERT_TRUE(random_bytes(a));
  ASSERT_TRUE(random_bytes(b));
  EXPECT_NE(std::string(a, a + 32), std::string(b, b + 32));
}

}  // namespace
}  // namespace velnor::crypto
