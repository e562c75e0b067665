// Open-channel history, attachment and context pages against the scripted transport: what each page
// answers, what the newest page stores, and the bounds of pages whose posts are not all shown.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/api/local_state.h"
#include "core/api/open_channel.h"
#include "core/api/open_history.h"
#include "core/events/server_push.h"
#include "core/tests/op_test_support.h"
#include "testing/core/core_fixture.h"
#include "testing/core/run_op.h"

namespace velnor {
namespace {

using testing::CoreFixture;
using testing::frame_of;
using testing::outcome;
using testing::run_op;
namespace msg = api::messaging;

const std::string kConv = "open:c";
// HistoryFixture enables only "spoiler", so a post carrying this border comes back from history
// and context pages with no decorations at all, while attachment pages and the store keep the text
// exactly as it was sent.
const std::string kBorder = R"([{"kind":"border","color":"teal","style":"glow"}])";

// sent_at follows from seq, so seq 10 gives 10000, the value the first test reads back from the
// store. The senders stay empty here; by() fills them in where authorship matters.
proto::OpenPost post(std::uint64_t seq, std::string id, std::string text) {
  proto::OpenPost p;
  p.conv = kConv;
  p.id = std::move(id);
  p.text = std::move(text);
  p.seq = seq;
  p.sent_at = static_cast<std::int64_t>(seq) * 1000;
  return p;
}

/// A post the history does not show: a system entry the list has no place for.
proto::OpenPost silent(std::uint64_t seq, std::string id) {
  // Empty text plus a system action keeps the post out of a page's messages, yet its seq still
  // counts towards the page's bounds, and the newest page still stores it.
  proto::OpenPost p = post(seq, std::move(id), "");
  p.system_action = "pinned";
  return p;
}

std::vector<std::string> ids(const std::vector<WireMessage>& list) {
  std::vector<std::string> out;
  for (const auto& m : list) out.push_back(m.id);
  return out;
}

// Each test starts with a channel that allows only spoilers and a store that already holds one
// message, "kept". That message is the probe for storing: a newest page with posts replaces it,
// and a page that must not store leaves it as the sole entry.
struct HistoryFixture : CoreFixture {
  HistoryFixture() {
    state->conv_meta_cache.with([](TextMap<ConvMeta>& cache) {
      ConvMeta& m = cache[kConv];
      m.id = kConv;
      m.decorations_enabled = {"spoiler"};  // a border is not shown here
    });
    WireMessage kept;
    kept.id = "kept";
    kept.body = "from before";
    store->messages[kConv] = {kept};
  }
  std::vector<std::string> stored() { return ids(store->messages[kConv]); }
};

TEST(OpenHistory, TheNewestPageReplacesTheStoredMessagesWithEveryPost) {
  for (bool after_form : {false, true}) {
    SCOPED_TRACE(after_form ? "open_history_after with 0" : "open_history with 0");
    HistoryFixture fx;
    proto::OpenPost decorated = post(12, "p12", "three");
    decorated.decorations_json = kBorder;
    // One reply is enough, as a newest page needs no read-on, unlike the older pages further down.
    // The post that is not shown sits in the middle, so the page has two ids and the store three.
    fx.transport->on_send({frame_of(proto::OpenHistory{kConv, {post(10, "p10", "one"), silent(11, "p11"), decorated}, true})});
    auto page = after_form ? run_op(msg::open_history_after(*fx.state, kConv, 0, 50))
                           : run_op(msg::open_history(*fx.state, kConv, 0, 50));
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(ids(page->messages), (std::vector<std::string>{"p10", "p12"}));
    EXPECT_EQ(page->oldest_seq, 10u);
    EXPECT_EQ(page->newest_seq, 12u);
    EXPECT_TRUE(page->has_more);
    // Shown: the decorations the channel allows (none of a border); stored: the post as it came.
    EXPECT_FALSE(page->messages[1].decorations.has_value());
    EXPECT_EQ(fx.stored(), (std::vector<std::string>{"p10", "p11", "p12"}));
    EXPECT_EQ(fx.store->messages[kConv][2].decorations, kBorder);
    EXPECT_EQ(fx.store->messages[kConv][0].sent_at, 10000);
  }
}

TEST(OpenHistory, OtherPagesAndAnEmptyNewestPageStoreNothing) {
  // before and after are the seq limits passed to open_history_page; both 0 means the newest page.
  // oldest and newest are the bounds expected back, 0 and 0 when no post came.
  struct Case {
    const char* name;
    std::uint64_t before, after;
    std::vector<proto::OpenPost> posts;
    std::vector<std::string> shown;
    std::uint64_t oldest, newest;
  };
  // The last row receives posts 2 and 4 and shows neither, yet the bounds are 2 and 4 rather than
  // 0. A caller that pages back by oldest_seq can therefore get past a stretch with nothing to
  // show.
  const std::vector<Case> cases = {
      {"empty newest page", 0, 0, {}, {}, 0, 0},
      {"older page", 5, 0, {post(3, "p3", "a"), post(4, "p4", "b")}, {"p3", "p4"}, 3, 4},
      {"newer page", 0, 9, {post(10, "p10", "a")}, {"p10"}, 10, 10},
      {"bounded both ways", 20, 9, {post(10, "p10", "a")}, {"p10"}, 10, 10},
      {"nothing shown: the bounds of the posts received", 5, 0, {silent(2, "s2"), silent(4, "s4")}, {}, 2, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HistoryFixture fx;
    fx.transport->on_send({frame_of(proto::OpenHistory{kConv, c.posts, false})});
    // A page short of the newest post is folded once the fold has read on to it: nothing more came.
    fx.transport->on_send({frame_of(proto::OpenHistory{kConv, {}, false})});
    auto page = run_op(msg::open_history_page(*fx.state, kConv, c.before, c.after, 10));
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(ids(page->messages), c.shown);
    EXPECT_EQ(page->oldest_seq, c.oldest);
    EXPECT_EQ(page->newest_seq, c.newest);
    // An empty newest page must not wipe the store: the reply for the first row holds no posts,
    // and the earlier message has to survive it.
    EXPECT_EQ(fx.stored(), (std::vector<std::string>{"kept"}));
  }
}

TEST(OpenHistory, AStoreFailureOnTheNewestPageIsTheResult) {
  HistoryFixture fx;
  // The failure is keyed by the name of the store operation, so it hits the replacement that the
  // newest page makes. The page itself arrived intact, but the caller gets the storage error
  // instead of it.
  fx.store->failures.emplace("replace_conversation_messages", CoreError::storage("disk full"));
  fx.transport->on_send({frame_of(proto::OpenHistory{kConv, {post(1, "p1", "a")}, false})});
  EXPECT_EQ(outcome(run_op(msg::open_history(*fx.state, kConv, 0, 10))), "storage error: disk full");
}

TEST(OpenHistory, AttachmentPagesAreTheirPostsFoldedAsTheyCame) {
  HistoryFixture fx;
  proto::OpenPost decorated = post(8, "p8", "file");
  decorated.decorations_json = kBorder;
  decorated.attachment_json = R"({"name":"a.txt"})";
  fx.transport->on_send({frame_of(proto::OpenAttachments{{kConv, {silent(7, "p7"), decorated}, true}})});
  // Attachments are picked out of the channel, so their page does not show what later posts did to
  // them, and the fold reads on in the history. This empty page with no more behind it ends that
  // reading.
  fx.transport->on_send({frame_of(proto::OpenHistory{kConv, {}, false})});
  auto page = run_op(msg::open_attachments(*fx.state, kConv, 0, 10));
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(ids(page->messages), (std::vector<std::string>{"p8"}));
  EXPECT_EQ(page->messages[0].decorations, kBorder) << "not recomputed";
  EXPECT_EQ(page->oldest_seq, 7u);
  EXPECT_EQ(page->newest_seq, 8u);
  EXPECT_TRUE(page->has_more);
  EXPECT_EQ(fx.stored(), (std::vector<std::string>{"kept"}));
}

TEST(OpenHistory, ContextIsDecoratedAndFilteredAndNotStored) {
  HistoryFixture fx;
  proto::OpenPost decorated = post(5, "p5", "anchor");
  decorated.decorations_json = kBorder;
  // After the posts come the anchor and two flags: more before, none after. With none after, the
  // context already reaches the newest post, so no reply for a read-on is scripted.
  fx.transport->on_send(
      {frame_of(proto::OpenContext{kConv, {post(4, "p4", "a"), decorated, silent(6, "p6")}, "p5", true, false})});
  auto page = run_op(msg::open_context(*fx.state, kConv, "p5", 1));
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(ids(page->messages), (std::vector<std::string>{"p4", "p5"}));
  EXPECT_FALSE(page->messages[1].decorations.has_value());
  EXPECT_EQ(page->anchor_id, "p5");
  EXPECT_EQ(page->oldest_seq, 4u);
  EXPECT_EQ(page->newest_seq, 6u);
  EXPECT_TRUE(page->has_more_before);
  EXPECT_FALSE(page->has_more_after);
  EXPECT_EQ(fx.stored(), (std::vector<std::string>{"kept"}));
}

/// What the requests after the first asked for, as "before/after/limit".
std::vector<std::string> later_asks(const testing::ScriptedTransport& t) {
  std::vector<std::string> out;
  // Index 0 is skipped because it is the request that opens the test. Where a test pages twice,
  // the list therefore starts with the second page's own request.
  for (std::size_t i = 1; i < t.sent_frames().size(); ++i) {
    const auto* r = t.sent_frames()[i].request ? t.sent_frames()[i].request->get_if<proto::OpenHistoryRequest>()
                                               : nullptr;
    out.push_back(r == nullptr ? "another request"
                               : std::to_string(r->before_seq) + "/" + std::to_string(r->after_seq) + "/" +
                                     std::to_string(r->limit));
  }
  return out;
}

proto::OpenPost by(proto::OpenPost p, std::string user) {
  p.sender_user = user;
  p.sender_device = user + "-desk";
  return p;
}
proto::OpenPost acting(std::uint64_t seq, std::string user, std::string text, std::string proto::OpenPost::*target,
                       std::string id) {
  // The pointer to member picks which target field gets the id, so one helper builds reactions,
  // edits and deletions. The post's own id is "x" plus its seq, for instance "x10", which sets it
  // apart from the "p" ids that pages show. The text is the emoji for a reaction and the new body
  // for an edit.
  proto::OpenPost p = by(post(seq, "x" + std::to_string(seq), std::move(text)), std::move(user));
  p.*target = std::move(id);
  return p;
}

TEST(OpenHistoryFold, AnOlderPageShowsWhatLaterPostsDidToItsMessages) {
  HistoryFixture fx;
  // The newest page: a reaction, an edit by the author, a forged edit and a deletion, each naming a
  // message of the page before.
  fx.transport->on_send({frame_of(proto::OpenHistory{
      kConv,
      {acting(10, "bob", "👍", &proto::OpenPost::react_target, "p5"),
       acting(11, "ann", "six, fixed", &proto::OpenPost::edit_target, "p6"),
       acting(12, "bob", "seven, forged", &proto::OpenPost::edit_target, "p7"),
       acting(13, "mod", "", &proto::OpenPost::delete_target, "p8"), by(post(14, "p14", "newest"), "bob")},
      true})});
  // Posts 10 to 13 act on messages the fold has not seen yet. It has to remember them until posts
  // 5 to 8 arrive, because the request for the older page does not bring them again.
  auto newest = run_op(msg::open_history(*fx.state, kConv, 0, 5));
  ASSERT_TRUE(newest.has_value());
  EXPECT_EQ(ids(newest->messages), (std::vector<std::string>{"p14"}));
  EXPECT_EQ(newest->oldest_seq, 10u) << "the bounds are the posts'";

  fx.transport->on_send({frame_of(proto::OpenHistory{
      kConv,
      {by(post(5, "p5", "five"), "ann"), by(post(6, "p6", "six"), "ann"), by(post(7, "p7", "seven"), "ann"),
       by(post(8, "p8", "eight"), "ann")},
      false})});
  // The fold has read as far as 14, so it asks only for what came after 14. Post 15 reaches p6
  // even though it is on neither page.
  fx.transport->on_send({frame_of(proto::OpenHistory{
      kConv, {acting(15, "carol", "🎉", &proto::OpenPost::react_target, "p6")}, false})});
  auto older = run_op(msg::open_history(*fx.state, kConv, 10, 5));
  ASSERT_TRUE(older.has_value());
  EXPECT_EQ(later_asks(*fx.transport), (std::vector<std::string>{"10/0/5", "0/14/500"}))
      << "the page, then what came after the newest post read";
  // p8 is gone although "mod" deleted it and "ann" wrote it: the author rule that rejects bob's
  // edit of p7 does not hold back this deletion.
  ASSERT_EQ(ids(older->messages), (std::vector<std::string>{"p5", "p6", "p7"})) << "the deletion stands";
  EXPECT_EQ(older->messages[1].body, "six, fixed");
  EXPECT_EQ(older->messages[2].body, "seven") << "only the author's edit applies";
  // Marks run parallel to the messages. p5 has one thumbs-up, p6 is edited and has the one
  // reaction from post 15, and p7 has nothing because bob's edit of ann's post was ignored.
  const std::vector<MessageMarks> marks = {
      {false, {{"👍", 1, false}}}, {true, {{"🎉", 1, false}}}, {false, {}}};
  EXPECT_EQ(older->marks, marks) << "a reaction marks its message and blanks nothing";
}

TEST(OpenHistoryFold, AJumpIntoTheHistoryReadsOnUntilItMeetsWhatTheFoldHolds) {
  HistoryFixture fx;
  fx.transport->on_send({frame_of(proto::OpenHistory{kConv, {post(100, "p100", "a"), post(101, "p101", "b")}, true})});
  ASSERT_TRUE(run_op(msg::open_history(*fx.state, kConv, 0, 2)).has_value());

  fx.transport->on_send({frame_of(proto::OpenContext{
      kConv, {by(post(19, "p19", "x"), "ann"), by(post(20, "p20", "twenty"), "ann"), by(post(21, "p21", "y"), "ann")},
      "p20", true, true})});
  fx.transport->on_send({frame_of(proto::OpenHistory{
      kConv, {acting(50, "ann", "twenty, edited", &proto::OpenPost::edit_target, "p20")}, true})});
  // Post 99 closes the gap to 100, where the run held since the first page starts. The next
  // request can then skip that run and ask after 101 instead of after 99.
  fx.transport->on_send({frame_of(proto::OpenHistory{
      kConv, {post(60, "p60", "z"), acting(99, "ann", "", &proto::OpenPost::delete_target, "p21")}, true})});
  fx.transport->on_send({frame_of(proto::OpenHistory{kConv, {}, false})});
  auto context = run_op(msg::open_context(*fx.state, kConv, "p20", 1));
  ASSERT_TRUE(context.has_value());
  EXPECT_EQ(later_asks(*fx.transport),
            (std::vector<std::string>{"another request", "0/21/500", "0/50/500", "0/101/500"}))
      << "forward to the run held, then past its end";
  ASSERT_EQ(ids(context->messages), (std::vector<std::string>{"p19", "p20"}));
  EXPECT_EQ(context->messages[1].body, "twenty, edited");
  EXPECT_EQ(context->marks, (std::vector<MessageMarks>{{false, {}}, {true, {}}}));

  // The stretch read is known now: a page of it costs the request for what came since, no more.
  fx.transport->on_send({frame_of(proto::OpenHistory{kConv, {by(post(20, "p20", "twenty"), "ann")}, true})});
  fx.transport->on_send({frame_of(proto::OpenHistory{kConv, {}, false})});
  auto page = run_op(msg::open_history(*fx.state, kConv, 21, 1));
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(later_asks(*fx.transport).size(), 6u);
  ASSERT_EQ(ids(page->messages), (std::vector<std::string>{"p20"}));
  EXPECT_EQ(page->messages[0].body, "twenty, edited");
}

TEST(OpenHistoryFold, AFailedReadOnIsTheResult) {
  HistoryFixture fx;
  fx.transport->on_send({frame_of(proto::OpenHistory{kConv, {post(3, "p3", "a")}, true})});
  // The page itself arrives, and the rejection answers the read-on that follows it. The page is
  // not handed out half folded, since later posts may have changed or deleted what it shows.
  fx.transport->on_send({frame_of(proto::RequestRejected{"not a member"})});
  EXPECT_EQ(outcome(run_op(msg::open_history(*fx.state, kConv, 5, 1))), "not a member");
}

TEST(OpenHistoryFold, AThreadIsItsRootAndTheRepliesTheFoldKnows) {
  HistoryFixture fx;
  auto reply = [](std::uint64_t seq, std::string id, std::string user, std::string text) {
    proto::OpenPost p = by(post(seq, std::move(id), std::move(text)), std::move(user));
    // reply_to is what ties a post to the thread; p4 sits beside the root in the same context and
    // is not part of it.
    p.reply_to = "p5";
    return p;
  };
  fx.transport->on_send({frame_of(proto::OpenContext{
      kConv, {by(post(4, "p4", "x"), "ann"), by(post(5, "p5", "the root"), "ann"), reply(6, "p6", "bob", "first")},
      "p5", true, true})});
  // Post 6 came with the context and posts 7 to 10 come from reading on, so the thread joins
  // replies from both. Of p6, p7 and p10, the deletion in post 9 removes p7, which leaves the two
  // replies counted on the root.
  fx.transport->on_send({frame_of(proto::OpenHistory{
      kConv,
      {reply(7, "p7", "carol", "second"), acting(8, "bob", "first, fixed", &proto::OpenPost::edit_target, "p6"),
       acting(9, "carol", "", &proto::OpenPost::delete_target, "p7"), reply(10, "p10", "ann", "third")},
      false})});
  auto thread = run_op(msg::open_thread(*fx.state, kConv, "p5"));
  ASSERT_TRUE(thread.has_value());
  ASSERT_TRUE(thread->root.has_value());
  EXPECT_EQ(thread->root->body, "the root");
  EXPECT_EQ(thread->root_marks.replies, 2u);
  ASSERT_EQ(ids(thread->replies), (std::vector<std::string>{"p6", "p10"}));
  EXPECT_EQ(thread->replies[0].body, "first, fixed");
  EXPECT_EQ(thread->marks, (std::vector<MessageMarks>{{true, {}, 0}, {false, {}, 0}}));

  fx.transport->on_send({frame_of(proto::RequestRejected{"unknown message"})});
  EXPECT_EQ(outcome(run_op(msg::open_thread(*fx.state, kConv, "nothing"))), "unknown message");
}

TEST(OpenHistoryFold, PinsAndFilesAreFoldedOneByOne) {
  HistoryFixture fx;
  proto::OpenPost file = by(post(2, "p2", "the file"), "ann");
  file.attachment_json = R"({"name":"a.txt"})";
  // The pins come as seq 3, 1, 2. Posts between them may be unread, so the fold reads on from the
  // lowest, 1, to find the edits and deletions that touch any of them.
  fx.transport->on_send({frame_of(proto::PinnedMessages{
      kConv, {by(post(3, "p3", "three"), "ann"), by(post(1, "p1", "one"), "ann"), file}, ""})});
  fx.transport->on_send({frame_of(proto::OpenHistory{
      kConv,
      {acting(4, "ann", "one, edited", &proto::OpenPost::edit_target, "p1"),
       acting(5, "mod", "", &proto::OpenPost::delete_target, "p3")},
      false})});
  auto pinned = run_op(api::open_channel::list_pinned(*fx.state, kConv));
  ASSERT_TRUE(pinned.has_value());
  EXPECT_EQ(later_asks(*fx.transport), (std::vector<std::string>{"0/1/500"})) << "on from the oldest pin";
  ASSERT_EQ(ids(*pinned), (std::vector<std::string>{"p1", "p2"})) << "in the server's order, the deleted pin gone";
  EXPECT_EQ((*pinned)[0].body, "one, edited");

  // The fold holds the channel now: a page of its files costs what came since.
  fx.transport->on_send({frame_of(proto::OpenAttachments{{kConv, {file}, false}})});
  fx.transport->on_send({frame_of(proto::OpenHistory{
      kConv, {acting(6, "ann", "the file, renamed", &proto::OpenPost::edit_target, "p2")}, false})});
  auto files = run_op(msg::open_attachments(*fx.state, kConv, 0, 10));
  ASSERT_TRUE(files.has_value());
  ASSERT_EQ(ids(files->messages), (std::vector<std::string>{"p2"}));
  EXPECT_EQ(files->messages[0].body, "the file, renamed");
  EXPECT_TRUE(files->marks[0].edited);
}

TEST(OpenHistoryFold, PostsTheServerMovedMakeTheChannelsFoldStartAgain) {
  // Each push changes which posts belong to the channel or its threads, so what is already folded
  // may no longer be right. kConv appears both as the source and as the target of a reroute,
  // because either side must drop its fold.
  const std::vector<std::pair<std::string, proto::Payload>> moves = {
      {"a thread gathered", proto::ThreadConsolidated{kConv, "p1", {"p2"}, 1, ""}},
      {"a thread released", proto::FocusThreadReleased{kConv, "p1", 1, ""}},
      {"posts rerouted out", proto::MessagesRerouted{kConv, "open:d", {"p2"}, 1, "", ""}},
      {"posts rerouted in", proto::MessagesRerouted{"open:d", kConv, {"p2"}, 1, "", ""}},
      {"merged away", proto::ChannelsMerged{kConv, "open:d", "d", 3, 0, ""}},
  };
  for (const auto& [name, push] : moves) {
    SCOPED_TRACE(name);
    HistoryFixture fx;
    fx.transport->on_send({frame_of(proto::OpenHistory{kConv, {post(1, "p1", "a"), post(2, "p2", "b")}, false})});
    ASSERT_TRUE(run_op(msg::open_history(*fx.state, kConv, 0, 10)).has_value());
    // Without this check the last expectation would also hold for a fold that was never built.
    ASSERT_TRUE(fx.state->open_folds.get().contains(kConv));
    InboundFrame f;
    f.stream_id = "dev-1";
    f.seq = 1;
    f.payload.emplace(push);
    ASSERT_TRUE(run_op(api::apply_server_event(*fx.state, std::move(f))).has_value());
    EXPECT_FALSE(fx.state->open_folds.get().contains(kConv));
  }
}

TEST(OpenHistory, PagesOfAnEncryptedConversationAreEmptyAndStoreNothing) {
  for (const std::string conv : {"dm:x", "gdm:x", "ch:x", "me:x", "self:x"}) {
    SCOPED_TRACE(conv);
    HistoryFixture fx;
    WireMessage mine;
    mine.id = "mine";
    fx.store->messages[conv] = {mine};
    // The server offers a readable post for a conversation that is encrypted. Each of the three
    // pages must come back as an empty success, and the post must not displace "mine" in the
    // store.
    proto::OpenPost forged = post(1, "f1", "the server's text");
    forged.conv = conv;
    fx.transport->on_send({frame_of(proto::OpenHistory{conv, {forged}, false}),
                           frame_of(proto::OpenAttachments{{conv, {forged}, false}}),
                           frame_of(proto::OpenContext{conv, {forged}, "f1", false, false})});
    auto newest = run_op(msg::open_history(*fx.state, conv, 0, 10));
    ASSERT_TRUE(newest.has_value());
    EXPECT_TRUE(newest->messages.empty());
    auto attachments = run_op(msg::open_attachments(*fx.state, conv, 0, 10));
    ASSERT_TRUE(attachments.has_value());
    EXPECT_TRUE(attachments->messages.empty());
    auto context = run_op(msg::open_context(*fx.state, conv, "f1", 1));
    ASSERT_TRUE(context.has_value());
    EXPECT_TRUE(context->messages.empty());
    ASSERT_EQ(fx.store->messages[conv].size(), 1u) << "the conversation's own messages were replaced";
    EXPECT_EQ(fx.store->messages[conv][0].id, "mine");
    // The three calls above are counted as unsupported, which is how the refusal can be seen
    // although each of them returned a value.
    EXPECT_EQ(core_metrics(*fx.state).unsupported, 3u);
  }
}

}  // namespace
}  // namespace velnor
