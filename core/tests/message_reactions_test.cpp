// The reactions a message shows, folded from the records naming it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/message_reactions.h"

namespace velnor {
namespace {

// Builds a record aimed at one shared target. The id comes from device, emoji and a plus or minus
// sign, so adding the same reaction twice from one device gives two records with the same id.
WireMessage reaction(const std::string& device, const std::string& user, const std::string& emoji, bool remove = false,
                     bool unverified = false) {
  WireMessage r;
  r.id = "msg:" + device + emoji + (remove ? "-" : "+");
  r.sender = device;
  r.sender_user = user;
  r.body = emoji;
  r.react_target = "msg:target";
  r.react_remove = remove;
  r.unverified = unverified;
  return r;
}

TEST(FoldReactions, CountsEachReactorOnceByTheirLatestRecord) {
  struct Case {
    const char* what;
    std::vector<WireMessage> records;
    std::vector<ReactionCount> shown;
  };
  // Records are folded in the order given, and the last field of an expected count tells whether
  // alice is among the reactors. With 👍 from alice and bob and then 🎉 from bob, the result is 👍
  // with 2, hers, then 🎉 with 1, not hers. In the unverified row, d9 names alice but is counted as
  // a separate reactor: its withdrawal leaves her 👍 standing, and its ❤️ is not marked as hers.
  const Case cases[] = {
      {"none", {}, {}},
      {"two users, one emoji, in the order it came",
       {reaction("d1", "alice", "👍"), reaction("d2", "bob", "👍"), reaction("d2", "bob", "🎉")},
       {{"👍", 2, true}, {"🎉", 1, false}}},
      {"the same user from two devices counts once",
       {reaction("d1", "alice", "👍"), reaction("d3", "alice", "👍")}, {{"👍", 1, true}}},
      {"taken back by its reactor, from another of their devices",
       {reaction("d1", "alice", "👍"), reaction("d3", "alice", "👍", true)}, {}},
      {"a withdrawal by someone else takes nothing back",
       {reaction("d1", "alice", "👍"), reaction("d2", "bob", "👍", true)}, {{"👍", 1, true}}},
      {"taken back from the reacting device, whatever user the server named on either",
       {reaction("d2", "bob", "👍", false, true), reaction("d2", "bob", "👍", true)}, {}},
      {"added again after a withdrawal",
       {reaction("d2", "bob", "👍"), reaction("d2", "bob", "👍", true), reaction("d2", "bob", "👍")},
       {{"👍", 1, false}}},
      {"an unverified record speaks for its device only, whatever user the server names",
       {reaction("d1", "alice", "👍"), reaction("d9", "alice", "👍", true, true), reaction("d9", "alice", "❤️", false, true)},
       {{"👍", 1, true}, {"❤️", 1, false}}},
      {"a record without an emoji is no reaction", {reaction("d1", "alice", "")}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(fold_reactions(c.records, "alice"), c.shown) << c.what;
  // An empty user must not match anyone: the reaction is still counted, but its own-reaction mark
  // stays false.
  EXPECT_EQ(fold_reactions({reaction("d1", "alice", "👍")}, ""), (std::vector<ReactionCount>{{"👍", 1, false}}))
      << "no signed-in user: nothing is one's own";
}

}  // namespace
}  // namespace velnor
