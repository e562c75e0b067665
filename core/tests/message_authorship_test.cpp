// Who may change a message: an edit, a deletion or a reaction taken back applies only from the message's
// own author (the same device, or another attested device of the same user); in an open channel the
// server's word stands for a deletion.

#include "core/message_authorship.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velnor {
namespace {

WireMessage from(std::string device, std::string user, bool unverified = false) {
  WireMessage m;
  m.id = "m";
  m.sender = std::move(device);
  m.sender_user = std::move(user);
  m.unverified = unverified;
  return m;
}

TEST(MessageAuthorship, AnotherMembersEditOrDeletionOfAMessageIsNotItsAuthors) {
  struct Case {
    const char* what;
    WireMessage original;
    WireMessage action;
    bool applies;
  };
  const std::vector<Case> cases = {
      {"the same device", from("d1", "bob"), from("d1", "bob"), true},
      {"the same device, both unverified", from("d1", "bob", true), from("d1", "bob", true), true},
      {"the same device, under another user's name", from("d1", "bob"), from("d1", "mallory"), true},
      {"another device attested for the same user", from("d1", "bob"), from("d2", "bob"), true},
      {"another member", from("d1", "bob"), from("d3", "mallory"), false},
      {"a device with no attested owner naming the author", from("d1", "bob"), from("d9", "bob", true), false},
      {"another device of the name an unverified message shows", from("d9", "bob", true), from("d1", "bob"), false},
      {"no device and no user on either", from("", ""), from("", ""), false},
      {"no user on either, other devices", from("d1", ""), from("d2", ""), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(same_author(c.original, c.action), c.applies);
    EXPECT_EQ(edit_applies(c.original, c.action), c.applies);
    EXPECT_EQ(deletion_applies("gdm:x", c.original, c.action), c.applies);
    EXPECT_EQ(deletion_applies("udm:x", c.original, c.action), c.applies) << "an unsecured DM has no moderators";
    // The server carries out the moderation of an open channel: a deletion it relays stands; an edit
    // still needs the author.
    EXPECT_TRUE(deletion_applies("open:x", c.original, c.action));
    EXPECT_EQ(edit_applies(c.original, c.action), c.applies);
  }
}

TEST(MessageAuthorship, AReactionTakenBackRemovesOnlyItsOwnSendersReaction) {
  WireMessage reaction = from("d1", "bob");
  reaction.react_target = "t";
  reaction.body = "👍";
  WireMessage withdrawal = reaction;
  withdrawal.react_remove = true;
  EXPECT_TRUE(withdrawal_applies(reaction, withdrawal));

  WireMessage others = withdrawal;
  others.sender = "d3";
  others.sender_user = "mallory";
  EXPECT_FALSE(withdrawal_applies(reaction, others));
  WireMessage other_emoji = withdrawal;
  other_emoji.body = "🎉";
  EXPECT_FALSE(withdrawal_applies(reaction, other_emoji));
  WireMessage other_target = withdrawal;
  other_target.react_target = "u";
  EXPECT_FALSE(withdrawal_applies(reaction, other_target));
  EXPECT_FALSE(withdrawal_applies(withdrawal, withdrawal)) << "a withdrawal takes back a reaction, not another withdrawal";
}

std::vector<std::string> shown(const std::vector<WireMessage>& v) {
  std::vector<std::string> out;
  for (const auto& m : v) out.push_back(m.id + "=" + m.body);
  return out;
}

WireMessage record(std::string id, std::string device, std::string user, std::string body) {
  WireMessage m = from(std::move(device), std::move(user));
  m.id = std::move(id);
  m.body = std::move(body);
  return m;
}

template <class F>
WireMessage with(WireMessage m, F change) {
  change(m);
  return m;
}

TEST(MessageAuthorship, AForgedEditOrDeletionChangesNothingTheFoldedTimelineShows) {
  const std::vector<WireMessage> timeline = {
      record("a", "bob-1", "bob", "lunch at noon"),
      record("b", "bob-1", "bob", "standup at ten"),
      with(record("e1", "bob-2", "bob", "lunch at one"), [](auto& m) { m.edit_target = "a"; }),
      with(record("e2", "mal-1", "mallory", "lunch is cancelled"), [](auto& m) { m.edit_target = "a"; }),
      with(record("d1", "mal-1", "mallory", ""), [](auto& m) { m.delete_target = "b"; }),
      with(record("e3", "bob-9", "bob", "unattributed"), [](auto& m) {
        m.edit_target = "b";
        m.unverified = true;
      }),
      record("c", "mal-1", "mallory", "mine"),
      with(record("d2", "mal-1", "mallory", ""), [](auto& m) { m.delete_target = "c"; }),
  };
  EXPECT_EQ(shown(fold_timeline("gdm:x", timeline)), (std::vector<std::string>{"a=lunch at one", "b=standup at ten"}));
  // In an open channel the server's relayed deletion stands, whoever it names; edits are still the author's.
  EXPECT_EQ(shown(fold_timeline("open:x", timeline)), (std::vector<std::string>{"a=lunch at one"}));

  HistoryActions actions("gdm:x");
  for (const WireMessage& r : timeline) actions.add(r);
  ASSERT_NE(actions.latest_edit(timeline[0]), nullptr);
  EXPECT_EQ(actions.latest_edit(timeline[0])->id, "e1");
  EXPECT_EQ(actions.latest_edit(timeline[1]), nullptr);
  EXPECT_FALSE(actions.deleted(timeline[1]));
  EXPECT_TRUE(actions.deleted(timeline[6]));
}

TEST(MessageAuthorship, ARowCarriesTheMarkOfTheRecordWhoseTextItShows) {
  // One device's message and its own edit: a device revoked (or never attested) since one of them was
  // received marks that record unverified, and the row showing the edit's text says so.
  struct Case {
    const char* what;
    bool original_unverified;
    bool edit_unverified;
    bool shown_unverified;
  };
  const std::vector<Case> cases = {
      {"both vouched for", false, false, false},
      {"the edit came after its device was revoked", false, true, true},
      {"the message came before its device was attested", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<WireMessage> timeline = {
        with(record("a", "bob-1", "bob", "the code is 1234"), [&](auto& m) { m.unverified = c.original_unverified; }),
        with(record("e", "bob-1", "bob", "the code is 4711"), [&](auto& m) {
          m.edit_target = "a";
          m.unverified = c.edit_unverified;
        }),
    };
    const std::vector<WireMessage> folded = fold_timeline("dm:x", timeline);
    ASSERT_EQ(shown(folded), (std::vector<std::string>{"a=the code is 4711"}));
    EXPECT_EQ(folded[0].unverified, c.shown_unverified);
  }
}

}  // namespace
}  // namespace velnor
