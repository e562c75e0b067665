/*
 * Checks BIP-39 encoding of entropy into words: the embedded English list, known phrases and the
 * refusal of other entropy lengths. The helpers build the actual and the expected phrase as text
 * with single spaces.
 */
#include "crypto/bip39.h"

#include <gtest/gtest.h>

#include "base/gcc_false_alarm.h"
#include "crypto/sha256.h"
#include "test_hex.h"

namespace velnor::crypto {
namespace {

using testing::bytes_of;
using testing::hex;
using testing::unhex;

// Dereferences the result unchecked, so the entropy must have an accepted length.
std::string joined(std::span<const std::uint8_t> entropy) {
  const auto words = bip39_encode(entropy);
  std::string out;
  // GCC 12's false -Wrestrict on a literal joined to a string (base/gcc_false_alarm.h).
  VELNOR_GCC_FALSE_ALARM("-Wrestrict")
  for (auto w : *words) out += (out.empty() ? "" : " ") + std::string(w);
  VELNOR_GCC_FALSE_ALARM_END
  return out;
}

std::string repeat(std::string_view words, int n, std::string_view last) {
  std::string out;
  for (int i = 0; i < n; ++i) out += std::string(words) + " ";
  return out + std::string(last);
}

TEST(Bip39, EmbeddedListIsTheStandardOne) {
  // The digest pins the whole list text; the checks below pin the order and ends of the word
  // table.
  EXPECT_EQ(hex(sha256(bytes_of(bip39_english_list_text()))), VELNOR_BIP39_SHA256);
  const auto words = bip39_english_words();
  EXPECT_EQ(words.front(), "abandon");
  EXPECT_EQ(words[1], "ability");
  EXPECT_EQ(words.back(), "zoo");
  for (auto w : words) ASSERT_FALSE(w.empty());
}

// Vectors of the BIP-39 reference test suite.
TEST(Bip39, ReferenceVectors) {
  // 128 bits of entropy and 4 of checksum make 132 bits, or 12 words of 11 bits. The last word
  // mixes 7 entropy bits with the checksum, so it is not "abandon" like the rest.
  EXPECT_EQ(joined(std::vector<std::uint8_t>(16, 0)), repeat("abandon", 11, "about"));
  EXPECT_EQ(joined(std::vector<std::uint8_t>(32, 0)), repeat("abandon", 23, "art"));
  EXPECT_EQ(joined(std::vector<std::uint8_t>(32, 0xff)), repeat("zoo", 23, "vote"));
  // A repeated byte gives the same words every 88 bits, that is, every 8 words, until the checksum
  // changes the last one.
  EXPECT_EQ(joined(std::vector<std::uint8_t>(32, 0x7f)),
            repeat("legal winner thank year wave sausage worth useful", 2, "legal winner thank year wave sausage worth title"));
  EXPECT_EQ(joined(std::vector<std::uint8_t>(32, 0x80)),
            repeat("letter advice cage absurd amount doctor acoustic avoid", 2,
                   "letter advice cage absurd amount doctor acoustic bless"));
  EXPECT_EQ(joined(std::vector<std::uint8_t>(24, 0)), repeat("abandon", 17, "agent"));
}

TEST(Bip39, RefusesOtherEntropyLengths) {
  // 15, 17 and 33 lie beside accepted lengths; 12 and 64 are multiples of four outside the range.
  for (std::size_t n : {0, 12, 15, 17, 33, 64}) {
    const auto r = bip39_encode(std::vector<std::uint8_t>(n, 1));
    ASSERT_FALSE(r) << n;
    EXPECT_EQ(r.error(), "entropy must be 16, 20, 24, 28 or 32 bytes");
  }
}

}  // namespace
}  // namespace velnor::crypto
