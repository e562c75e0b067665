/*
 * Runs tables of decorations through validate_decoration and compares its yes or no with the
 * expected answer. Each test covers one group of rules: fixed word lists, text lengths with
 * refused characters, and pixel grids with their palettes. The decorations are built directly as
 * values instead of being read from script text, so a field can hold whatever its C++ type allows.
 * Many rows sit on or right next to a limit, so moving that limit by one makes a row fail.
 */
#include "decorations/decoration_validation.h"

#include <gtest/gtest.h>

#include <string>

#include "base/tests/support/repeat.h"

namespace velnor {
namespace {

using D = Decoration;

using velnor::testing::repeat;

// Takes the palette and pixels by value and moves them on, so one palette can serve many rows
// while each row owns its copy.
D pixel_map(std::uint32_t w, std::uint32_t h, std::vector<std::string> palette, std::string pixels) {
  return D{D::PixelMap{w, h, std::move(palette), std::move(pixels)}};
}

// The name is what a failing row prints, so it should say which rule the row is about.
struct Case {
  const char* name;
  D decoration;
  bool valid;
};

// Words are matched exactly: another case or a leading space is refused. Border styles and
// animations have separate lists, so glow passes as either while pulse is refused as a border
// style.
TEST(DecorationValidation, Vocabularies) {
  const Case cases[] = {
      {"gray background", D{D::Background{"gray"}}, true},
      {"grey background", D{D::Background{"grey"}}, false},
      {"capitalised colour", D{D::Background{"Gray"}}, false},
      {"colour with a leading space", D{D::Background{" red"}}, false},
      {"every colour", D{D::Background{"purple"}}, true},
      {"teal glow border", D{D::Border{"teal", "glow"}}, true},
      {"capitalised border style", D{D::Border{"teal", "Glow"}}, false},
      {"border colour outside the list", D{D::Border{"cyan", "solid"}}, false},
      {"border style that is an animation only", D{D::Border{"red", "pulse"}}, false},
      {"text style", D{D::TextStyle{"mono"}}, true},
      {"text style outside the list", D{D::TextStyle{"bold"}}, false},
      {"glow animation", D{D::Animation{"glow"}}, true},
      {"animation outside the list", D{D::Animation{"dashed"}}, false},
      {"effect", D{D::Effect{"confetti"}}, true},
      {"effect outside the list", D{D::Effect{"sparkles"}}, false},
      {"warning callout, empty title", D{D::Callout{"warning", ""}}, true},
      {"callout level outside the list", D{D::Callout{"error", ""}}, false},
      {"callout title of 64", D{D::Callout{"info", repeat("t", 64)}}, true},
      {"callout title of 65", D{D::Callout{"info", repeat("t", 65)}}, false},
      {"spoiler", D{D::Spoiler{}}, true},
  };
  // EXPECT instead of ASSERT lets the remaining rows run after one has failed.
  for (const auto& c : cases) EXPECT_EQ(validate_decoration(c.decoration), c.valid) << c.name;
}

// Lengths count code points, not bytes: 64 letters of two bytes make 128 bytes and pass, and 8
// emoji of four bytes make 32 bytes and still pass as a flare. An empty colour is accepted, an
// empty text is not.
TEST(DecorationValidation, TextLengthsCountScalarValues) {
  // The NUL row gives std::string an explicit length of 2, because the plain literal would end at
  // the NUL and leave a valid "a". U+009F and U+00A0 mark the upper end of the refused control
  // characters: the first fails, its successor passes.
  const Case cases[] = {
      {"label of 64", D{D::Label{repeat("x", 64), ""}}, true},
      {"label of 65", D{D::Label{repeat("x", 65), ""}}, false},
      {"empty label", D{D::Label{"", ""}}, false},
      {"green label", D{D::Label{"hi", "green"}}, true},
      {"lime label", D{D::Label{"hi", "lime"}}, false},
      {"highlight of 64 Cyrillic letters (128 bytes)", D{D::Highlight{repeat("\xD0\x96", 64), ""}}, true},
      {"highlight of 65 Cyrillic letters", D{D::Highlight{repeat("\xD0\x96", 65), ""}}, false},
      {"empty highlight", D{D::Highlight{"", "red"}}, false},
      {"highlight colour outside the list", D{D::Highlight{"term", "Red"}}, false},
      {"empty flare", D{D::Flare{""}}, false},
      {"flare of 8 code points", D{D::Flare{repeat("\xF0\x9F\x8E\x89", 8)}}, true},
      {"flare of 9 code points", D{D::Flare{repeat("\xF0\x9F\x8E\x89", 9)}}, false},
      // Family emoji: 4 people joined by 3 zero-width joiners is 7 code points.
      {"joined emoji counts code points",
       D{D::Flare{"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7\xE2\x80\x8D"
                  "\xF0\x9F\x91\xA6"}},
       true},
      {"flare with a tab", D{D::Flare{"a\tb"}}, false},
      {"flare with a line feed", D{D::Flare{"\n"}}, false},
      {"flare with NUL", D{D::Flare{std::string("a\0", 2)}}, false},
      {"flare with DEL", D{D::Flare{"\x7F"}}, false},
      {"flare with U+0085", D{D::Flare{"\xC2\x85"}}, false},
      {"flare with U+009F", D{D::Flare{"\xC2\x9F"}}, false},
      {"flare with U+00A0", D{D::Flare{"\xC2\xA0"}}, true},
      {"flare with U+200D", D{D::Flare{"\xE2\x80\x8D"}}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(validate_decoration(c.decoration), c.valid) << c.name;
}

// Both sides must lie in 1 to 16, the palette needs 1 to 16 entries, and the pixels must be
// exactly width times height hex digits, each below the palette size. With one entry, "00" fills a
// 2 x 1 map, while "01" points at an entry 1 that does not exist.
TEST(DecorationValidation, PixelMaps) {
  const std::vector<std::string> two = {"#000000", "#ffffff"};
  // Equal entries are no error, and one entry may mix hex digits of both cases.
  std::vector<std::string> sixteen(16, "#1a2B3c");
  // Width 0 comes with an empty pixel string, whose length equals the product 0, so the check on
  // the sides has to refuse it. The entry ending in a two-byte letter is 7 bytes long like a good
  // one, so its length alone does not give it away.
  const Case cases[] = {
      {"16 x 16 with 256 digits", pixel_map(16, 16, two, repeat("01", 128)), true},
      {"16 x 16 with 255 digits", pixel_map(16, 16, two, repeat("0", 255)), false},
      {"16 x 16 with 257 digits", pixel_map(16, 16, two, repeat("0", 257)), false},
      {"width 0", pixel_map(0, 1, two, ""), false},
      {"width 17", pixel_map(17, 1, two, repeat("0", 17)), false},
      {"height 17", pixel_map(1, 17, two, repeat("0", 17)), false},
      // The product must not wrap in 32 bits: 65536 * 65536 is 0 there.
      {"sides whose product wraps", pixel_map(65536, 65536, two, ""), false},
      {"empty palette", pixel_map(1, 1, {}, "0"), false},
      {"17 palette entries", pixel_map(1, 1, std::vector<std::string>(17, "#000000"), "0"), false},
      {"one entry accepts digit 0", pixel_map(2, 1, {"#ABCDEF"}, "00"), true},
      {"one entry refuses digit 1", pixel_map(2, 1, {"#ABCDEF"}, "01"), false},
      {"16 entries accept every digit of both cases", pixel_map(11, 2, sixteen, "0123456789abcdefABCDEF"), true},
      {"two entries refuse digit 2", pixel_map(3, 1, two, "012"), false},
      {"plus sign", pixel_map(2, 1, two, "+0"), false},
      {"minus sign", pixel_map(2, 1, two, "-0"), false},
      {"space", pixel_map(2, 1, two, " 0"), false},
      {"letter g", pixel_map(2, 1, sixteen, "g0"), false},
      {"short palette entry", pixel_map(1, 1, {"#abc"}, "0"), false},
      {"long palette entry", pixel_map(1, 1, {"#abcdef0"}, "0"), false},
      {"palette entry without #", pixel_map(1, 1, {"abcdefg"}, "0"), false},
      {"palette entry with a non-hex letter", pixel_map(1, 1, {"#abcdeg"}, "0"), false},
      {"palette entry with a non-ASCII character", pixel_map(1, 1, {"#abcd\xC3\xA9"}, "0"), false},
      {"one bad entry among good ones", pixel_map(1, 1, {"#000000", "#00000"}, "0"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(validate_decoration(c.decoration), c.valid) << c.name;
}

}  // namespace
}  // namespace velnor
