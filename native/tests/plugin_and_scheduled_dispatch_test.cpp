// The plugin and scheduled-message arms: each carries its payload's fields, in order, into its operation
// and its operation's result (or error text) into its reply.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "native/tests/dispatch_test_support.h"
#include "testing/core/core_fixture.h"

namespace velnor {
namespace {

using testing::CoreFixture;
using testing::frame_of;
using testing::serve;
using std::string;

/// A signed-in member of the open channel "open:c" (workspace "ws:1", owned by "boss", create scope "mods"
/// for polls), with every plugin on.
struct ArmFixture : CoreFixture {
  // The clock stands still at 1000, so a due time and a creation time can be checked as exact
  // numbers; a test moves time on by putting in another clock.
  ArmFixture() {
    state->device_id.set(string("me-1"));
    state->self_user_id.set(string("me"));
    state->clock = [] { return std::uint64_t{1000}; };
    ConvMeta channel;
    channel.id = "open:c";
    channel.workspace_id = "ws:1";
    channel.owner_user_id = "boss";
    // Artifacts is on for the workspace below but has no policy here, so a question about its
    // scope has to be answered with a default.
    channel.plugin_policies = {PluginPolicy{"notes", true, "everyone", "everyone"},
                               PluginPolicy{"polls", true, "mods", "mods"}};
    state->conv_meta_cache.with([&](TextMap<ConvMeta>& cache) { cache["open:c"] = channel; });
    state->workspace_plugins.set(TextMap<std::vector<string>>{{"ws:1", {"artifacts", "notes", "polls"}}});
  }
  // The index counts the sent frames of every kind, not just posts: asking for a frame that holds
  // another request dereferences a null pointer, and an index past the end throws.
  const proto::OpenPost& post(std::size_t i) {
    return *transport->sent_frames().at(i).request->get_if<proto::PostOpenRequest>()->post;
  }
};

TEST(PluginArms, SettingsScopesAndContent) {
  ArmFixture f;
  // The answer is queued before the command that waits for it. It names ws:2, which the fixture
  // does not know, so the entry checked below can come only from this answer, and ws:1 keeps its
  // three plugins for the later checks.
  f.transport->on_send({frame_of(proto::WorkspacePluginSet{"ws:2", "polls", true, ""})});
  EXPECT_TRUE(serve<commands::SetWorkspacePlugin>(*f.state, string("ws:2"), string("polls"), true));
  EXPECT_EQ(f.state->workspace_plugins.get().at("ws:2"), std::vector<string>{"polls"});
  f.transport->on_send({frame_of(proto::ChannelPluginPolicySet{"open:c", std::nullopt, "not_owner"})});
  EXPECT_EQ(serve<commands::SetChannelPluginPolicy>(*f.state, string("open:c"), string("polls"), false, string("mods"),
                                                    string("creator"))
                .error(),
            "not_owner");
  // The refused request still went out, as frame 1. Its two scopes differ, so swapping them on the
  // way would show.
  EXPECT_EQ(*f.transport->sent_frames().at(1).request->get_if<proto::SetChannelPluginPolicyRequest>(),
            (proto::SetChannelPluginPolicyRequest{"open:c", "polls", false, "mods", "creator"}));

  // The refused change above asked for polls to be off, yet the plugin still counts as on: a
  // refusal leaves the cached policy alone. The second value is false because "me" is not the
  // owner and the create scope is "mods".
  EXPECT_EQ(serve<commands::PluginScopeCheck>(*f.state, string("polls"), string("open:c")).value(), (commands::ScopeCheck{true, false}));
  EXPECT_EQ(serve<commands::PluginScopeCheck>(*f.state, string("jitsi"), string("open:c")).value(), (commands::ScopeCheck{false, false}));
  EXPECT_EQ(serve<commands::NoteEditScope>(*f.state, string("open:c")).value(), "everyone");
  EXPECT_EQ(serve<commands::ArtifactReviseScope>(*f.state, string("open:c")).value(), "creator");

  // Refused before anything is sent: the vote that follows is frame 2, right after the two
  // settings requests.
  EXPECT_EQ(serve<commands::CreatePoll>(*f.state, string("open:c"), string("Q"), std::vector<string>{"a", "b"}, false,
                                        std::optional<std::int64_t>{})
                .error(),
            "polls_mods_only");
  // The create scope does not bind voting: the member just refused a poll may vote in one. The
  // reply is the id of the post that carried the vote.
  const auto vote = serve<commands::VotePoll>(*f.state, string("open:c"), string("p1"), std::vector<std::uint32_t>{0, 2});
  ASSERT_TRUE(vote) << vote.error();
  EXPECT_EQ(f.post(2).id, *vote);
  EXPECT_EQ(f.post(2).poll_json, R"({"t":"vote","poll":"p1","choice":[0,2]})");
  EXPECT_TRUE(serve<commands::ClosePoll>(*f.state, string("open:c"), string("p1")));

  // The title's outer spaces are trimmed and the empty file list becomes [], as the JSON of frame
  // 4 shows below.
  EXPECT_TRUE(serve<commands::CreateNote>(*f.state, string("open:c"), string(" T "), string("b"), string(""), string("")));
  EXPECT_TRUE(serve<commands::EditNote>(*f.state, string("open:c"), string("n1"), string("T"), string("b"), string("")));
  // Empty operations are refused without a frame, so the snapshot after them is frame 6.
  EXPECT_EQ(serve<commands::NoteOps>(*f.state, string("open:c"), string("n1"), string(""), string("")).error(),
            "note_bad_ops");
  EXPECT_TRUE(serve<commands::NoteSnapshot>(*f.state, string("open:c"), string("n1"), string("T"), string(""), string(""),
                                            string("")));
  EXPECT_TRUE(serve<commands::ShareNote>(*f.state, string("open:c"), string("n1"), string("creator")));
  EXPECT_TRUE(serve<commands::HideNote>(*f.state, string("open:c"), string("n1"), true));
  EXPECT_TRUE(serve<commands::RemoveNote>(*f.state, string("open:c"), string("n1")));
  // Create, edit, snapshot, share, hide and remove are frames 4 to 9. A command added or moved
  // above shifts these indexes.
  EXPECT_EQ(f.post(4).note_json, R"({"t":"create","title":"T","body":"b","files":[],"edit":""})");
  EXPECT_EQ(f.post(9).note_json, R"({"t":"remove","note":"n1"})");

  const string file = R"({"name":"a.html","mime":"text/html","size":3,"att":{"id":"x"}})";
  EXPECT_TRUE(serve<commands::PublishArtifact>(*f.state, string("open:c"), string("T"), file));
  EXPECT_TRUE(serve<commands::ReviseArtifact>(*f.state, string("open:c"), string("a1"), string("T"), file, string("n")));
  EXPECT_TRUE(serve<commands::HideArtifact>(*f.state, string("open:c"), string("a1"), false));
  EXPECT_EQ(serve<commands::RemoveArtifact>(*f.state, string("open:c"), string("")).error(), "artifact_bad_target");
  // The file's "att" object travels as the post's own attachment, here for the revision in frame
  // 11.
  EXPECT_EQ(f.post(11).attachment_json, R"({"id":"x"})");
  EXPECT_EQ(f.post(12).artifact_json, R"({"t":"hide","artifact":"a1","hidden":false})");
  // Settings took 2 frames, polls 2, notes 6 and artifacts 3. The refused poll, note operations
  // and artifact removal sent none, nor did the scope questions.
  EXPECT_EQ(f.transport->sent_frames().size(), 13u);
}

TEST(ScheduledArms, ScheduleListCancelSendNowAndFlush) {
  ArmFixture f;
  f.state->self_group_id.set(string("ch:own"));  // a gate-free Secure conversation
  // The time equals the clock, 1000: a message must be due strictly later than now.
  EXPECT_EQ(serve<commands::ScheduleMessage>(*f.state, string("ch:own"), string("x"), std::int64_t{1000},
                                             std::optional<string>{})
                .error(),
            "scheduled time must be in the future");
  const auto once = serve<commands::ScheduleMessage>(*f.state, string("ch:own"), string("later"), std::int64_t{3000},
                                                     std::optional<string>("msg:r"));
  ASSERT_TRUE(once) << once.error();
  // First due at 2000, then again every 500 ms.
  const auto daily = serve<commands::ScheduleRecurringMessage>(*f.state, string("ch:own"), string("tick"),
                                                               std::int64_t{2000}, std::int64_t{500});
  ASSERT_TRUE(daily) << daily.error();
  EXPECT_EQ(serve<commands::ScheduleRecurringMessage>(*f.state, string("open:c"), string("tick"), std::int64_t{2000},
                                                      std::int64_t{500})
                .error(),
            "recurring schedules are POC-only for Secure conversations");

  proto::OpenPost post;
  post.id = "msg:h";
  post.conv = "open:c";
  post.text = "held";
  f.transport->on_send({frame_of(proto::ScheduledPostList{{proto::ScheduledPost{post, 2000, 900}}})});
  const auto list = serve<commands::ListScheduled>(*f.state);
  ASSERT_TRUE(list) << list.error();
  // The server's held post and the two local schedules come back as one list. The one-off was
  // scheduled before the recurring one but stands last, being due at 3000 rather than 2000.
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0].id, "msg:h");
  EXPECT_TRUE((*list)[0].server_held);
  EXPECT_EQ((*list)[1].id, *daily);
  EXPECT_EQ((*list)[1].recurrence_ms, 500);
  EXPECT_EQ((*list)[1].created_at_ms, 1000);
  EXPECT_EQ((*list)[2].conversation, "ch:own");
  EXPECT_EQ((*list)[2].reply_to, "msg:r");
  EXPECT_EQ((*list)[2].text, "later");

  // At 2600 the recurring message has missed two turns, 2000 and 2500, while the one-off at 3000
  // is not yet due.
  f.state->clock = [] { return std::uint64_t{2600}; };
  const auto flushed = serve<commands::FlushDueScheduled>(*f.state);
  ASSERT_TRUE(flushed) << flushed.error();
  EXPECT_EQ(*flushed, std::vector<string>{*daily});
  // The missed turns are sent as one message, and the schedule stays under its id with the first
  // turn after now: 2000 + 2 * 500 = 3000.
  EXPECT_EQ(f.store->scheduled.at(*daily).send_at_ms, 3000);

  // Sent ahead of its time, it answers with the id of the message, not that of the schedule, and
  // its schedule is gone: cancelling the recurring one is enough to empty the store below.
  const auto now = serve<commands::SendScheduledNow>(*f.state, *once);
  ASSERT_TRUE(now) << now.error();
  EXPECT_TRUE(now->starts_with("msg:"));
  EXPECT_TRUE(serve<commands::CancelScheduled>(*f.state, *daily));
  EXPECT_EQ(serve<commands::CancelScheduled>(*f.state, *daily).error(), "unknown scheduled message");
  EXPECT_TRUE(f.store->scheduled.empty());
  // One "tick" from the flush and the one-off sent by hand; a separate message for the turn at
  // 2500 would make three.
  EXPECT_EQ(f.store->messages["ch:own"].size(), 2u);
}

}  // namespace
}  // namespace velnor
