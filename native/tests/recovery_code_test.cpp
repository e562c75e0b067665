/*
 * Checks the path of a key through its written form: bytes become lower-case hex, the hex is cut
 * into groups, and a typed code is reduced to bare digits that turn back into bytes. The grouped
 * helper joins the pieces with dashes, so both tests work on the same layout.
 */
#include "native/sqlcipher/recovery_code.h"

#include <gtest/gtest.h>

#include <numeric>

namespace velnor::native {
namespace {

std::string grouped(std::string_view hex) {
  std::string out;
  for (auto piece : split_into_groups(hex, 8)) {
    if (!out.empty()) out += '-';
    out.append(piece);
  }
  return out;
}

TEST(RecoveryCode, HexAndGroups) {
  const std::uint8_t four[] = {0, 15, 160, 255};
  EXPECT_EQ(hex_lower(four), "000fa0ff");
  EXPECT_EQ(hex_lower({}), "");
  std::vector<std::uint8_t> key(32);
  // Fills 32 bytes with 0xE0 to 0xFF, the highest run that fits without wrapping.
  std::iota(key.begin(), key.end(), 0xE0);
  const std::string hex = hex_lower(key);
  ASSERT_EQ(hex.size(), 64u);
  const std::string code = grouped(hex);
  // 64 digits make 8 groups with 7 dashes between them, so 71 characters; a dash stands at 8 and
  // then every 9.
  ASSERT_EQ(code.size(), 71u);
  for (std::size_t pos : {8, 17, 26, 35, 44, 53, 62}) EXPECT_EQ(code[pos], '-') << pos;
  EXPECT_EQ(hex_to_bytes(hex, 32), key);

  auto pieces = split_into_groups("0123456789", 4);
  ASSERT_EQ(pieces.size(), 3u);
  // Ten digits in fours leave a short last piece, kept unpadded.
  EXPECT_EQ(pieces[2], "89");
  EXPECT_TRUE(split_into_groups("", 4).empty());
}

TEST(RecoveryCode, NormalizeTypedCodes) {
  const std::string hex = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
  const std::string code = grouped(hex);
  std::string upper = code;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string spaced = code;
  for (char& c : spaced)
    if (c == '-') c = ' ';
  for (const std::string& typed : {code, upper, spaced, hex}) EXPECT_EQ(normalize_hex_code(typed), hex);
  // A letter O typed for a zero is dropped, leaving 63 digits; full-width digits and g–z are dropped too.
  std::string oh = code;
  oh[0] = 'O';
  EXPECT_EQ(normalize_hex_code(oh).size(), 63u);
  EXPECT_EQ(normalize_hex_code("\xEF\xBC\x91z9"), "9");
  EXPECT_EQ(hex_to_bytes("0A0b", 2), (std::vector<std::uint8_t>{0x0A, 0x0B}));
}

}  // namespace
}  // namespace velnor::native
