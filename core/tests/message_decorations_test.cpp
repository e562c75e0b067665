/*
 * Checks which decorations a message ends up with once its channel's settings are applied. Every
 * test puts a channel's allowed kinds and script into the conversation cache, then passes a
 * message to apply_message_decorations and compares the JSON text that comes back, or nullopt when
 * nothing is to be shown. The result joins two sources: the decorations attached to the message,
 * cut down to the allowed kinds, and those the script's rules add. Parsed scripts are kept in the
 * state's decoration_cache, which the last test reads directly.
 */
#include "core/message_decorations.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "testing/core/core_fixture.h"

namespace velnor {
namespace {

using testing::CoreFixture;

const std::string kBorder = R"({"kind":"border","color":"teal","style":"glow"})";
const std::string kSpoiler = R"({"kind":"spoiler"})";
// Adds a spoiler to every message that mentions "secret".
const std::string kScript =
    R"({"version":1,"rules":[{"when":{"contains":"secret"},"apply":[{"kind":"spoiler"}]}]})";

// Writes through operator[], so a second call for the same conversation overwrites its kinds and
// script in place. The tests use this to change a channel's settings halfway through.
void cache_channel(CoreState& state, const std::string& conv, std::vector<std::string> kinds, std::string script) {
  state.conv_meta_cache.with([&](auto& cache) {
    ConvMeta& m = cache[conv];
    m.id = conv;
    m.decorations_enabled = std::move(kinds);
    m.decoration_script = std::move(script);
  });
}

WireMessage message(std::string body, std::optional<std::string> decorations = std::nullopt) {
  WireMessage m;
  m.id = "m1";
  m.body = std::move(body);
  m.decorations = std::move(decorations);
  return m;
}

TEST(MessageDecorations, OnlyOrdinaryMessagesOfDecoratedOpenChannels) {
  struct Case {
    const char* name;
    std::string conv;
    std::function<void(WireMessage&)> fill;
  };
  // The conversations ch:a and dm:a are cached with border allowed, just like open:a, so their
  // rows can come back empty only because of the kind of conversation. The four rows on open:a
  // differ from the accepted message at the end by a single field.
  const std::vector<Case> none = {
      {"private channel", "ch:a", [](WireMessage&) {}},
      {"direct message", "dm:a", [](WireMessage&) {}},
      {"reaction", "open:a", [](WireMessage& m) { m.react_target = "m0"; }},
      {"edit", "open:a", [](WireMessage& m) { m.edit_target = "m0"; }},
      {"deletion", "open:a", [](WireMessage& m) { m.delete_target = "m0"; }},
      {"system entry", "open:a", [](WireMessage& m) { m.system_action = "joined"; }},
      {"uncached open channel", "open:none", [](WireMessage&) {}},
      {"no kind allowed", "open:off", [](WireMessage&) {}},
  };
  CoreFixture fx;
  for (const char* conv : {"ch:a", "dm:a", "open:a"}) cache_channel(*fx.state, conv, {"border"}, "");
  cache_channel(*fx.state, "open:off", {}, "");
  for (const auto& c : none) {
    SCOPED_TRACE(c.name);
    WireMessage m = message("hi", "[" + kBorder + "]");
    c.fill(m);
    EXPECT_EQ(apply_message_decorations(*fx.state, c.conv, m), std::nullopt);
  }
  // The same body and decorations on an ordinary message pass unchanged, which shows that the
  // nullopt results above come from the cases and not from a malformed border.
  EXPECT_EQ(apply_message_decorations(*fx.state, "open:a", message("hi", "[" + kBorder + "]")), "[" + kBorder + "]");
}

TEST(MessageDecorations, AttachedKindsAreFilteredAndScriptRulesAdd) {
  CoreFixture fx;
  cache_channel(*fx.state, "open:a", {"border", "spoiler"}, kScript);
  // Border passes the filter, and "a secret" contains "secret", so the rule's spoiler is appended
  // after the attached decoration.
  EXPECT_EQ(apply_message_decorations(*fx.state, "open:a", message("a secret", "[" + kBorder + "]")),
            "[" + kBorder + "," + kSpoiler + "]");
  cache_channel(*fx.state, "open:a", {"spoiler"}, "");
  EXPECT_EQ(apply_message_decorations(*fx.state, "open:a", message("plain", "[" + kBorder + "," + kSpoiler + "]")),
            "[" + kSpoiler + "]");
}

TEST(MessageDecorations, ScriptIsParsedOncePerTextAndAnInvalidOneIsRemembered) {
  CoreFixture fx;
  cache_channel(*fx.state, "open:a", {"spoiler"}, kScript);
  EXPECT_EQ(apply_message_decorations(*fx.state, "open:a", message("secret")), "[" + kSpoiler + "]");
  const auto first = fx.state->decoration_cache.get().at("open:a").parsed;
  ASSERT_NE(first, nullptr);
  (void)apply_message_decorations(*fx.state, "open:a", message("secret again"));
  EXPECT_EQ(fx.state->decoration_cache.get().at("open:a").parsed, first);  // same parse

  cache_channel(*fx.state, "open:a", {"spoiler"}, "{not json");
  EXPECT_EQ(apply_message_decorations(*fx.state, "open:a", message("secret", "[" + kSpoiler + "]")),
            "[" + kSpoiler + "]");  // attached ones still show
  EXPECT_EQ(apply_message_decorations(*fx.state, "open:a", message("secret")), std::nullopt);
  // The failed text is stored beside a null parse, so a known bad script can be told from one not
  // yet tried.
  EXPECT_EQ(fx.state->decoration_cache.get().at("open:a").script, "{not json");
  EXPECT_EQ(fx.state->decoration_cache.get().at("open:a").parsed, nullptr);

  cache_channel(*fx.state, "open:a", {"spoiler"}, kScript);  // back to the first text: parsed again
  EXPECT_EQ(apply_message_decorations(*fx.state, "open:a", message("secret")), "[" + kSpoiler + "]");
  // The entry holds one script per conversation: the invalid text displaced the first parse, so
  // returning to the first text builds a new one.
  EXPECT_NE(fx.state->decoration_cache.get().at("open:a").parsed, first);
}

}  // namespace
}  // namespace velnor
