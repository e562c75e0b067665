/*
 * Follows decorations from their JSON text to the final list of a message. Explicit decorations
 * are read leniently, element by element; script rules add theirs when their conditions hold for
 * the message facts; the result is JSON in object form, or nullopt when nothing remains. The
 * smaller functions are tested first and decorate_message then combines explicit decorations and
 * rules under a cap of eight. Many expectations depend on order, because it decides which
 * decorations still find a place.
 */
#include "decorations/selection.h"

#include <gtest/gtest.h>

#include <string>

#include "decorations/script_validation.h"

namespace velnor {
namespace {

using D = Decoration;

// Holds the name of each decoration kind these tests build, so a decoration missing from a result
// was not dropped for its kind.
const EnabledKinds kAll{"background", "border", "text_style", "flare",     "animation", "effect",
                        "callout",    "label",  "spoiler",    "highlight", "pixel_map"};

// A function that returns a value cannot use ASSERT, so a bad script is reported by EXPECT and the
// test goes on with an empty Script.
Script script_of(std::string_view text) {
  auto s = validate_decoration_script(text);
  EXPECT_TRUE(s.has_value()) << text;
  return s ? std::move(*s) : Script{};
}

// The flags after text and sender are, in order, is_action, has_attachment and is_reply.
const MessageFacts kPlain{"ship it", "alice", false, false, false};

// Ten pairwise different valid decorations, as array elements.
const std::string kTen =
    R"(["label","1"],["label","2"],["label","3"],["label","4"],["label","5"],)"
    R"(["label","6"],["label","7"],["label","8"],["label","9"],["label","10"])";

// Two kinds of failure are kept apart: a text that is not one complete JSON array gives nothing at
// all, while an element that cannot be read or is not valid is skipped and its neighbours stay.
TEST(ExplicitDecorations, LenientReading) {
  // Eight valid elements without the surrounding brackets, so that rows can put others before and
  // after them.
  const std::string valid8 =
      R"(["spoiler"],["background","red"],["background","blue"],["border","red","solid"],)"
      R"(["effect","confetti"],["label","a"],["label","b"],["highlight","c"])";
  struct Case {
    const char* name;
    std::string text;
    std::size_t taken;
  };
  // In the last row three bad elements come first, then eight good ones and the label z. Skipped
  // elements use up no places, so the eight are taken and z is left out.
  const Case cases[] = {
      {"not JSON", "[", 0},
      {"an object", R"({"kind":"spoiler"})", 0},
      {"a number", "7", 0},
      {"trailing text", R"([["spoiler"]] x)", 0},
      {"trailing white space", "[[\"spoiler\"]] \n\t\r", 1},
      {"broken JSON after a good element", R"([["spoiler"], {])", 0},
      {"unreadable and invalid elements skipped", R"([1, {"kind":"sparkles"}, ["background","grey"], ["spoiler"]])", 1},
      {"first 8 of 10", "[" + valid8 + R"(,["effect","sparkle"],["label","z"]])", 8},
      {"3 bad then 9 good takes 8", R"([0,null,["flare",""],)" + valid8 + R"(,["label","z"]])", 8},
  };
  for (const auto& c : cases) EXPECT_EQ(read_explicit_decorations(c.text).size(), c.taken) << c.name;

  // The size alone would not tell which eight were taken; the first and last element show that the
  // order is kept and that it stops before z.
  const auto skipped = read_explicit_decorations(R"([0,null,["flare",""],)" + valid8 + R"(,["label","z"]])");
  ASSERT_EQ(skipped.size(), 8u);
  EXPECT_EQ(skipped.front(), D{D::Spoiler{}});
  EXPECT_EQ(skipped.back(), (D{D::Highlight{"c", ""}}));
}

TEST(ExplicitDecorations, NestingLimitCoversTheWholeText) {
  // The outer array is the first level; an element nesting 126 more levels reads (and is skipped), one
  // more level makes the whole text unreadable.
  const auto with_nested_element = [](std::size_t element_levels) {
    // The outer array adds one level: 126 element levels make 127 in all and can be read, while
    // 127 make 128 and cannot.
    return R"([["spoiler"],)" + std::string(element_levels, '[') + std::string(element_levels, ']') + "]";
  };
  EXPECT_EQ(read_explicit_decorations(with_nested_element(126)).size(), 1u);
  // Even the spoiler in front of the deep element is lost, because the limit applies to the whole
  // text.
  EXPECT_EQ(read_explicit_decorations(with_nested_element(127)).size(), 0u);
}

// add_decoration leaves the list as it was when the kind is not enabled, an equal decoration is
// already there or the list is full.
TEST(AddDecoration, AdmitsOnlyEnabledNewDecorationsUpToTheCap) {
  std::vector<D> list;
  const EnabledKinds labels{"label"};
  add_decoration(list, labels, D{D::Label{"a", ""}});
  add_decoration(list, labels, D{D::Label{"a", ""}});      // equal: dropped
  add_decoration(list, labels, D{D::Label{"a", "red"}});   // a field differs: kept
  add_decoration(list, labels, D{D::Label{"A", ""}});      // texts compare byte for byte
  add_decoration(list, labels, D{D::Spoiler{}});           // kind not enabled
  add_decoration(list, EnabledKinds{}, D{D::Label{"b", ""}});
  add_decoration(list, EnabledKinds{"Label", "sparkles"}, D{D::Label{"c", ""}});  // names compared exactly
  ASSERT_EQ(list.size(), 3u);
  // Three labels are already in the list, so "0" to "4" fill it up to eight and "5" to "9" are
  // turned away; that makes "4" the last.
  for (int i = 0; i < 10; ++i) add_decoration(list, labels, D{D::Label{std::to_string(i), ""}});
  ASSERT_EQ(list.size(), kMaxDecorationsPerMessage);
  EXPECT_EQ(list.back(), (D{D::Label{"4", ""}}));

  // Decorations of one kind may stand side by side if a field differs. A spoiler has no field that
  // could differ, so the second one is dropped and three remain.
  std::vector<D> borders;
  add_decoration(borders, kAll, D{D::Border{"red", "solid"}});
  add_decoration(borders, kAll, D{D::Border{"red", "glow"}});
  add_decoration(borders, kAll, D{D::Spoiler{}});
  add_decoration(borders, kAll, D{D::Spoiler{}});
  EXPECT_EQ(borders.size(), 3u);
}

TEST(DecorateMessage, ExplicitFirstThenMatchingRules) {
  // For the text "ship it" the first rule matches, the second does not, and the third has no
  // condition and applies to each message. Its label repeats the one of the first rule and must
  // appear once.
  const Script script = script_of(R"({"version":1,"rules":[
      {"when":{"word":"ship"},"apply":[["background","red"],["label","Ship"]]},
      {"when":{"word":"dock"},"apply":[["effect","confetti"]]},
      {"apply":[["label","Ship"],["spoiler"]]}]})");
  struct Case {
    const char* name;
    std::optional<std::string> explicit_json;
    EnabledKinds enabled;
    std::optional<std::string> expected;
  };
  // In the second row the explicit spoiler and label come first, so the rules add just the red
  // background. The output uses the object form even for array input and leaves out an empty
  // colour. When nothing remains the result is nullopt, not an empty array.
  const Case cases[] = {
      {"rules only", std::nullopt, kAll,
       R"([{"kind":"background","color":"red"},{"kind":"label","text":"Ship"},{"kind":"spoiler"}])"},
      {"explicit first, equal rule decoration dropped", R"([["spoiler"],{"kind":"label","text":"Ship"}])", kAll,
       R"([{"kind":"spoiler"},{"kind":"label","text":"Ship"},{"kind":"background","color":"red"}])"},
      {"explicit duplicates merged", R"([["effect","sparkle"],["effect","sparkle"]])", EnabledKinds{"effect"},
       R"([{"kind":"effect","name":"sparkle"}])"},
      {"disabled kinds never enter", R"([["background","blue"]])", EnabledKinds{"label"},
       R"([{"kind":"label","text":"Ship"}])"},
      {"explicit object gives nothing, rules still apply", R"({"kind":"spoiler"})", EnabledKinds{"spoiler"},
       R"([{"kind":"spoiler"}])"},
      {"explicit number", "3", EnabledKinds{"spoiler"}, R"([{"kind":"spoiler"}])"},
      {"explicit broken JSON", "[[\"effect\",\"confetti\"]", EnabledKinds{"spoiler"}, R"([{"kind":"spoiler"}])"},
      {"nothing enabled", R"([["spoiler"]])", EnabledKinds{}, std::nullopt},
      {"nothing left", R"([["pixel_map",1,1,["#000000"],"0"]])", EnabledKinds{"animation"}, std::nullopt},
  };
  for (const auto& c : cases) {
    // Both branches are spelled as an optional view to share one type, and a missing text stays
    // distinct from an empty one. The view points into the row, which outlives the call.
    const auto explicit_view =
        c.explicit_json ? std::optional<std::string_view>(*c.explicit_json) : std::optional<std::string_view>();
    EXPECT_EQ(decorate_message(explicit_view, &script, c.enabled, kPlain), c.expected) << c.name;
  }
  // A null script means there are no rules; explicit decorations are still handled.
  EXPECT_EQ(decorate_message(std::nullopt, nullptr, kAll, kPlain), std::nullopt);
  EXPECT_EQ(decorate_message(R"([["spoiler"]])", nullptr, kAll, kPlain), R"([{"kind":"spoiler"}])");
}

TEST(DecorateMessage, CapOfEightAcrossExplicitAndRules) {
  const Script script = script_of(R"({"version":1,"rules":[{"apply":[["spoiler"]]}]})");
  const std::string ten = "[" + kTen + "]";
  // The explicit labels "1" to "8" take all places, so the spoiler from the rule finds none.
  const auto full = decorate_message(ten, &script, kAll, kPlain);
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->find("spoiler"), std::string::npos);
  // The closing bracket in the search text makes sure that label 8 is the last element.
  EXPECT_NE(full->find(R"({"kind":"label","text":"8"}])"), std::string::npos);
  EXPECT_EQ(full->find(R"("9")"), std::string::npos);

  // Three unreadable or invalid elements do not use places: elements 4 to 11 are taken.
  const auto skipping = decorate_message(R"([1,["label",""],["sparkles"],)" + kTen + "]", nullptr, kAll, kPlain);
  ASSERT_TRUE(skipping.has_value());
  EXPECT_NE(skipping->find(R"({"kind":"label","text":"8"}])"), std::string::npos);

  // Eight decorations of a kind not enabled use up the explicit places; one of an enabled kind after them
  // is not looked at. The rules still fill the list.
  const std::string eight_disabled = R"([["effect","sparkle"],["effect","fireworks"],["effect","confetti"],)"
                                     R"(["animation","glow"],["animation","pulse"],["animation","shake"],)"
                                     R"(["animation","bounce"],["animation","shimmer"],["label","late"]])";
  const EnabledKinds labels_and_spoilers{"label", "spoiler"};
  EXPECT_EQ(decorate_message(eight_disabled, &script, labels_and_spoilers, kPlain), R"([{"kind":"spoiler"}])");
  // parse_message_decorations counts the same way: the first eight valid elements are taken before
  // the enabled kinds are considered, so the late label is not reached.
  EXPECT_EQ(parse_message_decorations(eight_disabled, labels_and_spoilers), std::nullopt);
}

TEST(DecorateMessage, RulesTestTheMessageFacts) {
  const Script script = script_of(R"({"version":1,"rules":[
      {"when":{"is_reply":false},"apply":[["label","top"]]},
      {"when":{"sender_is":"Alice","has_attachment":true},"apply":[["label","alice file"]]},
      {"when":{"prefix":"\u00c4rger"},"apply":[["label","grumpy"]]}]})");
  const EnabledKinds labels{"label"};
  // The sender matches despite its case. The message is a reply, so the first rule stays out.
  EXPECT_EQ(decorate_message(std::nullopt, &script, labels, MessageFacts{"hi", "ALICE", false, true, true}),
            R"([{"kind":"label","text":"alice file"}])");
  EXPECT_EQ(decorate_message(std::nullopt, &script, labels, MessageFacts{"\xC3\xA4RGER!", "bob", false, false, false}),
            R"([{"kind":"label","text":"top"},{"kind":"label","text":"grumpy"}])");
  // Each rule fails here: the message is a reply, comes from bob and does not start with the
  // prefix.
  EXPECT_EQ(decorate_message(std::nullopt, &script, labels, MessageFacts{"hi", "bob", false, false, true}),
            std::nullopt);
}

// The label a appears twice because this function only collects; equal decorations are not merged
// at this stage. "it" is found as a plain part of the text.
TEST(MatchingRuleDecorations, CopiesApplyListsOfMatchingRulesInOrder) {
  const Script script = script_of(R"({"version":1,"rules":[
      {"when":{"contains":"it"},"apply":[["label","a"],["label","b"]]},
      {"when":{"contains":"nope"},"apply":[["label","c"]]},
      {"apply":[["label","a"]]}]})");
  const std::vector<D> expected = {D{D::Label{"a", ""}}, D{D::Label{"b", ""}}, D{D::Label{"a", ""}}};
  EXPECT_EQ(matching_rule_decorations(script.rules, kPlain), expected);
}

// Unlike decorate_message, this function keeps equal decorations, so the label x appears twice.
// The spoiler falls out for its kind and the empty label for its content.
TEST(ParseMessageDecorations, KeepsTheFirstEightValidOfEnabledKinds) {
  const EnabledKinds labels{"label"};
  EXPECT_EQ(parse_message_decorations(R"([["label","x"],["label","x"],["spoiler"],["label",""]])", labels),
            R"([{"kind":"label","text":"x"},{"kind":"label","text":"x"}])");
  EXPECT_EQ(parse_message_decorations(R"([["spoiler"]])", EnabledKinds{}), std::nullopt);
  EXPECT_EQ(parse_message_decorations("not json", kAll), std::nullopt);
  EXPECT_EQ(parse_message_decorations("[]", kAll), std::nullopt);
  const auto ten = parse_message_decorations("[" + kTen + "]", kAll);
  ASSERT_TRUE(ten.has_value());
  EXPECT_NE(ten->find(R"({"kind":"label","text":"8"}])"), std::string::npos);
  EXPECT_EQ(ten->find(R"("9")"), std::string::npos);
}

}  // namespace
}  // namespace velnor
