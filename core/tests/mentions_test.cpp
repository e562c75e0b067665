/*
 * Decides when a text mentions a user and what that means for notifications. is_mentioned is
 * tested on plain arguments, while notify_decision takes the signed-in user and display names from
 * the core state and uses the conversation id to settle whether broadcast words count.
 * core_evaluate_notification is then given the mention as a flag and weighs it against the user
 * settings.
 */
#include "core/mentions.h"

#include <gtest/gtest.h>

#include "core/trust_change.h"
#include "testing/core/core_fixture.h"

namespace velnor {
namespace {

struct MentionCase {
  std::string_view text;
  std::string_view user_id;
  std::string_view display_name;
  bool allow_broadcast;
  bool mentioned;
};

TEST(Mentions, HandleAndBroadcastRules) {
  // A handle is compared as a case-insensitive prefix right after the '@', so "@alicebob" mentions
  // "alice", unless a word character, '.' or '-' stands before the '@', as in an address.
  // Broadcast words are stricter: the '@' must open the text or follow white space, and the word
  // must end there, so "(@here)" and "@heretic" fail while "@here." and "@channel-wide" pass.
  const MentionCase cases[] = {
      {"hello @Alice", "alice", "", false, true},
      {"Hello @ALICE!", "alice", "", false, true},
      {"x@alice", "alice", "", false, false},
      {"x.@alice", "alice", "", false, false},
      {"x-@alice", "alice", "", false, false},
      {"(@alice)", "alice", "", false, true},
      {"\xc3\xa9@alice", "alice", "", false, true},  // a non-ASCII letter is no word character
      {"@@alice", "alice", "", false, true},
      {"@alicebob", "alice", "", false, true},
      {"@alicebob", "alicebob", "", false, true},
      {"@anna lee, see this", "u-1", "Anna Lee", false, true},
      {"@", "", "", false, false},
      {"@ anything", "", "", false, false},  // empty handles never match
      {"@here", "u-1", "", true, true},
      {"ping @here.", "u-1", "", true, true},
      {"@channel-wide", "u-1", "", true, true},
      {"@heretic", "u-1", "", true, false},
      {"@all_hands", "u-1", "", true, false},
      {"@everyone2", "u-1", "", true, false},
      {"(@here)", "u-1", "", true, false},
      {"@@here", "u-1", "", true, false},
      {"@all", "u-1", "", true, true},
      {"@al", "u-1", "", true, false},
      {"line\n@Channel", "u-1", "", true, true},
      {"a\xe3\x80\x80@here", "u-1", "", true, true},  // after U+3000, a White_Space character
      {"a\xc2\xa0@here", "u-1", "", true, true},      // after U+00A0
      {"@everyone", "u-1", "", false, false},
      {"@everyone", "every", "", false, true},  // by the handle rule, as a prefix
  };
  for (const MentionCase& c : cases) {
    EXPECT_EQ(is_mentioned(c.text, c.user_id, c.display_name, c.allow_broadcast), c.mentioned)
        << "'" << c.text << "' user '" << c.user_id << "' name '" << c.display_name << "'";
  }
}

TEST(Mentions, FullUnicodeLowerCasing) {
  // Capital sigma ending a word lower-cases to the final sigma (U+03C2), not to U+03C3.
  EXPECT_TRUE(is_mentioned("@\xce\x9f\xce\x94\xce\x9f\xce\xa3 hi", "\xce\xbf\xce\xb4\xce\xbf\xcf\x82", "", false));
  // Mapping each letter on its own would yield U+03C3 and match this id, so the false result shows
  // that the sigma's place in the word is taken into account.
  EXPECT_FALSE(is_mentioned("@\xce\x9f\xce\x94\xce\x9f\xce\xa3 hi", "\xce\xbf\xce\xb4\xce\xbf\xcf\x83", "", false));
  // Non-ASCII capitals on both sides.
  EXPECT_TRUE(is_mentioned("bonjour @\xc3\x89MILE", "u-1", "\xc3\x89mile", false));
  // Ill-formed bytes in the text neither crash nor match by accident.
  EXPECT_FALSE(is_mentioned("\xff@al", "alice", "", true));
}

TEST(NotifyDecision, BroadcastsCountOutsideOneToOneConversations) {
  testing::CoreFixture fx;
  EXPECT_FALSE(notify_decision(*fx.state, "gdm:1", "@here @everyone"));  // nobody signed in yet

  fx.state->self_user_id.set("u-1");
  // Broadcast words are ignored in "dm:" and "udm:" conversations, while the same text counts in
  // "gdm:" and "ch:" ones. A direct handle still counts in a "dm:".
  EXPECT_FALSE(notify_decision(*fx.state, "dm:1", "hi @here"));
  EXPECT_FALSE(notify_decision(*fx.state, "udm:1", "hi @here"));
  EXPECT_TRUE(notify_decision(*fx.state, "gdm:1", "hi @here"));
  EXPECT_TRUE(notify_decision(*fx.state, "ch:1", "hi @here"));
  EXPECT_TRUE(notify_decision(*fx.state, "dm:1", "hi @U-1"));

  EXPECT_FALSE(notify_decision(*fx.state, "dm:1", "hi @Rita"));  // no display name known yet
  fx.state->display_names.set(DisplayNames{{"u-1", "Rita"}});
  EXPECT_TRUE(notify_decision(*fx.state, "dm:1", "hi @Rita"));
}

TEST(NotifyDecision, GlobalDoNotDisturbSilencesButStillCounts) {
  testing::CoreFixture fx;
  UserSettings doc = default_user_settings();
  // The deadline of 2^62 lies far beyond any present clock reading. The cast matters, because
  // shifting a plain int by 62 would be undefined.
  doc.global_dnd_until.set(std::int64_t{1} << 62, 1, "dev-1");
  fx.state->user_settings.set(doc);
  // Even a mention does not break through the global mute, yet the unread count still rises in
  // both rounds.
  for (bool mention : {false, true}) {
    const NotificationDecision d = core_evaluate_notification(*fx.state, "ch:1", "ws:a", mention, 600);
    EXPECT_FALSE(d.should_alert);
    EXPECT_TRUE(d.should_increment_unread);
  }
  fx.state->user_settings.set(default_user_settings());
  EXPECT_TRUE(core_evaluate_notification(*fx.state, "ch:1", "", false, 600).should_alert);
}

}  // namespace
}  // namespace velnor
