/*
 * Pins down the text helpers with tables of input and expected output, using raw UTF-8 bytes where
 * malformed sequences must be spelled out. Two tests also compare a predicate with a rule written
 * out in the test, for each code point of a range. Result is covered here too, through a small
 * function that fails on odd numbers.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include "base/result.h"

namespace velnor {
namespace {

TEST(Utf8, ValidityTable) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  // Some entries sit on either side of a limit: F4 8F BF BF is the last code point, U+10FFFF, and
  // F4 90 80 80 would be the next, U+110000.
  const Case cases[] = {
      {"", true},
      {"plain ascii", true},
      {"\xC3\xA9", true},                  // é
      {"\xE2\x82\xAC", true},              // €
      {"\xF0\x9F\x98\x80", true},          // 😀
      {"\xF4\x8F\xBF\xBF", true},          // U+10FFFF
      {"\xC0\xAF", false},                 // overlong
      {"\xE0\x80\xAF", false},             // overlong
      {"\xED\xA0\x80", false},             // surrogate U+D800
      {"\xF4\x90\x80\x80", false},         // above U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\x80", false},                     // lone continuation
      {"\xE2\x82", false},                 // truncated
      {std::string("a\0b", 3), true},      // NUL is a scalar value
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

TEST(Utf8, AsciiRunsOfEveryLengthAroundOneOtherByte) {
  // ASCII is checked many bytes at a time: a stray byte at any place of any run is still found, and the
  // bytes around a well-formed character are still checked.
  for (std::size_t len = 1; len <= 48; ++len) {
    // Lengths 1 to 48 cover up to three sixteen-byte blocks and tails of every size from none to
    // fifteen bytes.
    for (std::size_t at = 0; at < len; ++at) {
      std::string s(len, 'a');
      // 0xFF occurs nowhere in UTF-8, so the valid prefix must end exactly at this index.
      s[at] = '\xFF';
      EXPECT_FALSE(is_valid_utf8(s)) << len << " bytes, stray byte at " << at;
      EXPECT_EQ(valid_utf8_prefix(s), at) << len << " bytes, stray byte at " << at;
      // At least one byte must remain after the three-byte character, or the stray byte written
      // below would overwrite part of it. With len 4 and at 0, the stray byte lands on index 3.
      if (at + 3 < len) {
        s.replace(at, 3, "\xE2\x82\xAC");
        EXPECT_TRUE(is_valid_utf8(s)) << len << " bytes, euro sign at " << at;
        s[len - 1] = '\x80';
        EXPECT_EQ(is_valid_utf8(s), false) << len << " bytes, euro sign at " << at << " and a stray last byte";
      }
    }
  }
}

TEST(Utf8, LossyReplacesEachMaximalSubpartOnce) {
  struct Case {
    std::string in, out;
  };
  const std::string fffd = "\xEF\xBF\xBD";
  // The number of U+FFFD follows where decoding fails. E2 82 is a good start that breaks off at z,
  // so both bytes share one replacement. ED A0 already fails at its second byte, so ED is replaced
  // alone, and A0 and 80 follow as lone continuation bytes.
  const Case cases[] = {
      {"ok", "ok"},
      {"a\xE2\x82z", "a" + fffd + "z"},                    // truncated 3-byte sequence: one U+FFFD
      {"\xF0\x9F\x98", fffd},                              // truncated 4-byte at end
      {"\xC0\xAF", fffd + fffd},                           // C0 is never a lead byte
      {"\xED\xA0\x80", fffd + fffd + fffd},                // surrogate: each byte its own subpart
      {"\x80\x80", fffd + fffd},
      {"x\xF4\x90\x80\x80y", "x" + fffd + fffd + fffd + fffd + "y"},
      {"\xE2\x82\xAC\xFF\xE2\x82\xAC", "\xE2\x82\xAC" + fffd + "\xE2\x82\xAC"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.in), c.out) << testing::PrintToString(c.in);
}

TEST(Utf8, CountsScalarsNotBytes) {
  EXPECT_EQ(count_scalars(""), 0u);
  EXPECT_EQ(count_scalars("abc"), 3u);
  // Five bytes, of which two are continuation bytes, leave three scalars.
  EXPECT_EQ(count_scalars("\xC3\xA9t\xC3\xA9"), 3u);
  EXPECT_EQ(count_scalars("\xF0\x9F\x98\x80"), 1u);
}

TEST(Utf8, FirstScalarsCutBetweenScalars) {
  // Each case is cut to two scalars. The literal before "b" is split because a hex escape would
  // otherwise take the b as one more digit.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""}, {"ab", "ab"}, {"abc", "ab"}, {"\xC3\xA9\xC3\xA9x", "\xC3\xA9\xC3\xA9"},
      {"a\xF0\x9F\x98\x80" "b", "a\xF0\x9F\x98\x80"},
  };
  for (const auto& [text, head] : cases) EXPECT_EQ(first_scalars(text, 2), head) << text;
  EXPECT_EQ(first_scalars("abc", 0), "");
}

TEST(WhiteSpace, TrimUsesTheUnicodeSet) {
  // U+0085 and U+00A0 take two bytes each, so trimming the end has to step back by characters, not
  // bytes.
  EXPECT_EQ(trim(" \t\n\v\f\r x \xC2\x85\xC2\xA0"), "x");
  EXPECT_EQ(trim("\xE3\x80\x80" "a b" "\xE2\x80\xAF\xE2\x81\x9F"), "a b");  // U+3000, U+202F, U+205F
  EXPECT_EQ(trim("\xE1\x9A\x80" "x" "\xE2\x80\xA8\xE2\x80\xA9"), "x");      // U+1680, U+2028, U+2029
  EXPECT_EQ(trim_start("  a  "), "a  ");
  EXPECT_EQ(trim_end("  a  "), "  a");
  // Zero-width space (U+200B) and BOM (U+FEFF) are not White_Space.
  EXPECT_EQ(trim("\xE2\x80\x8B"), "\xE2\x80\x8B");
  EXPECT_EQ(trim("\xEF\xBB\xBF"), "\xEF\xBB\xBF");
  EXPECT_TRUE(is_blank(""));
  EXPECT_TRUE(is_blank("\t  \xE2\x80\x80"));
  EXPECT_FALSE(is_blank(" . "));
  // Runs up to U+3000, the highest white space character, so a wrong inclusion shows as well as an
  // omission.
  for (char32_t c = 0; c < 0x3001; ++c) {
    const bool expected = (c >= 9 && c <= 13) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
                          (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
                          c == 0x205F || c == 0x3000;
    EXPECT_EQ(is_unicode_white_space(c), expected) << static_cast<unsigned>(c);
  }
}

TEST(ControlChars, EscapedForOneDiagnosticLine) {
  // In the last entry C3 expects a continuation byte and finds a space: C3 becomes U+FFFD, and the
  // space is kept.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"plain text · ünïcode", "plain text · ünïcode"},
      {"a\nvelnor: forged line", "a\\nvelnor: forged line"},
      {"cr\r tab\t", "cr\\r tab\\t"},
      {"back\\slash", "back\\\\slash"},
      {std::string_view("nul\0x", 5), "nul\\u{0}x"},
      {"esc\x1b[2J del\x7f", "esc\\u{1b}[2J del\\u{7f}"},
      {"c1 \xC2\x85 \xC2\x9B", "c1 \\u{85} \\u{9b}"},           // NEL and CSI
      {"nbsp \xC2\xA0 kept", "nbsp \xC2\xA0 kept"},
      {"bad \xFF\xC3 utf-8", "bad \xEF\xBF\xBD\xEF\xBF\xBD utf-8"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(escape_control_chars(in), out) << in;
  // Ends at U+00A0, the first code point after the C1 controls, so both edges of the range 7F to
  // 9F are tested.
  for (char32_t c = 0; c < 0xA1; ++c)
    EXPECT_EQ(is_control_char(c), c < 0x20 || (c >= 0x7F && c < 0xA0)) << static_cast<unsigned>(c);
}

// A reading in seconds, a thousand times smaller, would fail here, so the unit is checked too.
TEST(Clock, NowIsAfter2020) { EXPECT_GT(now_ms(), 1577836800000ull); }

// Both returns convert implicitly: the Unexpected through an error constructor, the int through
// the value constructor.
Result<int, std::string> half(int v) {
  if (v % 2) return unexpected(std::string("odd"));
  return v / 2;
}

TEST(ResultType, BehavesLikeExpected) {
  auto r = half(8);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, 4);
  auto e = half(3);
  ASSERT_FALSE(e.has_value());
  EXPECT_EQ(e.error(), "odd");
  EXPECT_EQ(half(3).value_or(-1), -1);
  // 8 gives 4, and 4 gives 2.
  EXPECT_EQ(half(8).and_then(half).value(), 2);
  // 6 gives 3, on which the second call fails, so this error comes from the chained function and
  // not from the first call.
  EXPECT_EQ(half(6).and_then(half).error(), "odd");
  EXPECT_EQ(half(8).transform([](int v) { return v + 1; }).value(), 5);
  Result<void, std::string> ok;
  EXPECT_TRUE(ok);
  Result<void, std::string> bad = unexpected(std::string("x"));
  EXPECT_EQ(bad.error(), "x");
}

}  // namespace
}  // namespace velnor
