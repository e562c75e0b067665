// The fold of an open channel's posts: which run a read saw whole, how runs join, and what the acting
// records of a run say of each message by the rule of who may change it.

#include "core/open_fold.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velnor {
namespace {

// The prefix matters: the same records folded under "udm:x" below give a different result for a
// deletion by someone other than the author.
const std::string kFoldConv = "open:c";

// Base for the other builders, which add a target to the post it returns. The sender is built from
// user before user is moved into sender_user; swapping those two lines would leave the device name
// built from a moved-from string.
SeqPost fold_msg(std::uint64_t seq, std::string id, std::string user, std::string body) {
  SeqPost p;
  p.seq = seq;
  p.message.id = std::move(id);
  p.message.sender = user + "-laptop";
  p.message.sender_user = std::move(user);
  p.message.body = std::move(body);
  return p;
}
// The body carries the replacement text. The record's own id comes from its number, so an edit at
// 10 is "e10" and stays distinct from the message it targets.
SeqPost fold_edit(std::uint64_t seq, std::string target, std::string user, std::string body) {
  SeqPost p = fold_msg(seq, "e" + std::to_string(seq), std::move(user), std::move(body));
  p.message.edit_target = std::move(target);
  return p;
}
SeqPost fold_deletion(std::uint64_t seq, std::string target, std::string user) {
  SeqPost p = fold_msg(seq, "d" + std::to_string(seq), std::move(user), "");
  p.message.delete_target = std::move(target);
  return p;
}
// The emoji travels in the body, and remove turns the same record into taking that reaction back.
SeqPost fold_reaction(std::uint64_t seq, std::string target, std::string user, std::string emoji,
                      bool remove = false) {
  SeqPost p = fold_msg(seq, "r" + std::to_string(seq), std::move(user), std::move(emoji));
  p.message.react_target = std::move(target);
  p.message.react_remove = remove;
  return p;
}

// Posts for tests where only the numbers count: {7, 9} gives "m7" and "m9", both from the same
// user with the same body.
std::vector<SeqPost> fold_seqs(std::initializer_list<std::uint64_t> list) {
  std::vector<SeqPost> out;
  for (std::uint64_t s : list) out.push_back(fold_msg(s, "m" + std::to_string(s), "u", "x"));
  return out;
}

TEST(OpenFoldRuns, WhatAReadSawWhole) {
  struct Case {
    const char* name;
    std::uint64_t before, after;
    std::vector<SeqPost> posts;
    bool has_more;
    PageRun seen;
  };
  // Bounds are exclusive and 0 means no bound. With before 20 and posts 12 and 15, the run still
  // ends at 19, because the read proved 16 to 19 hold nothing to show. Without more to come, an
  // older page reaches down to 0. Nothing after 10 gives {11, 10}, an empty run whose first number
  // is one above its last. The final flag is true only when the run reaches the newest post.
  const std::vector<Case> cases = {
      {"the newest page, more before it", 0, 0, fold_seqs({7, 9}), true, {{7, 9}, true}},
      {"the newest page, the whole channel", 0, 0, fold_seqs({7, 9}), false, {{0, 9}, true}},
      {"an empty channel", 0, 0, {}, false, {{0, 0}, true}},
      {"an older page, more before it", 20, 0, fold_seqs({12, 15}), true, {{12, 19}, false}},
      {"the oldest page", 20, 0, fold_seqs({12, 15}), false, {{0, 19}, false}},
      {"nothing below the bound", 20, 0, {}, false, {{0, 19}, false}},
      {"a newer page, more after it", 0, 10, fold_seqs({11, 14}), true, {{11, 14}, false}},
      {"a newer page up to the newest", 0, 10, fold_seqs({11, 14}), false, {{11, 14}, true}},
      {"nothing after the bound", 0, 10, {}, false, {{11, 10}, true}},
      {"bounded both ways: taken from the newer end", 20, 10, fold_seqs({16, 18}), true, {{16, 19}, false}},
      {"bounded both ways, all between", 20, 10, fold_seqs({16, 18}), false, {{11, 19}, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run_of_page(c.before, c.after, c.posts, c.has_more), c.seen);
  }
  // With both flags set the run stops at the posts themselves, 4 to 6; with both clear it extends
  // down to 0 and counts as reaching the newest.
  EXPECT_EQ(run_of_context(fold_seqs({4, 5, 6}), true, true), (PageRun{{4, 6}, false}));
  EXPECT_EQ(run_of_context(fold_seqs({4, 5, 6}), false, false), (PageRun{{0, 6}, true}));
}

TEST(OpenFoldRuns, RunsThatMeetJoinAndOneApartStartsAgain) {
  OpenFold fold;
  // A fold that has taken nothing meets any run, so the first take needs no special case.
  EXPECT_TRUE(fold.meets({50, 60}));
  // The reaction at 55 arrives before its target at 40 is covered, so the fold must keep it until
  // the older run joins.
  fold.take({50, 60}, {fold_reaction(55, "m40", "bob", "👍")});
  EXPECT_TRUE(fold.meets({61, 70})) << "the next number";
  EXPECT_TRUE(fold.meets({40, 49}));
  EXPECT_TRUE(fold.meets({61, 60})) << "an empty run just after it";
  // Starting at 62 would leave 61 unread, just as ending at 48 would leave 49 unread; joining
  // across such a gap would claim numbers nobody saw.
  EXPECT_FALSE(fold.meets({62, 70}));
  EXPECT_FALSE(fold.meets({10, 48}));

  fold.take({40, 49}, {fold_msg(40, "m40", "ann", "hi")});
  EXPECT_EQ(fold.run(), (SeqRun{40, 60}));
  // Only post 40 is passed in, so the reaction can come only from the records taken earlier.
  EXPECT_EQ(fold.fold(kFoldConv, {fold_msg(40, "m40", "ann", "hi")}, "").marks[0].reactions.size(), 1u);
  EXPECT_TRUE(fold.reaches(45, 60));
  EXPECT_FALSE(fold.reaches(39, 60));

  // A run apart drops what was known: the reaction goes with it.
  fold.take({100, 110}, {});
  EXPECT_EQ(fold.run(), (SeqRun{100, 110}));
  EXPECT_TRUE(fold.fold(kFoldConv, {fold_msg(40, "m40", "ann", "hi")}, "").marks[0].reactions.empty());

  // Another fold joins whole, records and run.
  OpenFold older;
  // The same edit is given twice, as overlapping reads could do, and must still fold to one
  // result.
  older.take({90, 99}, {fold_edit(95, "m90", "ann", "fixed"), fold_edit(95, "m90", "ann", "fixed")});
  fold.take(older);
  // 99 and 100 are neighbours, so the older fold extends the run downwards instead of replacing
  // it.
  EXPECT_EQ(fold.run(), (SeqRun{90, 110}));
  const FoldedPosts folded = fold.fold(kFoldConv, {fold_msg(90, "m90", "ann", "typo")}, "");
  EXPECT_EQ(folded.messages[0].body, "fixed");
}

TEST(OpenFoldMessages, EachRecordChangesOnlyWhatItsSenderMay) {
  // Ann's messages; Bob reacts, forges an edit and takes back Ann's reaction; Ann edits twice and deletes
  // one of her own; a moderator's deletion stands in an open channel.
  const std::vector<SeqPost> page = {fold_msg(1, "a1", "ann", "first"), fold_msg(2, "a2", "ann", "second"),
                                     fold_msg(3, "a3", "ann", "third"), fold_msg(4, "a4", "ann", "fourth")};
  const std::vector<SeqPost> later = {
      fold_reaction(5, "a1", "bob", "👍"),
      fold_reaction(6, "a1", "ann", "👍"),
      fold_reaction(7, "a1", "bob", "👍", true),
      fold_reaction(8, "a1", "bob", "👍"),
      fold_reaction(9, "a1", "ann", "👍", true) /* hers alone */,
      fold_edit(10, "a2", "bob", "forged"),
      fold_edit(11, "a2", "ann", "second, better"),
      fold_edit(12, "a2", "ann", "second, best"),
      fold_edit(13, "a2", "bob", "forged again"),
      fold_deletion(14, "a3", "ann"),
      fold_deletion(15, "a4", "mod"),
      fold_reaction(16, "a2", "bob", "🎉"),
      fold_reaction(17, "a2", "ann", "🎉", true) /* not hers to take back */,
  };
  OpenFold fold;
  fold.take({0, 4}, page);
  // 5 follows directly on 4, so this joins the first run; a gap here would drop the page's
  // records.
  fold.take({5, 17}, later);
  std::vector<SeqPost> shown = page;
  shown.insert(shown.end(), later.begin(), later.end());
  const FoldedPosts folded = fold.fold(kFoldConv, shown, "ann");

  // Seventeen posts go in: thirteen act on others, and a3 and a4 are deleted, which leaves a1 and
  // a2. The assertion is fatal because the lines below index into both messages and marks, which
  // run in parallel.
  ASSERT_EQ(folded.messages.size(), 2u) << "acting records and deleted messages are not shown";
  EXPECT_EQ(folded.messages[0].id, "a1");
  EXPECT_EQ(folded.messages[0].body, "first");
  EXPECT_FALSE(folded.marks[0].edited);
  // Bob adds at 5, takes back at 7 and adds again at 8, while Ann's reaction from 6 goes at 9. One
  // remains, and it is false for the viewer Ann because it is Bob's.
  EXPECT_EQ(folded.marks[0].reactions, (std::vector<ReactionCount>{{"👍", 1, false}}));
  EXPECT_EQ(folded.messages[1].id, "a2");
  // Bob's edits at 10 and 13 are ignored even though 13 is the latest, and of Ann's two the one at
  // 12 wins over 11.
  EXPECT_EQ(folded.messages[1].body, "second, best");
  EXPECT_TRUE(folded.marks[1].edited);
  EXPECT_EQ(folded.marks[1].reactions, (std::vector<ReactionCount>{{"🎉", 1, false}}));

  // Outside an open channel a deletion is its author's alone: the moderator's hides nothing.
  const FoldedPosts unsecured = fold.fold("udm:x", page, "ann");
  // Ann's own deletion of a3 still holds, so a1, a2 and a4 remain.
  ASSERT_EQ(unsecured.messages.size(), 3u);
  EXPECT_EQ(unsecured.messages[2].id, "a4");
}

TEST(OpenFoldMessages, AnEditFromAnUnverifiedRecordMarksTheRowItRewrites) {
  SeqPost edit = fold_edit(2, "a1", "ann", "rewritten");
  edit.message.unverified = true;  // the same device, no longer vouched for
  OpenFold fold;
  fold.take({1, 2}, {fold_msg(1, "a1", "ann", "first"), edit});
  const FoldedPosts folded = fold.fold(kFoldConv, {fold_msg(1, "a1", "ann", "first")}, "");
  ASSERT_EQ(folded.messages.size(), 1u);
  EXPECT_EQ(folded.messages[0].body, "rewritten");
  // The shown post was not marked unverified itself; the flag comes from the edit whose text now
  // stands in the row.
  EXPECT_TRUE(folded.messages[0].unverified);
  EXPECT_TRUE(folded.marks[0].edited);
}

TEST(OpenFoldMessages, RepliesAreCountedOnTheirRootAndMakeItsThread) {
  auto reply = [](std::uint64_t seq, std::string id, std::string user, std::string body) {
    SeqPost p = fold_msg(seq, std::move(id), std::move(user), std::move(body));
    p.message.reply_to = "root";
    return p;
  };
  const std::vector<SeqPost> posts = {
      fold_msg(1, "root", "ann", "a question"), reply(2, "r1", "bob", "one answer"),
      fold_msg(3, "other", "ann", "not in the thread"), reply(4, "r2", "carol", "another"),
      reply(5, "r3", "bob", "a third"), fold_edit(6, "r1", "bob", "one answer, better"),
      fold_deletion(7, "r3", "bob"), fold_reaction(8, "r2", "ann", "👍")};
  OpenFold fold;
  fold.take({0, 8}, posts);
  const FoldedPosts page = fold.fold(kFoldConv, posts, "ann");
  // Of eight posts, three are acting records and r3 is deleted, leaving root, r1, other and r2 in
  // that order.
  ASSERT_EQ(page.messages.size(), 4u) << "the replies stay messages of the channel";
  EXPECT_EQ(page.marks[0].replies, 2u) << "a deleted reply is not counted";
  EXPECT_EQ(page.marks[2].replies, 0u);

  // No posts are passed: the replies come from what the fold has taken, already edited and without
  // the deleted one. The root itself is not among them.
  const FoldedPosts thread = fold.thread(kFoldConv, "root", "ann");
  ASSERT_EQ(thread.messages.size(), 2u);
  EXPECT_EQ(thread.messages[0].body, "one answer, better");
  EXPECT_TRUE(thread.marks[0].edited);
  EXPECT_EQ(thread.messages[1].id, "r2");
  // True here because the reaction is the viewer's own.
  EXPECT_EQ(thread.marks[1].reactions, (std::vector<ReactionCount>{{"👍", 1, true}}));
  EXPECT_TRUE(fold.thread(kFoldConv, "other", "ann").messages.empty());

}

}  // namespace
}  // namespace velnor
