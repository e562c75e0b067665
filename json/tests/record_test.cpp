/*
 * Checks how structs, enums and maps are read from and written to JSON. Specializations of Record
 * and Enum describe two sample structs and an enum, and the tests run these through to_text,
 * from_text and from_value. Both ways of reading use the same descriptions but meet the members in
 * different orders. Maps are read straight from a Reader, with the rule for repeated keys given
 * per call.
 */
#include "json/record.h"

#include <gtest/gtest.h>

#include <map>
#include <unordered_map>

namespace velnor::json {
namespace {

enum class Color : std::uint8_t { Red, Green, Blue };

struct Inner {
  std::int32_t n = -1;
  friend bool operator==(const Inner&, const Inner&) = default;
};

// Only a is required; the other fields may be absent from the input. The defaulted comparison
// covers each member, so the round trip below checks the whole struct.
struct Outer {
  std::string a;
  std::optional<Inner> inner;
  std::vector<Inner> list;
  Color color = Color::Red;
  Value extra;
  std::uint8_t small = 0;
  friend bool operator==(const Outer&, const Outer&) = default;
};

}  // namespace

// A specialization must stand in a namespace that encloses its primary template, so the unnamed
// namespace is closed before these and reopened after them.
template <>
struct Enum<Color> {
  // Unknown variant messages list the names in this order.
  static constexpr Variant<Color> variants[] = {{"red", Color::Red}, {"green", Color::Green}, {"blue", Color::Blue}};
};
template <>
struct Record<Inner> {
  static constexpr std::string_view expecting = "struct Inner";
  static constexpr Field<Inner> fields[] = {required<&Inner::n>("n")};
};
template <>
struct Record<Outer> {
  static constexpr std::string_view expecting = "struct Outer";
  // The order matters twice: members are written in it, and an array given instead of an object is
  // matched to it by position. ["x"] is accepted because it fills a and nothing after a is
  // required.
  static constexpr Field<Outer> fields[] = {
      required<&Outer::a>("a"),    field<&Outer::inner>("inner"), field<&Outer::list>("list"),
      field<&Outer::color>("color"), field<&Outer::extra>("extra"), field<&Outer::small>("small"),
  };
};

namespace {

template <class T>
std::string error_of(const Result<T, Error>& r) {
  return r ? std::string("ok") : r.error().text();
}

TEST(Records, WriteAndReadBack) {
  // Objects compare member by member in order. The text has the keys of extra sorted and is read
  // back in document order, so o.extra must be sorted too for the two to be equal.
  Outer o{"x", Inner{7}, {Inner{1}, Inner{-2}}, Color::Blue, *parse(R"({"z":[1,"2"],"a":null})"), 255};
  const std::string text = to_text(o);
  EXPECT_EQ(text, R"({"a":"x","inner":{"n":7},"list":[{"n":1},{"n":-2}],"color":"blue","extra":{"a":null,"z":[1,"2"]},"small":255})");
  EXPECT_EQ(*from_text<Outer>(text), o);
  EXPECT_EQ(*from_value<Outer>(*parse(text)), o);
  EXPECT_EQ(to_text(Outer{"y", std::nullopt, {}, Color::Red, Value(), 0}),
            R"({"a":"y","inner":null,"list":[],"color":"red","extra":null,"small":0})");
}

TEST(Records, TextAndValueReportFaultsInTheirOwnOrder) {
  // Text takes members in document order, a sorted value in key order.
  const std::string_view text = R"({"small":300,"color":"pink","a":"x"})";
  // The text reader meets small first and stops at the last digit of 300, column 12. The sorted
  // tree gives a, color, small, so there "pink" is the first fault.
  EXPECT_EQ(error_of(from_text<Outer>(text)), "invalid value: integer `300`, expected u8 at line 1 column 12");
  EXPECT_EQ(error_of(from_value<Outer>(*parse(text))), "unknown variant `pink`, expected one of `red`, `green`, `blue`");
  // Nested records and positional arrays follow the same rules at every level.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"a":"x","inner":{}})", "missing field `n`"},
      {R"({"a":"x","inner":[]})", "invalid length 0, expected struct Inner with 1 element"},
      {R"({"a":"x","list":[{"n":1},{"n":1.5}]})", "invalid type: floating point `1.5`, expected i32"},
      {R"({"a":"x","list":{}})", "invalid type: map, expected a sequence"},
      {R"({"a":"x","inner":[1,2]})", "invalid length 2, expected fewer elements in array"},
      {R"({"a":"x","color":{"blue":null}})", "ok"},
      {R"({"a":"x","extra":{"deep":[{"x":1}]}})", "ok"},
      {R"(["x"])", "ok"},
      {R"(["x",null,[],"green",{},0,"extra element"])", "invalid length 7, expected fewer elements in array"},
      {R"(true)", "invalid type: boolean `true`, expected struct Outer"},
      {R"(-2.5)", "invalid type: floating point `-2.5`, expected struct Outer"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(error_of(from_value<Outer>(*parse(in))), out) << in;
}

TEST(Records, FreeValuesKeepDocumentOrderFromText) {
  auto o = from_text<Outer>(R"({"a":"x","extra":{"b":1,"a":2,"b":3}})");
  ASSERT_TRUE(o);
  ASSERT_EQ(o->extra.as_object().size(), 3u);
  EXPECT_EQ(o->extra.as_object()[0].key, "b");
}

TEST(Maps, EachReaderStatesItsDuplicateRule) {
  const std::string_view text = R"({"k":1,"j":2,"k":3})";
  std::map<std::string, std::int64_t> m;
  Reader later(text, kRecordMaxDepth);
  ASSERT_TRUE(read_map(later, m, Duplicates::LaterWins));
  EXPECT_EQ(m, (std::map<std::string, std::int64_t>{{"j", 2}, {"k", 3}}));

  std::unordered_map<std::string, std::int64_t> h;
  Reader refuse(text, kRecordMaxDepth);
  // The repeat is reported at column 17, the colon after the second "k", so before its value is
  // read.
  auto r = read_map(refuse, h, Duplicates::Refuse);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "duplicate field `k` at line 1 column 17");

  Reader wrong("[1]", kRecordMaxDepth);
  auto w = read_map(wrong, m, Duplicates::Refuse);
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error().message, "invalid type: sequence, expected a map");
  EXPECT_EQ(to_text(std::map<std::string, bool>{{"b", true}, {"a", false}}), R"({"a":false,"b":true})");
}

// The newline is escaped, which keeps the message on one line. With a single candidate the words
// "one of" are dropped.
TEST(Vocabulary, DescriptionsStayOneLine) {
  EXPECT_EQ(describe_string("a\"b\nc"), R"(string "a\"b\nc")");
  EXPECT_EQ(describe_number(Number::from_i64(-3)), "integer `-3`");
  EXPECT_EQ(describe_number(Number::from_f64(2)), "floating point `2.0`");
  const std::string_view one[] = {"only"};
  EXPECT_EQ(unknown_variant("x", one), "unknown variant `x`, expected `only`");
}

}  // namespace
}  // namespace velnor::json
