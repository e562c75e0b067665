// Open-channel history, attachment and context pages against the scripted transport: what each page
// answers, what the newest page stores, and the bounds of pages whose posts are not all shown.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/api/local_state.h"
#include "core/api/open_history.h"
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
const std::string kBorder = R"([{"kind":"border","color":"teal","style":"glow"}])";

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
  proto::OpenPost p = post(seq, std::move(id), "");
  p.system_action = "pinned";
  return p;
}

std::vector<std::string> ids(const std::vector<WireMessage>& list) {
  std::vector<std::string> out;
  for (const auto& m : list) out.push_back(m.id);
  return out;
}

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
  struct Case {
    const char* name;
    std::uint64_t before, after;
    std::vector<proto::OpenPost> posts;
    std::vector<std::string> shown;
    std::uint64_t oldest, newest;
  };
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
    auto page = run_op(msg::open_history_page(*fx.state, kConv, c.before, c.after, 10));
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(ids(page->messages), c.shown);
    EXPECT_EQ(page->oldest_seq, c.oldest);
    EXPECT_EQ(page->newest_seq, c.newest);
    EXPECT_EQ(fx.stored(), (std::vector<std::string>{"kept"}));
  }
}

TEST(OpenHistory, AStoreFailureOnTheNewestPageIsTheResult) {
  HistoryFixture fx;
  fx.store->failures.emplace("replace_conversation_messages", CoreError::storage("disk full"));
  fx.transport->on_send({frame_of(proto::OpenHistory{kConv, {post(1, "p1", "a")}, false})});
  EXPECT_EQ(outcome(run_op(msg::open_history(*fx.state, kConv, 0, 10))), "storage error: disk full");
}

TEST(OpenHistory, AttachmentPagesGiveEveryPostAsItCame) {
  HistoryFixture fx;
  proto::OpenPost decorated = post(8, "p8", "file");
  decorated.decorations_json = kBorder;
  decorated.attachment_json = R"({"name":"a.txt"})";
  fx.transport->on_send({frame_of(proto::OpenAttachments{{kConv, {silent(7, "p7"), decorated}, true}})});
  auto page = run_op(msg::open_attachments(*fx.state, kConv, 0, 10));
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(ids(page->messages), (std::vector<std::string>{"p7", "p8"}));
  EXPECT_EQ(page->messages[1].decorations, kBorder) << "not recomputed";
  EXPECT_EQ(page->oldest_seq, 7u);
  EXPECT_EQ(page->newest_seq, 8u);
  EXPECT_TRUE(page->has_more);
  EXPECT_EQ(fx.stored(), (std::vector<std::string>{"kept"}));
}

TEST(OpenHistory, ContextIsDecoratedAndFilteredAndNotStored) {
  HistoryFixture fx;
  proto::OpenPost decorated = post(5, "p5", "anchor");
  decorated.decorations_json = kBorder;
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

TEST(OpenHistory, PagesOfAnEncryptedConversationAreEmptyAndStoreNothing) {
  for (const std::string conv : {"dm:x", "gdm:x", "ch:x", "me:x", "self:x"}) {
    SCOPED_TRACE(conv);
    HistoryFixture fx;
    WireMessage mine;
    mine.id = "mine";
    fx.store->messages[conv] = {mine};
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
    EXPECT_EQ(core_metrics(*fx.state).unsupported, 3u);
  }
}

}  // namespace
}  // namespace velnor
