/*
 * Pins the event kind catalog as other code sees it: which ids carry each flag, which are on by
 * default, how lookup by id behaves, and the JSON written from it. The lists are compared whole
 * and in order, so adding, removing or moving a kind can fail here.
 */
#include "desktop/assistant/event_kinds.h"

#include <gtest/gtest.h>

#include "json/value.h"
#include "json/writer.h"

namespace velnor {
namespace {

TEST(EventKinds, CatalogFlags) {
  std::vector<std::string> carries, unscoped;
  for (const auto& k : EVENT_KINDS) {
    if (k.carries_content) carries.emplace_back(k.id);
    if (!k.is_conversation_scoped) unscoped.emplace_back(k.id);
  }
  EXPECT_EQ(carries, (std::vector<std::string>{"message", "mention", "reaction", "edit"}));
  EXPECT_EQ(unscoped, (std::vector<std::string>{"approval", "trust", "settings"}));
  EXPECT_EQ(default_event_kinds(),
            (std::vector<std::string>{"message", "mention", "reaction", "membership", "reroute", "focus"}));
  ASSERT_NE(find_event_kind("focus"), nullptr);
  // The run of eighteen spaces is part of the expected detail text; collapsing white space in the
  // catalog would fail this search.
  EXPECT_NE(find_event_kind("focus")->detail.find("(DN72)." + std::string(18, ' ') + "Metadata"), std::string::npos);
  EXPECT_NE(find_event_kind("focus")->detail.find("never the" + std::string(18, ' ') + "conversation"), std::string::npos);
  // Ids are matched with case, and an unknown id gives null.
  EXPECT_EQ(find_event_kind("Focus"), nullptr);
}

TEST(EventKinds, SerializedInCatalogOrderWithFixedMemberOrder) {
  std::string out;
  json::Writer w(out);
  serialize_event_kind(w);
  auto v = json::parse(out, {json::kValueMaxDepth, json::ObjectMode::Document});
  ASSERT_TRUE(v);
  const auto& kinds = v->as_array();
  ASSERT_EQ(kinds.size(), 14u);
  EXPECT_EQ(kinds.front().find("id")->as_string(), "message");
  EXPECT_EQ(kinds.back().find("id")->as_string(), "settings");
  std::vector<std::string> keys;
  for (const auto& m : kinds[0].as_object()) keys.push_back(m.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "label", "detail", "carriesContent", "isConversationScoped", "isDefaultOn"}));
  // The raw text is compared too, since parsing would hide a change in spacing between members.
  EXPECT_TRUE(out.starts_with(R"([{"id":"message","label":"New messages","detail":"Any message posted)")) << out;
}

}  // namespace
}  // namespace velnor
