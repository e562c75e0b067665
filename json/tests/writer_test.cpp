/*
 * Fixes the exact bytes the writer produces for strings, doubles, and the compact and pretty
 * layouts. Output is appended to a string owned by the caller, and the Writer places commas and
 * indentation from the order of its calls.
 */
#include "json/writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "json/value.h"

namespace velnor::json {
namespace {

// The control string is given an explicit length of 4, because its first byte is NUL and would
// otherwise end it.
TEST(JsonWriteStr, EscapesOnlyQuoteBackslashAndControls) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string_view("\x00\x01\x0b\x1f", 4), R"("\u0000\u0001\u000b\u001f")"},
      {"/\x7F", "\"/\x7F\""},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},
  };
  for (const auto& [in, out] : cases) {
    // The prefix shows that the function appends and leaves existing text alone.
    std::string s = "prefix:";
    json_write_str(s, in);
    EXPECT_EQ(s, "prefix:" + std::string(out));
  }
}

TEST(WriteF64, ShortestRoundTripWithFractionOnIntegralValues) {
  const std::pair<double, std::string_view> cases[] = {
      {1.0, "1.0"},
      {-0.0, "-0.0"},
      {0.0, "0.0"},
      {5.0, "5.0"},
      {2.5, "2.5"},
      {0.1, "0.1"},
      {1.0000000000000002, "1.0000000000000002"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.5e300, "1.5e300"},
      {1e-5, "0.00001"},
      {1.5e-7, "1.5e-7"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
      {std::nan(""), "null"},
  };
  for (const auto& [in, out] : cases) {
    std::string s;
    write_f64(s, in);
    EXPECT_EQ(s, out);
    // Non-finite values are written as null, so there is no number to read back. -0.0 and 0.0
    // compare equal here; the sign of zero is checked only by the text above.
    if (std::isfinite(in)) {
      EXPECT_EQ(std::strtod(s.c_str(), nullptr), in) << s;
    }
  }
}

TEST(Writer, CompactInDeclaredOrder) {
  std::string out;
  Writer w(out);
  // Keys come out in call order, z before a, unlike the sorted output of to_json. Raw text is
  // copied in as it stands.
  w.begin_object().key("z").i64(-3).key("a").u64(18446744073709551615ull).key("list").begin_array();
  w.string("x").null().boolean(false).begin_object().end_object().end_array();
  w.key("raw").raw(R"({"k":1})").key("f").f64(1).end_object();
  EXPECT_EQ(out, R"({"z":-3,"a":18446744073709551615,"list":["x",null,false,{}],"raw":{"k":1},"f":1.0})");
}

TEST(Writer, PrettyWithTwoSpaces) {
  std::string out;
  Writer w(out, Writer::Style::Pretty);
  w.begin_object().key("serverUrl").string("https://x").key("empty").begin_array().end_array();
  w.key("list").begin_array().string("a").begin_object().key("k").boolean(true).end_object().end_array();
  w.end_object();
  EXPECT_EQ(out,
            "{\n"
            "  \"serverUrl\": \"https://x\",\n"
            "  \"empty\": [],\n"
            "  \"list\": [\n"
            "    \"a\",\n"
            "    {\n"
            "      \"k\": true\n"
            "    }\n"
            "  ]\n"
            "}");
  EXPECT_EQ(to_json_pretty(Value::object()), "{}");
}

}  // namespace
}  // namespace velnor::json
