/*
 * Checks the JSON reader both as whole-text parsing into a Value and as a pull interface driven
 * call by call. The text tables go through roundtrip, so one string comparison covers acceptance,
 * number form, escape decoding and error position. The pull tests follow the order a Reader needs:
 * begin a container, step to the next entry, then read or skip one value, until the step gives
 * false. The last tests cover the Value tree, its two object modes and its builder calls.
 */
#include "json/reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/value.h"
#include "json/writer.h"

namespace velnor::json {
namespace {

// Parses `text` (document order) and writes it back compactly, or gives the error text.
std::string roundtrip(std::string_view text, std::size_t depth = kRecordMaxDepth) {
  auto v = parse(text, {depth, ObjectMode::Document});
  if (!v) return "error: " + v.error().text();
  return to_json(*v);
}

// -0 is taken as an integer and loses its sign, 1e2 is a float and comes back as 100.0, and 1e-400
// underflows to 0.0 instead of being refused. The escaped surrogates D83D and DE00 join into
// U+1F600, written as four UTF-8 bytes.
TEST(Reader, AcceptsStrictJson) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {" \t\r\n{\"a\" : [1, -2, 3.5, true, false, null, \"x\"]} \n", R"({"a":[1,-2,3.5,true,false,null,"x"]})"},
      {"[]", "[]"},
      {"{}", "{}"},
      {"\"\"", "\"\""},
      {"0", "0"},
      {"-0", "0"},
      {"18446744073709551615", "18446744073709551615"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"1e2", "100.0"},
      {"1E-2", "0.01"},
      {"2.50", "2.5"},
      {"1e-400", "0.0"},
      {R"("\"\\\/\b\f\n\r\t\u0041\u00e9\ud83d\ude00")", "\"\\\"\\\\/\\b\\f\\n\\r\\tA\xC3\xA9\xF0\x9F\x98\x80\""},
      {"\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(roundtrip(in), out) << in;
}

// Columns start at 1; input that ends early gives the column of its last byte, or 0 if there is
// none. "[1,]" is reported at column 4, the bracket, not at the comma. Invalid UTF-8 is placed at
// the first byte of its sequence. A leading zero ends the number, so "01" is a value with trailing
// characters.
TEST(Reader, RefusesWhatRfc8259Refuses) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "unexpected end of input at line 1 column 0"},
      {"   ", "unexpected end of input at line 1 column 3"},
      {"\xEF\xBB\xBF{}", "byte-order mark is not allowed at line 1 column 1"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"[1 2]", "expected ',' or ']' at line 1 column 4"},
      {"{\"a\" 1}", "expected ':' at line 1 column 6"},
      {"{a:1}", "expected a string key at line 1 column 2"},
      {"// c\n{}", "expected a value at line 1 column 1"},
      {"{}\n/* c */", "trailing characters at line 2 column 1"},
      {"\x0C{}", "expected a value at line 1 column 1"},  // form feed is no JSON white space
      {"[\n\n  nul]", "invalid literal at line 3 column 6"},
      {"01", "trailing characters at line 1 column 2"},
      {"-", "unexpected end of input at line 1 column 1"},
      {"1.", "unexpected end of input at line 1 column 2"},
      {"1.e3", "invalid number at line 1 column 3"},
      {"+1", "expected a value at line 1 column 1"},
      {".5", "expected a value at line 1 column 1"},
      {"1e", "unexpected end of input at line 1 column 2"},
      {"NaN", "expected a value at line 1 column 1"},
      {"1e400", "number out of range at line 1 column 5"},
      {"-1e400", "number out of range at line 1 column 6"},
      {"\"a\tb\"", "control character in string at line 1 column 3"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\u12g4\"", "invalid escape at line 1 column 6"},
      {"\"\\ud800\"", "unpaired surrogate in escape at line 1 column 7"},
      {"\"\\ud800\\u0041\"", "unpaired surrogate in escape at line 1 column 13"},
      {"\"\\udc00\"", "unpaired surrogate in escape at line 1 column 7"},
      {"\"\xC0\xAF\"", "invalid UTF-8 in string at line 1 column 2"},          // overlong
      {"\"\xED\xA0\x80\"", "invalid UTF-8 in string at line 1 column 2"},      // encoded surrogate
      {"\"\xF4\x90\x80\x80\"", "invalid UTF-8 in string at line 1 column 2"},  // above U+10FFFF
      {"\"\xE2\x82\"", "invalid UTF-8 in string at line 1 column 2"},          // truncated
      {"\"abc", "unexpected end of input at line 1 column 4"},
      {"\"a\\", "unexpected end of input at line 1 column 3"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(roundtrip(in), std::string("error: ") + std::string(out)) << in;
}

// The inputs fail after a key, after an array element and at the first byte, so copied text would
// show on any of these paths. Record errors differ: they do name the faulty value.
TEST(Reader, ErrorsNeverQuoteTheInput) {
  for (std::string_view in : {"{\"secret-key-material\" 1}", "[\"secret-key-material\" x]", "secret"}) {
    auto v = parse(in);
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().text().find("secret"), std::string::npos) << v.error().text();
  }
}

TEST(Reader, DepthLimitCountsOpenContainers) {
  // The bracket that breaks the limit sits at column limit + 1, so with limit 127 the error is at
  // column 128.
  const auto nested = [](std::size_t n) { return std::string(n, '[') + std::string(n, ']'); };
  EXPECT_EQ(roundtrip(nested(127), 127), nested(127));
  EXPECT_EQ(roundtrip(nested(128), 127), "error: nesting too deep at line 1 column 128");
  EXPECT_EQ(roundtrip(nested(128), 128), nested(128));
  // Values that are skipped count as well.
  Reader r("[{\"x\":[[[]]]}]", 3);
  ASSERT_TRUE(r.begin_array());
  ASSERT_TRUE(*r.next_element());
  ASSERT_TRUE(r.begin_object());
  std::string_view key;
  ASSERT_TRUE(*r.next_member(key));
  // The array and the object already hold two of the three levels. The skipped value takes the
  // third with its first bracket and is refused at its second.
  auto skipped = r.skip_value();
  ASSERT_FALSE(skipped);
  EXPECT_EQ(skipped.error().message, "nesting too deep");
  // A huge nesting fails cleanly instead of exhausting the stack.
  EXPECT_FALSE(parse(std::string(100000, '['), {100000, ObjectMode::Document}));
}

TEST(Reader, PullInterfaceStepsThroughMembers) {
  Reader r(R"({"a\u0062":"x\ny","c":[1,{"d":null}],"e":2})", kRecordMaxDepth);
  ASSERT_TRUE(r.begin_object());
  std::string_view key;
  ASSERT_TRUE(*r.next_member(key));
  EXPECT_EQ(key, "ab");
  EXPECT_EQ(*r.read_string(), "x\ny");
  ASSERT_TRUE(*r.next_member(key));
  EXPECT_EQ(key, "c");
  // Skipping takes the object inside the array along, so the next step lands on "e", not on "d".
  ASSERT_TRUE(r.skip_value());
  ASSERT_TRUE(*r.next_member(key));
  EXPECT_EQ(key, "e");
  EXPECT_EQ(*r.read_number(), Number::from_u64(2));
  // False means that the closing brace has been consumed, which is why the depth is 0 below.
  EXPECT_FALSE(*r.next_member(key));
  EXPECT_TRUE(r.finish());
  EXPECT_EQ(r.depth(), 0u);
}

// White space around a value is left out, white space inside it is kept. The id is 2^64, one more
// than a u64 holds, yet its digits come through unchanged.
TEST(Reader, RawValuesAreTheirTextAsWritten) {
  Reader r(R"({"id": 18446744073709551616 , "s":"a\u0062", "o": { "k" : [1, 2.50e1] }, "n":null})", kValueMaxDepth);
  ASSERT_TRUE(r.begin_object());
  std::string_view key;
  std::vector<std::string> raws;
  while (*r.next_member(key)) raws.emplace_back(*r.read_raw());
  EXPECT_TRUE(r.finish());
  EXPECT_EQ(raws, (std::vector<std::string>{"18446744073709551616", R"("a\u0062")", R"({ "k" : [1, 2.50e1] })", "null"}));
  Reader bad("[1,]", kValueMaxDepth);
  EXPECT_FALSE(bad.read_raw()) << "a raw value is checked like any other";
}

TEST(Reader, NumbersBeyondADoublesRangeCanBePassedOver) {
  const std::string_view text = R"({"id": 1e400, "v": [-1e400, 1e-400, 2]})";
  Reader strict(text, kValueMaxDepth);
  EXPECT_FALSE(strict.skip_value()) << "refused unless asked otherwise";

  Reader raw(text, kValueMaxDepth);
  raw.pass_numbers_beyond_range();
  ASSERT_TRUE(raw.begin_object());
  std::string_view key;
  std::vector<std::string> raws;
  while (*raw.next_member(key)) raws.emplace_back(*raw.read_raw());
  EXPECT_EQ(raws, (std::vector<std::string>{"1e400", "[-1e400, 1e-400, 2]"}));

  Reader tree(text, kValueMaxDepth);
  tree.pass_numbers_beyond_range();
  auto v = read_value(tree, ObjectMode::Sorted);
  ASSERT_TRUE(v) << v.error().text();
  // In the tree a number beyond the range becomes null, where the raw text above kept 1e400.
  // 1e-400 is not such a number: it underflows to 0.0.
  EXPECT_EQ(to_json(*v), R"({"id":null,"v":[null,0.0,2]})");
  Reader malformed("[1e400x]", kValueMaxDepth);
  malformed.pass_numbers_beyond_range();
  EXPECT_FALSE(malformed.skip_value()) << "the token's form is still checked";
}

// A token without fraction or exponent stays an integer while it fits i64 or u64; 2^63 is the
// first that needs u64. A fraction or exponent makes a float even of a whole value, as in 1e0.
TEST(Reader, NumbersAreClassifiedByTheirToken) {
  const auto num = [](std::string_view t) { return *parse(t)->as_number().to_i64(); };
  EXPECT_EQ(num("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(num("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(parse("9223372036854775808")->as_number(), Number::from_u64(9223372036854775808ull));
  EXPECT_TRUE(parse("1.0")->as_number().is_float());
  EXPECT_TRUE(parse("1e0")->as_number().is_float());
  // Beyond u64 and i64 an integer token is kept as a float.
  EXPECT_TRUE(parse("18446744073709551616")->as_number().is_float());
  EXPECT_TRUE(parse("-9223372036854775809")->as_number().is_float());
}

// Document mode keeps the three members as written. Sorted mode orders them by key and keeps the
// last "b". Both give 3 for "b", because find searches from the end.
TEST(Value, ObjectModes) {
  const std::string_view text = R"({"b":1,"a":2,"b":3})";
  auto doc = parse(text, {kRecordMaxDepth, ObjectMode::Document});
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->as_object().size(), 3u);
  EXPECT_EQ(doc->as_object()[0].key, "b");
  EXPECT_EQ(doc->as_object()[2].value, Value(3));
  auto sorted = parse(text, {kValueMaxDepth, ObjectMode::Sorted});
  ASSERT_TRUE(sorted);
  ASSERT_EQ(sorted->as_object().size(), 2u);
  EXPECT_EQ(sorted->as_object()[0].key, "a");
  EXPECT_EQ(sorted->as_object()[1].key, "b");
  EXPECT_EQ(*sorted->find("b"), Value(3));
  EXPECT_EQ(*doc->find("b"), Value(3));
  EXPECT_EQ(sorted->find("c"), nullptr);
  // Byte order, not code-point or locale order: "B" < "a" < "\xC3\xA9".
  EXPECT_EQ(to_json(*parse("{\"\xC3\xA9\":1,\"a\":2,\"B\":3}")), "{\"B\":3,\"a\":2,\"\xC3\xA9\":1}");
}

// The first set turns the null Value into an object. "a" and "m" are inserted before "z", and the
// second set of "z" replaces 1 by true in place.
TEST(Value, BuildAndWriteWithKeysSorted) {
  Value v;
  v.set("z", 1).set("a", Value::array().push_back("x").push_back(nullptr)).set("m", 2.0).set("z", true);
  EXPECT_EQ(to_json(v), R"({"a":["x",null],"m":2.0,"z":true})");
  // Members kept in document order are written sorted, the last of a repeated key winning.
  EXPECT_EQ(to_json(*parse(R"({"b":1,"a":{"d":1,"c":2},"b":3})", {kRecordMaxDepth, ObjectMode::Document})),
            R"({"a":{"c":2,"d":1},"b":3})");
  // JSON has no infinity, so the constructor leaves such a double as null.
  EXPECT_EQ(Value(std::numeric_limits<double>::infinity()), Value());
}

}  // namespace
}  // namespace velnor::json
