/*
 * Checks the two steps a decoration script passes: parse_decoration_script turns JSON text into a
 * Script or refuses it, and validate_decoration_script adds the limits on size, version, rule
 * count and rule content and reports the first failure as a code. The reader tests compare whole
 * Script values, which shows that the object and array spellings give equal results. The
 * validation tests compare codes, and several texts break two rules at once to fix the order of
 * the checks.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/tests/support/repeat.h"
#include "decorations/script_reader.h"
#include "decorations/script_validation.h"

namespace velnor {
namespace {

using D = Decoration;

// Drops the reader's error and keeps only whether there is a script, so a result can be compared
// with a plain Script and a refusal shows up as nullopt.
std::optional<Script> parse(std::string_view text) {
  auto s = parse_decoration_script(text);
  if (!s) return std::nullopt;
  return std::move(*s);
}

/// The outcome of validation as its code, or "ok".
std::string outcome(std::string_view text) {
  auto s = validate_decoration_script(text);
  // The std::string in the second branch gives both branches one type; a string literal and the
  // bare code might not have one.
  return s ? "ok" : std::string(script_error_code(s.error()));
}

// Repeats one rule n times inside a version 1 script; n of 0 gives an empty rule list. The text
// ends in exactly "]}", and a row further down cuts off those two characters to append another
// rule.
std::string rules_text(std::size_t n, std::string_view rule = R"({"apply":[["spoiler"]]})") {
  std::string s = R"({"version":1,"rules":[)";
  for (std::size_t i = 0; i < n; ++i) {
    // The comma goes before each rule but the first, since JSON allows none at the end of the
    // list.
    if (i) s += ',';
    s += rule;
  }
  return s + "]}";
}

using velnor::testing::repeat;

// Reading does not judge the content: version 2, version 4294967295 (the largest 32-bit value) and
// a rule with an empty apply list are all read, though validation refuses such scripts. Key order
// and white space around the text make no difference.
TEST(ScriptReader, ObjectAndArrayForms) {
  const Script empty_v1{1, {}};
  EXPECT_EQ(parse(R"({"version":1,"rules":[]})"), empty_v1);
  EXPECT_EQ(parse(R"({"rules":[],"version":1})"), empty_v1);
  EXPECT_EQ(parse(R"([1,[]])"), empty_v1);
  EXPECT_EQ(parse(" \t\r\n{\"version\":1,\"rules\":[]}\n"), empty_v1);
  EXPECT_EQ(parse(R"({"version":4294967295,"rules":[]})"), (Script{4294967295u, {}}));

  When w;
  w.word = "ship";
  w.is_reply = false;
  // The second rule stands for a missing "when" in the object text and for an empty one in the
  // array text; both must equal a default When.
  const Script full{2,
                    {Rule{w, {D{D::Background{"red"}}, D{D::Label{"Ship", "green"}}}},
                     Rule{When{}, {}}}};
  EXPECT_EQ(parse(R"({"version":2,"rules":[
      {"apply":[{"kind":"background","color":"red"},["label","Ship","green"]],
       "when":{"word":"ship","is_reply":false,"contains":null}},
      {"apply":[]}]})"),
            full);
  // In the array form the position names the field: null leaves a condition unset, so "ship" in
  // third place is the word and false in seventh place is is_reply.
  EXPECT_EQ(parse(R"([2,[[[null,null,"ship",null,null,null,false],[["background","red"],["label","Ship","green"]]],
                         [{},[]]]])"),
            full);
}

TEST(ScriptReader, WhenFields) {
  // Wraps the condition in a script with a single rule. A refused text gives nullopt, which
  // differs from a When without conditions.
  const auto when_of = [](std::string when) -> std::optional<When> {
    auto s = parse(R"({"version":1,"rules":[{"when":)" + when + R"(,"apply":[]}]})");
    if (!s) return std::nullopt;
    return s->rules.at(0).when;
  };
  When contains_x;
  contains_x.contains = "x";
  When prefix_x;
  prefix_x.prefix = "x";
  // A condition given as false or as an empty string must stay distinct from one not given;
  // otherwise is_reply false would turn into a rule that ignores replies altogether.
  When given_false;
  given_false.is_reply = false;
  When given_empty;
  given_empty.sender_is = "";
  // Four different letters fill the text fields, so two swapped positions in the array form cannot
  // go unnoticed.
  When all;
  all.contains = "a";
  all.prefix = "b";
  all.word = "c";
  all.sender_is = "d";
  all.is_action = true;
  all.has_attachment = false;
  all.is_reply = true;
  struct Case {
    const char* when;
    std::optional<When> expected;
  };
  // An array may stop early, leaving the later fields unset, but an eighth element is refused even
  // when it is null. Types are strict as well: 1 and "true" do not count as booleans.
  const Case cases[] = {
      {R"({"contains":null})", When{}},
      {"{}", When{}},
      {"[]", When{}},
      {R"(["x"])", contains_x},
      {R"([null,"x"])", prefix_x},
      {R"(["a","b","c","d",true,false,true])", all},
      {R"({"is_reply":true,"has_attachment":false,"is_action":true,"sender_is":"d","word":"c","prefix":"b","contains":"a"})",
       all},
      {R"({"is_reply":false})", given_false},
      {R"({"sender_is":""})", given_empty},
      {R"(["a","b","c","d",true,false,true,null])", std::nullopt},  // eighth element
      {R"({"contains":["x"]})", std::nullopt},
      {R"({"contains":1})", std::nullopt},
      {R"({"Contains":"x"})", std::nullopt},
      {R"({"is_reply":1})", std::nullopt},
      {R"({"is_reply":"true"})", std::nullopt},
      {R"({"contains":null,"contains":"x"})", std::nullopt},  // repeated even after null
      {"null", std::nullopt},
      {R"("x")", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(when_of(c.when), c.expected) << c.when;
}

// One fault anywhere refuses the whole script, for example an unknown decoration kind in the
// second rule after a good first one. Missing, repeated and unknown keys are all refused, and the
// version must be written as a plain integer, so 1.0 and 1e0 fail and 4294967296 is one too large.
TEST(ScriptReader, Refusals) {
  const char* const cases[] = {
      "",
      "   ",
      R"({"version":1})",
      R"({"rules":[]})",
      R"({"version":1,"rules":[],"extra":null})",
      R"({"version":1,"version":1,"rules":[]})",
      R"({"version":1,"rules":[],"rules":[]})",
      R"({"version":"1","rules":[]})",
      R"({"version":1.0,"rules":[]})",
      R"({"version":1e0,"rules":[]})",
      R"({"version":-1,"rules":[]})",
      R"({"version":4294967296,"rules":[]})",
      R"({"version":true,"rules":[]})",
      R"({"version":null,"rules":[]})",
      R"({"version":01,"rules":[]})",
      R"({"version":1,"rules":null})",
      R"({"version":1,"rules":{}})",
      R"({"version":1,"rules":{"apply":[]}})",
      R"([1])",
      R"([1,[],null])",
      R"("script")",
      R"({"version":1,"rules":[{"when":{}}]})",                        // rule without apply
      R"({"version":1,"rules":[{"when":null,"apply":[]}]})",
      R"({"version":1,"rules":[{"apply":[],"apply":[]}]})",
      R"({"version":1,"rules":[{"apply":[],"then":1}]})",
      R"({"version":1,"rules":[{"apply":null}]})",
      R"({"version":1,"rules":[{"apply":["spoiler"]}]})",               // a bare tag is no decoration
      R"({"version":1,"rules":[[{}]]})",                                // rule array of one element
      R"({"version":1,"rules":[[{},[],[]]]})",
      R"({"version":1,"rules":[{"apply":[]},{"apply":[{"kind":"sparkles"}]}]})",
      R"({"version":1,"rules":[]}x)",
      R"({"version":1,"rules":[]}{})",
      R"({"version":1,"rules":[],}",)",
      R"({"version":1,"rules":[,]})",
      "{\"version\":1,\"rules\":[{\"apply\":[[\"label\",\"a\tb\"]]}]}",  // raw control character
      R"(/* c */{"version":1,"rules":[]})",
      "\xEF\xBB\xBF{\"version\":1,\"rules\":[]}",                      // byte-order mark
  };
  for (const char* text : cases) EXPECT_FALSE(parse(text).has_value()) << text;
}

// A reader that recursed once per level without a limit could overflow the stack here and end the
// test process instead of returning a refusal. The second text opens 100000 levels, an object and
// an array per repetition, and closes none.
TEST(ScriptReader, DeepNestingFailsWithoutExhaustingTheStack) {
  EXPECT_FALSE(parse("[1," + repeat("[", 100000) + repeat("]", 100000) + "]").has_value());
  EXPECT_FALSE(parse(repeat("{\"version\":1,\"rules\":[", 50000)).has_value());
}

TEST(ScriptValidation, CodesInTheirOrder) {
  // This rule can be read but is not valid, since cyan is no background colour. It therefore gives
  // bad_rule, whereas an unknown kind already fails in the reader and gives bad_json.
  const std::string bad_rule = R"({"apply":[["background","cyan"]]})";
  struct Case {
    const char* name;
    std::string text;
    const char* code;
  };
  // The row with 40 rules takes the text of 39, removes the closing "]}" and adds the bad rule;
  // too_many_rules shows that the count is checked before the content. In the same way, version 2
  // is reported ahead of its bad rule. The text conditions tested at their limit hold up to 64
  // characters, so 64 two-byte letters still pass.
  const Case cases[] = {
      {"empty text", "", "bad_json"},
      {"no rules", R"({"version":1,"rules":[]})", "ok"},
      {"version 0", R"({"version":0,"rules":[]})", "bad_version"},
      {"version 2 whatever the rules", R"({"version":2,"rules":[)" + bad_rule + "]}", "bad_version"},
      {"32 rules", rules_text(32), "ok"},
      {"33 rules", rules_text(33), "too_many_rules"},
      {"40 rules, one bad", rules_text(39).substr(0, rules_text(39).size() - 2) + "," + bad_rule + "]}",
       "too_many_rules"},
      {"empty apply", rules_text(1, R"({"apply":[]})"), "bad_rule"},
      {"8 decorations", rules_text(1, R"({"apply":[)" + repeat(R"(["spoiler"],)", 7) + R"(["spoiler"]]})"), "ok"},
      {"9 decorations", rules_text(1, R"({"apply":[)" + repeat(R"(["spoiler"],)", 8) + R"(["spoiler"]]})"),
       "bad_rule"},
      {"cyan background", rules_text(1, bad_rule), "bad_rule"},
      {"unknown kind", rules_text(1, R"({"apply":[["sparkles"]]})"), "bad_json"},
      {"empty contains", rules_text(1, R"({"when":{"contains":""},"apply":[["spoiler"]]})"), "bad_rule"},
      {"contains of 64", rules_text(1, R"({"when":{"contains":")" + repeat("a", 64) + R"("},"apply":[["spoiler"]]})"),
       "ok"},
      {"contains of 65", rules_text(1, R"({"when":{"contains":")" + repeat("a", 65) + R"("},"apply":[["spoiler"]]})"),
       "bad_rule"},
      {"word of 64 two-byte letters",
       rules_text(1, R"({"when":{"word":")" + repeat("\xC3\xA4", 64) + R"("},"apply":[["spoiler"]]})"), "ok"},
      {"empty prefix", rules_text(1, R"({"when":[null,""],"apply":[["spoiler"]]})"), "bad_rule"},
      {"empty word", rules_text(1, R"({"when":{"word":""},"apply":[["spoiler"]]})"), "bad_rule"},
      {"sender_is of 65", rules_text(1, R"({"when":{"sender_is":")" + repeat("s", 65) + R"("},"apply":[["spoiler"]]})"),
       "bad_rule"},
      {"only is_reply", rules_text(1, R"({"when":{"is_reply":true},"apply":[["spoiler"]]})"), "ok"},
      {"trailing text", R"({"version":1,"rules":[]} x)", "bad_json"},
      {"trailing white space", "{\"version\":1,\"rules\":[]} \r\n\t\n", "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.text), c.code) << c.name;
  // One bad rule among good ones fails the script.
  EXPECT_EQ(outcome(R"({"version":1,"rules":[{"apply":[["spoiler"]]},)" + bad_rule + "]}"), "bad_rule");
}

TEST(ScriptValidation, SizeCapIsInBytesAndComesFirst) {
  // A valid script padded with trailing spaces to an exact byte length.
  const auto padded = [](std::size_t bytes) {
    std::string s = R"({"version":1,"rules":[]})";
    // The script takes 24 bytes, so padded(16384) adds 16360 spaces. The requested size must not
    // be smaller than the script, or the unsigned subtraction wraps.
    return s + std::string(bytes - s.size(), ' ');
  };
  EXPECT_EQ(outcome(padded(16384)), "ok");
  EXPECT_EQ(outcome(padded(16385)), "too_large");
  // This text is not JSON either, so too_large shows that the size is checked before reading.
  EXPECT_EQ(outcome(std::string(16385, 'x')), "too_large");
  // 8193 two-byte characters are 16386 bytes, even though they are fewer characters than the cap.
  const std::string label = R"({"version":1,"rules":[{"apply":[["label",")";
  const std::string tail = R"("]]}]})";
  // The label is also far longer than 64 characters, but the size check answers before the rules
  // are looked at.
  std::string big = label + repeat("\xC3\xA4", 8193) + tail;
  EXPECT_EQ(outcome(big), "too_large");
}

TEST(ScriptValidation, ReturnsTheScriptUnchanged) {
  // The condition keeps its capital D: validation must not hand back a lower-cased text.
  auto s = validate_decoration_script(R"([1,[[["Deploy"],[["label","Shipped","green"]]]]])");
  ASSERT_TRUE(s.has_value());
  When w;
  w.contains = "Deploy";
  EXPECT_EQ(*s, (Script{1, {Rule{w, {D{D::Label{"Shipped", "green"}}}}}}));
}

}  // namespace
}  // namespace velnor
