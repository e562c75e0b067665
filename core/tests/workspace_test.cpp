// The workspace operations against the scripted transport: request bytes, replies and their error
// fields, and what the listing of the user's workspaces leaves in the state and the store.

#include "core/api/workspace.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/api/local_state.h"
#include "core/api/request.h"
#include "core/tests/op_test_support.h"
#include "testing/core/core_fixture.h"
#include "testing/core/run_op.h"

namespace velnor {
namespace {

using testing::CoreFixture;
using testing::end_of_stream;
using testing::frame_of;
using testing::run_op;
namespace ws_api = api::workspace;

using testing::expect_one_exchange;
using testing::Operation;
using testing::outcome;

// Sets only the id and the plugin list; the other fields keep their defaults, so the tests using
// it can speak only about those two.
proto::Workspace workspace(std::string id, std::vector<std::string> plugins) {
  proto::Workspace ws;
  ws.id = std::move(id);
  ws.enabled_plugins = std::move(plugins);
  return ws;
}

// Pins each request's encoding as hex. In "create without icon", b201 is the tag of field 22
// (22*8+2 = 178), 0c the length 12, then 0a04 with "acme" and 1204 with "Acme", six bytes each;
// the empty icon adds nothing. "list workspaces" has no content, so a tag and a zero length are
// the whole frame.
TEST(WorkspaceRequests, ExactBytesWithDefaultsLeftOut) {
  struct Case {
    const char* name;
    Operation run;
    InboundFrame reply;
    std::string bytes;
  };
  // Filled by position, so the order of the struct's members matters. In the expected bytes the
  // flags after the id are fields 2 to 5 (10, 18, 20, 28), "i" is field 8 (42) and the last two
  // flags are 9 and 10 (48, 50): 19 bytes in all, the 13 after the tag. The lambdas capture this
  // and rules by reference, so both must outlive the loop that runs the cases.
  proto::SetWorkspaceSettingsRequest all_set{"w1", true, true, true, true, "i", true, true};
  proto::SetWorkspaceJoinRulesRequest rules{"w1", true, {"a.io", "b.io"}, "m", "open"};
  const std::vector<Case> cases = {
      {"list workspaces", [](CoreState& s) { return outcome(run_op(ws_api::list_workspaces(s))); },
       frame_of(proto::WorkspaceList{}), "aa0100"},
      {"create without icon",
       [](CoreState& s) { return outcome(run_op(ws_api::create_workspace(s, "acme", "Acme", ""))); },
       frame_of(proto::WorkspaceCreated{"w9", ""}), "b2010c0a0461636d65120441636d65"},
      {"list channels", [](CoreState& s) { return outcome(run_op(ws_api::list_workspace_channels(s, "w1"))); },
       frame_of(proto::WorkspaceChannelList{}), "8a02040a027731"},
      {"settings all false: field 1 only",
       [](CoreState& s) {
         // Only the id is given, so the remaining flags are false and the icon empty. The payload
         // shrinks to the four bytes 0a027731.
         return outcome(run_op(ws_api::set_workspace_settings(s, proto::SetWorkspaceSettingsRequest{"w1"})));
       },
       frame_of(proto::WorkspaceSettingsSet{}), "9202040a027731"},
      {"settings all set: no field 6 or 7",
       [&](CoreState& s) { return outcome(run_op(ws_api::set_workspace_settings(s, all_set))); },
       frame_of(proto::WorkspaceSettingsSet{}), "9202130a0277311001180120012801420169480150 01"},
      {"list all workspaces", [](CoreState& s) { return outcome(run_op(ws_api::list_all_workspaces(s))); },
       frame_of(proto::OrgWorkspaceList{}), "9a0200"},
      {"archive", [](CoreState& s) { return outcome(run_op(ws_api::set_workspace_archived(s, "w1", true))); },
       frame_of(proto::WorkspaceArchivedSet{}), "a202060a0277311001"},
      {"unarchive: false left out",
       [](CoreState& s) { return outcome(run_op(ws_api::set_workspace_archived(s, "w1", false))); },
       frame_of(proto::WorkspaceArchivedSet{}), "a202040a027731"},
      {"join rules: one entry per domain, in order",
       [&](CoreState& s) { return outcome(run_op(ws_api::set_workspace_join_rules(s, rules))); },
       frame_of(proto::WorkspaceJoinRulesSet{}), "9a071b0a02773110011a04612e696f1a04622e696f22016d2a046f70656e"},
  };
  for (const Case& c : cases) expect_one_exchange(c.name, c.run, c.reply, c.bytes);
}

// Three sources of failure must end in the right text: an error field inside the expected reply, a
// RequestRejected frame, and a stream that ends before a reply. A reason from the server is passed
// on word for word; without one, the text is built from the operation's own label, which differs
// for each operation.
TEST(WorkspaceReplies, ErrorFieldsRefusalsAndTheEndOfTheLink) {
  struct Case {
    const char* name;
    Operation run;
    std::vector<testing::ScriptItem> replies;
    std::string text;
  };
  // Carries both an error and a workspace, so the case shows that the error wins and the entry
  // beside it is not returned as a success. The "created with error" case does the same with the
  // id "w9".
  proto::OrgWorkspaceList refused_list;
  refused_list.error = "not an admin";
  refused_list.workspaces.push_back(proto::OrgWorkspace{.id = "w1"});
  const Operation create = [](CoreState& s) { return outcome(run_op(ws_api::create_workspace(s, "a", "A", ""))); };
  const Operation settings = [](CoreState& s) {
    return outcome(run_op(ws_api::set_workspace_settings(s, proto::SetWorkspaceSettingsRequest{"w1"})));
  };
  // Shared by the error-field case and the refusal without a reason, so the same request is seen
  // failing in both ways.
  const Operation archive = [](CoreState& s) { return outcome(run_op(ws_api::set_workspace_archived(s, "w1", true))); };
  const Operation rules = [](CoreState& s) {
    return outcome(run_op(ws_api::set_workspace_join_rules(s, proto::SetWorkspaceJoinRulesRequest{"w1"})));
  };
  const Operation all = [](CoreState& s) { return outcome(run_op(ws_api::list_all_workspaces(s))); };
  const Operation channels = [](CoreState& s) { return outcome(run_op(ws_api::list_workspace_channels(s, "w1"))); };
  const std::vector<Case> cases = {
      {"created with error", create, {frame_of(proto::WorkspaceCreated{"w9", "slug taken"})}, "slug taken"},
      {"settings error", settings, {frame_of(proto::WorkspaceSettingsSet{"forbidden"})}, "forbidden"},
      {"archive error", archive, {frame_of(proto::WorkspaceArchivedSet{"no such workspace"})}, "no such workspace"},
      {"join rules error", rules, {frame_of(proto::WorkspaceJoinRulesSet{"bad mode"})}, "bad mode"},
      {"org list error drops the list", all, {frame_of(refused_list)}, "not an admin"},
      {"refusal with reason", settings, {frame_of(proto::RequestRejected{"rate limited"})}, "rate limited"},
      {"refusal without reason", archive, {frame_of(proto::RequestRejected{})},
       "request refused (set workspace archived)"},
      {"link ends", all, {end_of_stream()}, "transport error: closed awaiting list all workspaces"},
      {"link ends while listing channels", channels, {end_of_stream()},
       "transport error: closed awaiting list workspace channels"},
  };
  // A new fixture for each case keeps a link ended by one script, or frames left over from it,
  // from reaching the next.
  for (const Case& c : cases) {
    CoreFixture fx;
    // The replies are tied to the send, so they must be scripted before the operation runs.
    fx.transport->on_send(c.replies);
    EXPECT_EQ(c.run(*fx.state), c.text) << c.name;
  }
}

// Covers the operations that return server data without recording it. Each on_send call scripts
// the answer to one request, so the three calls further down must run in the same order as the
// three scripts: channels, all workspaces, create.
TEST(WorkspaceReplies, DataPassesThroughInOrder) {
  CoreFixture fx;
  proto::WorkspaceChannelList list;
  // The two entries differ in every member, including both flags, so swapped flags or a changed
  // order would fail the comparison.
  list.channels = {proto::WorkspaceChannel{"ch:1", "public", "general", "hi", 4, true, false},
                   proto::WorkspaceChannel{"ch:2", "private", "ops", "", 0, false, true}};
  proto::OrgWorkspaceList org;
  org.workspaces = {proto::OrgWorkspace{"w1", "a", "A", "i", 7, true, true, {"a.io"}, "auto", "invite"}};
  fx.transport->on_send({frame_of(list)});
  fx.transport->on_send({frame_of(org)});
  fx.transport->on_send({frame_of(proto::WorkspaceCreated{})});

  auto channels = run_op(ws_api::list_workspace_channels(*fx.state, "w1"));
  ASSERT_TRUE(channels);
  EXPECT_EQ(*channels, list.channels);
  auto all = run_op(ws_api::list_all_workspaces(*fx.state));
  ASSERT_TRUE(all);
  EXPECT_EQ(*all, org.workspaces);
  auto created = run_op(ws_api::create_workspace(*fx.state, "a", "A", "i"));
  ASSERT_TRUE(created);
  EXPECT_EQ(*created, "") << "no id and no error is an empty id";
  // None of these touches the workspace caches or the store.
  EXPECT_EQ(core_local_snapshot_49(*fx.state), std::nullopt);
  // The plugin map is filled by list_workspaces alone among the listings tested here;
  // list_all_workspaces also returned "w1", yet must add no entry for it.
  EXPECT_TRUE(fx.state->workspace_plugins.get().empty());
  EXPECT_TRUE(fx.store->calls.empty());
}

// Follows one listing to its four destinations: the returned value, the plugin map, the store and
// the cached snapshot. The last three are checked against the same reply, so a change to one path
// alone shows up here.
TEST(ListWorkspaces, RecordsPluginsStoresAndCachesTheListing) {
  CoreFixture fx;
  // "gone" is absent from the reply and "w1" is in it with other plugins, which tells a merge by
  // id from a replacement of the whole map.
  fx.state->workspace_plugins.set({{"gone", {"p0"}}, {"w1", {"old"}}});
  proto::Workspace full;
  // The wire struct and WorkspaceInfo order their members differently: here the domains and "auto"
  // come before the plugins, in the expected value below they come after. Neighbouring flags have
  // differing values where possible, so a conversion that copies by position would fail.
  full = {"w1", "acme", "Acme", "icon", true, false, true, false, "admin", {"a.io", "b.io"}, "auto", true, false,
          {"p1"}, "open", true};
  proto::WorkspaceList reply;
  // "w1" comes twice with different plugins, and "w2" has none. The list keeps three entries,
  // while the map, keyed by id, can hold only one for "w1".
  reply.workspaces = {full, workspace("w2", {}), workspace("w1", {"p2", "p3"})};
  reply.active_id = "nowhere";  // names no listed workspace: passed on as it is
  fx.transport->on_send({frame_of(reply)});

  auto listed = run_op(ws_api::list_workspaces(*fx.state));
  ASSERT_TRUE(listed);
  const WorkspaceInfo want{"w1", "acme", "Acme", "icon", true, false, true, false, "admin", true, false, {"p1"},
                           true, {"a.io", "b.io"}, "auto", "open"};
  ASSERT_EQ(listed->workspaces.size(), 3u) << "a repeated id keeps both entries";
  EXPECT_EQ(listed->workspaces[0], want);
  EXPECT_EQ(listed->workspaces[2].enabled_plugins, (std::vector<std::string>{"p2", "p3"}));
  EXPECT_EQ(listed->active_id, "nowhere");

  // "w2" has an entry with an empty list: a listed workspace without plugins is recorded as such,
  // not left out.
  const TextMap<std::vector<std::string>> plugins = {
      {"gone", {"p0"}}, {"w1", {"p2", "p3"}}, {"w2", {}}};  // the later duplicate wins; unlisted ones stay
  EXPECT_EQ(fx.state->workspace_plugins.get(), plugins);
  EXPECT_EQ(fx.store->workspaces, *listed);
  EXPECT_EQ(core_local_snapshot_49(*fx.state), *listed);
}

// An empty reply is still a valid answer: the snapshot becomes a present value with no workspaces,
// unlike the nullopt of a state that has never listed any.
TEST(ListWorkspaces, EmptyListingIsCachedAndKeepsEveryPluginEntry) {
  CoreFixture fx;
  fx.state->workspace_plugins.set({{"w1", {"p1"}}});
  // The active id names a workspace that the list lacks; it must reach both the cache and the
  // store unchanged.
  fx.transport->on_send({frame_of(proto::WorkspaceList{{}, "w1"})});
  auto listed = run_op(ws_api::list_workspaces(*fx.state));
  ASSERT_TRUE(listed);
  EXPECT_TRUE(listed->workspaces.empty());
  EXPECT_EQ(core_local_snapshot_49(*fx.state), (WorkspaceList{{}, "w1"}));
  EXPECT_EQ(fx.store->workspaces, (WorkspaceList{{}, "w1"}));
  // Ids missing from a reply are not removed, so the entry set above survives even a reply that
  // lists nothing.
  EXPECT_EQ(fx.state->workspace_plugins.get().size(), 1u);
}

// Two failures with opposite results on one fixture: a failed store write leaves the listing
// successful and cached, while a refused request fails the operation and leaves the earlier cache
// as it was.
TEST(ListWorkspaces, StoreFailureIsDroppedAndFailureBeforeTheReplyChangesNothing) {
  CoreFixture fx;
  fx.store->failures.emplace("set_workspaces", CoreError::storage("disk full"));
  fx.transport->on_send({frame_of(proto::WorkspaceList{{workspace("w1", {"p1"})}, "w1"})});
  auto listed = run_op(ws_api::list_workspaces(*fx.state));
  ASSERT_TRUE(listed) << "the store write's failure is not the operation's";
  // Reads through the optional, so this also relies on the snapshot having been cached although
  // the store write failed.
  EXPECT_EQ(core_local_snapshot_49(*fx.state)->active_id, "w1");
  EXPECT_EQ(fx.state->workspace_plugins.get().at("w1"), std::vector<std::string>{"p1"});

  // The second request runs with the first listing still cached, which lets the last check tell an
  // untouched snapshot from a cleared one.
  fx.transport->on_send({frame_of(proto::RequestRejected{})});
  auto refused = run_op(ws_api::list_workspaces(*fx.state));
  ASSERT_FALSE(refused);
  EXPECT_EQ(core_error_text(refused.error()), "request refused (list workspaces)");
  EXPECT_EQ(core_local_snapshot_49(*fx.state)->workspaces.size(), 1u);
}

// Sequence numbers trace each frame: 1 waits in the stash beforehand, 2 arrives ahead of the
// reply, 3 is the reply and 4 follows it.
TEST(ListWorkspaces, OtherFramesGoBackToTheStashInOrder) {
  CoreFixture fx;
  put_back_frames(*fx.state, {frame_of(proto::TypingNotice{}, "dev-1", 1)});
  // Frame 2 is the reply type of another operation, so it must be kept for whoever awaits it, not
  // consumed or dropped here.
  fx.transport->on_send({frame_of(proto::WorkspaceChannelList{}, "dev-1", 2),
                         frame_of(proto::WorkspaceList{}, "dev-1", 3), frame_of(proto::TypingNotice{}, "dev-1", 4)});
  ASSERT_TRUE(run_op(ws_api::list_workspaces(*fx.state)));
  const auto seqs = fx.state->inbound_stash.with([](const std::deque<InboundFrame>& q) {
    std::vector<std::uint64_t> out;
    for (const auto& f : q) out.push_back(f.seq);
    return out;
  });
  // Frame 1 stays ahead of frame 2, so arrival order holds across the stash, and the reply itself
  // is not put back.
  EXPECT_EQ(seqs, (std::vector<std::uint64_t>{1, 2}));
  // Frame 4 is still in the transport: the operation stops reading once it has its reply.
  EXPECT_EQ(fx.transport->queued(), 1u);
}

}  // namespace
}  // namespace velnor
