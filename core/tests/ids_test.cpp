/*
 * Checks the id helpers: hex text, random ids behind a prefix, the fallback to a default
 * workspace, and the filling of {{name}} placeholders from a locked map of variables. The
 * functions are called directly, without a fixture, and most templates run as a table of input and
 * expected text.
 */
#include "core/ids.h"

#include <gtest/gtest.h>

#include <regex>

namespace velnor {
namespace {

TEST(Ids, HexRendering) {
  std::string out = "x";
  const std::uint8_t bytes[] = {0x00, 0x0F, 0xA0, 0xFF};
  // The digits are appended, so the x already there stays; an empty input adds nothing.
  fmt_u128_hex(bytes, out);
  EXPECT_EQ(out, "x000fa0ff");
  std::string empty;
  fmt_u128_hex({}, empty);
  EXPECT_EQ(empty, "");
}

TEST(Ids, RandomIdShape) {
  const std::regex shape("msg:[0-9a-f]{32}");
  auto a = new_random_id("msg:");
  auto b = new_random_id("msg:");
  ASSERT_TRUE(a && b);
  // 4 characters of msg: and 32 hex digits.
  EXPECT_EQ(a->size(), 36u);
  EXPECT_TRUE(std::regex_match(*a, shape)) << *a;
  EXPECT_NE(*a, *b);
  EXPECT_EQ(new_random_id("self:")->size(), 37u);
}

ConvMeta meta_in_workspace(const char* workspace_id) {
  ConvMeta m;
  m.workspace_id = workspace_id;
  return m;
}

TEST(Ids, WorkspaceOrDefault) {
  EXPECT_EQ(workspace_or_default(meta_in_workspace("  ws:1  ")), "  ws:1  ");
  EXPECT_EQ(workspace_or_default(meta_in_workspace("")), "ws:default");
  EXPECT_EQ(workspace_or_default(meta_in_workspace("\t  ")), "ws:default");
  // These bytes are U+3000, the ideographic space: a blank beyond ASCII counts as empty too.
  EXPECT_EQ(workspace_or_default(meta_in_workspace("\xE3\x80\x80")), "ws:default");
}

TEST(Ids, ExpandTemplate) {
  // The empty name is a variable like the other: {{}} becomes EMPTY, while {{ city }} stays, since
  // blanks inside the braces are not trimmed.
  Locked<ScheduledVars> vars(ScheduledVars{{"city", "Oslo"}, {"", "EMPTY"}});
  const std::pair<std::string, std::string> cases[] = {
      {"Weather in {{city}}: {{city}}!", "Weather in Oslo: Oslo!"},
      {"Hi {{name}}", "Hi {{name}}"},
      {"a {{city", "a {{city"},
      {"{{{{city}}}}", "{{Oslo}}"},
      {"{{ city }}", "{{ city }}"},
      {"x{{}}y", "xEMPTYy"},
      {"plain text", "plain text"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(expand_template(vars, in), out) << in;
  Locked<ScheduledVars> none;
  EXPECT_EQ(expand_template(none, "Hi {{name}}"), "Hi {{name}}");
}

TEST(Ids, ExpandTemplateIsOnePassPerVariable) {
  // "a" comes before "b" in the map's order: a's value holding {{b}} is expanded by b's pass; b's value
  // holding {{a}} is not expanded again, and a value never re-expands itself.
  Locked<ScheduledVars> vars(ScheduledVars{{"a", "[{{b}}]"}, {"b", "<{{a}}>"}});
  // Step by step, {{a}} becomes [{{b}}] and then [<{{a}}>], when a's turn is over.
  EXPECT_EQ(expand_template(vars, "{{a}}"), "[<{{a}}>]");
  Locked<ScheduledVars> self(ScheduledVars{{"x", "{{x}}{{x}}"}});
  EXPECT_EQ(expand_template(self, "{{x}}"), "{{x}}{{x}}");
}

}  // namespace
}  // namespace velnor
