/*
 * Table-driven checks feed JSON text to read_note_ops and read_note_state and compare the result
 * with hand-built values, or only expect a refusal. Accepted rows assert success first, printing
 * the input and the reader's error, and then compare the whole value. Both readers take records as
 * objects or as positional arrays, ignore unknown members and refuse text after the value. What is
 * checked here is form alone, so odd ids and anchors still read.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/content/note_records.h"

namespace velnor {
namespace {

// The arguments follow the positional form after its tag: s, c, a, x. An empty a is also what the
// reader must produce when the object form leaves a out, as the row with only s, c and x expects.
NoteOp ins(std::string s, std::uint64_t c, std::string a, std::string x) {
  return NoteOp{NoteOp::Insert{std::move(s), c, std::move(a), std::move(x)}};
}
NoteOp del(std::string s, std::uint64_t c, std::uint32_t n) { return NoteOp{NoteOp::Delete{std::move(s), c, n}}; }

TEST(NoteReaders, OperationListsThatRead) {
  const struct {
    const char* text;
    std::vector<NoteOp> want;
  } cases[] = {
      {"[]", {}},
      {" \t\r\n[] \n", {}},
      {R"([{"k":"i","s":"a1","c":3,"x":"hi"}])", {ins("a1", 3, "", "hi")}},
      {R"([{"s":"a1","c":0,"n":2,"zz":[1,{}],"k":"d"}])", {del("a1", 0, 2)}},
      {R"([{"k":"d","s":"a","c":18446744073709551615,"n":4294967295}])", {del("a", 18446744073709551615u, 4294967295u)}},
      {R"([["d","a",1,2],["i","b",5,"","x"],["i","b",6,"b.5","y"]])",
       {del("a", 1, 2), ins("b", 5, "", "x"), ins("b", 6, "b.5", "y")}},
      // Forms only: the event's validation refuses what follows, not the reader.
      {R"([{"k":"i","s":"UPPER","c":1,"a":"no anchor","x":""}])", {ins("UPPER", 1, "no anchor", "")}},
  };
  // ASSERT_TRUE ends the test at the first row that fails to read, so the dereference below it is
  // reached only with a value present.
  for (const auto& c : cases) {
    auto got = read_note_ops(c.text);
    ASSERT_TRUE(got) << c.text << ": " << got.error().text();
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

TEST(NoteReaders, OperationListsRefused) {
  const char* const cases[] = {
      "",
      "  \n",
      R"({"k":"d","s":"a","c":1,"n":1})",                     // an object, not a list
      R"([{"k":"i","s":"a","c":1}])",                          // no x
      R"([{"k":"D","s":"a","c":1,"n":1}])",                    // tags are case-sensitive
      R"([{"k":1,"s":"a","c":1,"n":1}])",                      // index tags belong to content events only
      R"([{"s":"a","c":1,"n":1}])",                            // no tag
      R"([{"k":"d","k":"d","s":"a","c":1,"n":1}])",            // tag twice
      R"([{"k":"d","s":"a","c":1,"n":4294967296}])",           // n beyond u32, never truncated
      R"([{"k":"d","s":"a","c":-1,"n":1}])",
      R"([{"k":"d","s":"a","c":1.0,"n":1}])",
      R"([{"k":"d","s":"a","c":"1","n":1}])",
      R"([{"k":"d","s":null,"c":1,"n":1}])",
      R"([{"k":"d","s":"a","s":"b","c":1,"n":1}])",
      R"([["i","a",1]])",                                     // x only after an explicit a
      R"([[]])",
      R"([["d","a",1,2,3]])",
      R"([5])",
      R"([] x)",
      "[]]",
  };
  for (const char* text : cases) EXPECT_FALSE(read_note_ops(text)) << text;
}

TEST(NoteReaders, NestingLimit) {
  // The outer list is level 1 and the operation object level 2, so levels - 2 brackets make up the
  // rest: nested(127) opens 125 arrays and must read, nested(128) opens 126 and must not. Calling
  // it with less than 2 would turn the count negative before the cast to size_t.
  const auto nested = [](int levels) {
    // An unknown member holding arrays nested to `levels` levels in all.
    std::string inner = std::string(static_cast<std::size_t>(levels - 2), '[') + std::string(static_cast<std::size_t>(levels - 2), ']');
    return R"([{"k":"d","s":"a","c":1,"n":1,"z":)" + inner + "}]";
  };
  EXPECT_TRUE(read_note_ops(nested(127)));
  EXPECT_FALSE(read_note_ops(nested(128)));
}

TEST(NoteReaders, StatesThatRead) {
  const struct {
    const char* text;
    // Runs come first, then the vec map. Keys repeated inside vec are allowed and the last wins: b
    // is 3 and then 9, and 9 is expected. A repeated runs member, by contrast, is refused in
    // StatesRefused.
    NoteState want;
  } cases[] = {
      {"{}", {}},
      {"[]", {}},
      {R"({"runs":[{"s":"a","c":1,"n":2},["b",0,4294967295]],"vec":{"b":3,"a":7,"b":9}})",
       {{{"a", 1, 2}, {"b", 0, 4294967295u}}, {{"a", 7}, {"b", 9}}}},
      {R"([[["a",1,0]]])", {{{"a", 1, 0}}, {}}},
      {R"({"vec":{"a":18446744073709551615},"other":null} )", {{}, {{"a", 18446744073709551615u}}}},
  };
  for (const auto& c : cases) {
    auto got = read_note_state(c.text);
    ASSERT_TRUE(got) << c.text << ": " << got.error().text();
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

TEST(NoteReaders, StatesRefused) {
  // Leaving runs out gives an empty list, but an explicit null is an error, as is a vec written as
  // an array.
  const char* const cases[] = {
      "",
      R"({"runs":[],"runs":[]})",
      R"({"runs":[{"s":"a","c":1}]})",
      R"({"runs":null})",
      R"({"vec":[]})",
      R"({"vec":{"a":-1}})",
      R"({"vec":{"a":1.5}})",
      R"([[],{},1])",
      R"("state")",
      R"({} {})",
  };
  for (const char* text : cases) EXPECT_FALSE(read_note_state(text)) << text;
}

}  // namespace
}  // namespace velnor
