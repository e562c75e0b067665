/*
 * Pins down the JSON form of decorations in both directions. Tables of texts go through two
 * routes, straight from the text reader and by way of a parsed value, and both must give the same
 * answer, so that a script and a message's explicit list accept the same decorations. Writing is
 * compared byte for byte, and a last test feeds written text back to the text reader.
 */
#include "decorations/decoration_json.h"

#include <gtest/gtest.h>

#include <string>

#include "json/value.h"

namespace velnor {
namespace {

using D = Decoration;

/// Reads `text` as one decoration with nothing after it.
std::optional<D> read_text(std::string_view text) {
  // Uses the depth limit that parse_decoration_script uses. The finish() test matters because
  // read_decoration stops after one value and would otherwise let trailing text pass.
  json::Reader r(text, json::kRecordMaxDepth);
  auto d = read_decoration(r);
  if (!d || !r.finish()) return std::nullopt;
  return std::move(*d);
}

/// Parses `text` to a value (members kept in document order) and reads that.
std::optional<D> read_value(std::string_view text) {
  // A text can be refused by the parser or by decoration_from_value; both give nullopt, so a
  // refusal seen through this helper does not tell which step made it.
  auto v = json::parse(text, {json::kRecordMaxDepth, json::ObjectMode::Document});
  if (!v) return std::nullopt;
  auto d = decoration_from_value(*v);
  if (!d) return std::nullopt;
  return std::move(*d);
}

// Starts from an empty string, so the result holds this one decoration and nothing else.
std::string written(const D& d) {
  std::string out;
  write_decoration(d, out);
  return out;
}

TEST(DecorationJson, ReadsBothFormsFromTextAndValues) {
  struct Case {
    const char* text;
    D expected;
  };
  // Several rows show different texts meeting in one value: a callout of two elements gets the
  // title "", and a label with `"color":""` equals one without the key. The flare's escapes d83c
  // and df89 are a surrogate pair for U+1F389, which must come out as the four bytes F0 9F 8E 89.
  // Width 0 and height 4294967295 read because only the 32-bit range counts at this stage;
  // validate_decoration applies the tighter limits later.
  const Case cases[] = {
      {R"({"kind":"background","color":"red"})", D{D::Background{"red"}}},
      {R"({ "color" : "red" , "kind" : "background" })", D{D::Background{"red"}}},
      {R"(["background","red"])", D{D::Background{"red"}}},
      {R"({"style":"glow","kind":"border","color":"teal"})", D{D::Border{"teal", "glow"}}},
      {R"(["border","teal","glow"])", D{D::Border{"teal", "glow"}}},
      {R"(["text_style","mono"])", D{D::TextStyle{"mono"}}},
      {R"({"kind":"flare","emoji":"\ud83c\udf89"})", D{D::Flare{"\xF0\x9F\x8E\x89"}}},
      {R"(["animation","glow"])", D{D::Animation{"glow"}}},
      {R"(["effect","sparkle"])", D{D::Effect{"sparkle"}}},
      {R"(["callout","info"])", D{D::Callout{"info", ""}}},
      {R"(["callout","info","Heads up"])", D{D::Callout{"info", "Heads up"}}},
      {R"({"kind":"label","text":"New","color":""})", D{D::Label{"New", ""}}},
      {R"({"kind":"label","text":"New"})", D{D::Label{"New", ""}}},
      {R"({"kind":"spoiler"})", D{D::Spoiler{}}},
      {R"(["spoiler"])", D{D::Spoiler{}}},
      {R"(["highlight","term","pink"])", D{D::Highlight{"term", "pink"}}},
      // Reading checks no vocabulary or limit.
      {R"(["background","Cyan"])", D{D::Background{"Cyan"}}},
      {R"({"kind":"pixel_map","width":0,"height":4294967295,"palette":[],"pixels":""})",
       D{D::PixelMap{0, 4294967295u, {}, ""}}},
      {R"(["pixel_map",2,1,["#000000","#ffffff"],"01"])", D{D::PixelMap{2, 1, {"#000000", "#ffffff"}, "01"}}},
      {R"({"k\u0069nd":"background","color":"red"})", D{D::Background{"red"}}},  // keys compared unescaped
  };
  for (const auto& c : cases) {
    // `expected` is a plain decoration compared with an optional, so a failed read shows up as a
    // mismatch rather than being dereferenced.
    EXPECT_EQ(read_text(c.text), c.expected) << "text: " << c.text;
    EXPECT_EQ(read_value(c.text), c.expected) << "value: " << c.text;
  }
}

TEST(DecorationJson, RefusesMalformedDecorationsFromTextAndValues) {
  // The rows sit just past what the reader accepts. 4294967296 is one above the largest width, and
  // 2.0 and 2e0 fail although their value is whole. Null counts as an element, so
  // `["spoiler",null]` is too long. Null also never stands for an absent optional field, unlike
  // the texts and flags of a script's condition, where null leaves the field empty.
  const char* const cases[] = {
      R"("background")",
      "42",
      "true",
      "null",
      "{}",
      "[]",
      R"({"color":"red"})",                                       // no kind
      R"({"kind":"Background","color":"red"})",                   // tag differs in case
      R"({"kind":"background ","color":"red"})",
      R"({"kind":"sparkles"})",
      R"({"kind":1})",
      R"([1,"red"])",
      R"({"kind":"background","color":"red","size":1})",          // key of no field
      R"({"kind":"background","color":"red","colour":null})",
      R"({"kind":"background","kind":"background","color":"red"})",
      R"({"kind":"background","color":"red","color":"red"})",
      R"({"kind":"background"})",                                 // required field missing
      R"({"kind":"background","color":null})",
      R"({"kind":"background","color":5})",
      R"({"kind":"label","text":"x","color":null})",              // null fails, optional or not
      R"({"kind":"spoiler","x":1})",
      R"(["spoiler",null])",
      R"(["border","teal"])",                                     // too few elements
      R"(["background","red","blue"])",                           // too many elements
      R"(["callout","info","title",""])",
      R"({"kind":"pixel_map","width":4294967296,"height":1,"palette":[],"pixels":""})",
      R"({"kind":"pixel_map","width":-1,"height":1,"palette":[],"pixels":""})",
      R"({"kind":"pixel_map","width":2.0,"height":1,"palette":[],"pixels":""})",
      R"({"kind":"pixel_map","width":2e0,"height":1,"palette":[],"pixels":""})",
      R"({"kind":"pixel_map","width":"2","height":1,"palette":[],"pixels":""})",
      R"({"kind":"pixel_map","width":1,"height":1,"palette":["#000000",1],"pixels":"0"})",
      R"({"kind":"pixel_map","width":1,"height":1,"palette":"#000000","pixels":"0"})",
      R"({"kind":"pixel_map","width":1,"height":1,"palette":[],"pixels":["0"]})",
      R"(["pixel_map",1,1,[]])",
  };
  for (const char* text : cases) {
    EXPECT_FALSE(read_text(text).has_value()) << "text: " << text;
    EXPECT_FALSE(read_value(text).has_value()) << "value: " << text;
  }
}

TEST(DecorationJson, WritesCompactObjectsWithKindFirst) {
  struct Case {
    D decoration;
    const char* text;
  };
  const Case cases[] = {
      {D{D::Spoiler{}}, R"({"kind":"spoiler"})"},
      {D{D::Border{"teal", "glow"}}, R"({"kind":"border","color":"teal","style":"glow"})"},
      {D{D::Label{"New", ""}}, R"({"kind":"label","text":"New"})"},
      {D{D::Label{"New", "red"}}, R"({"kind":"label","text":"New","color":"red"})"},
      {D{D::Callout{"info", ""}}, R"({"kind":"callout","level":"info"})"},
      {D{D::Background{""}}, R"({"kind":"background","color":""})"},  // required texts always written
      {D{D::PixelMap{2, 1, {"#000000", "#FFFFFF"}, "01"}},
       R"({"kind":"pixel_map","width":2,"height":1,"palette":["#000000","#FFFFFF"],"pixels":"01"})"},
      {D{D::PixelMap{0, 0, {}, ""}}, R"({"kind":"pixel_map","width":0,"height":0,"palette":[],"pixels":""})"},
      {D{D::Highlight{std::string("q\"b\\s/\b\t\n\f\r\x01\x1f\x7f\xC3\xA9", 16), ""}},
       R"({"kind":"highlight","term":"q\"b\\s/\b\t\n\f\r\u0001\u001f)"
       "\x7f\xC3\xA9\"}"},
  };
  for (const auto& c : cases) EXPECT_EQ(written(c.decoration), c.text);
}

TEST(DecorationJson, ListText) {
  // An empty list gives no text rather than `[]`. decorate_message and parse_message_decorations
  // return this result directly, so their nullopt for no decorations depends on it.
  EXPECT_FALSE(decorations_to_json({}).has_value());
  const D one[] = {D{D::Spoiler{}}};
  const auto text = decorations_to_json(one);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, R"([{"kind":"spoiler"}])");
  EXPECT_EQ(text->size(), 20u);
  const D two[] = {D{D::Effect{"confetti"}}, D{D::Background{"red"}}};
  // List order is kept and no space follows the comma; the order carries meaning, since
  // decorate_message puts explicit decorations before those of rules.
  EXPECT_EQ(decorations_to_json(two), R"([{"kind":"effect","name":"confetti"},{"kind":"background","color":"red"}])");
}

TEST(DecorationJson, WrittenDecorationsReadBackEqual) {
  // Many of these values would fail validation, which is intended to show that the round trip does
  // not depend on it. `Callout{"", ""}` is written with an empty level and no title, and the
  // missing title must read back as "". The quoted, backslash and line feed texts need their
  // escapes undone, and the pixel map carries 16 * 16 = 256 pixels.
  const D all[] = {
      D{D::Background{"red"}},          D{D::Border{"x", ""}},
      D{D::TextStyle{"\xE2\x80\x8D"}},  D{D::Flare{"\xF0\x9F\x8E\x89"}},
      D{D::Animation{"glow"}},          D{D::Effect{"\"quoted\""}},
      D{D::Callout{"info", "t\n"}},     D{D::Callout{"", ""}},
      D{D::Label{"a", "b"}},            D{D::Spoiler{}},
      D{D::Highlight{"\\", ""}},        D{D::PixelMap{16, 16, {"#000000", "#ABCDEF"}, std::string(256, '1')}},
  };
  for (const auto& d : all) {
    // Only the text route is taken here. The written form is printed on failure, which shows
    // whether the writer or the reader went wrong.
    EXPECT_EQ(read_text(written(d)), d) << written(d);
  }
}

}  // namespace
}  // namespace velnor
