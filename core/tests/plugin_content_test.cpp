// Plugin settings and plugin content: a workspace's plugins and a channel's policies as the server
// answers them and as the caches keep them; notes, polls and artifacts read from the interface's texts,
// refused in the order argument, validation, policy, and sent as the members of one message.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/api/artifacts.h"
#include "core/api/notes.h"
#include "core/api/plugin_policies.h"
#include "core/api/polls.h"
#include "core/content/artifact_event.h"
#include "core/content/note_event.h"
#include "core/content/poll_event.h"
#include "core/tests/op_test_support.h"
#include "testing/core/core_fixture.h"
#include "testing/core/run_op.h"

namespace velnor {
namespace {

using testing::CoreFixture;
using testing::end_of_stream;
using testing::frame_of;
using testing::outcome;
using testing::run_op;
using testing::stash_seqs;
namespace polls = api::polls;
namespace notes = api::notes;
namespace artifacts = api::artifacts;

using testing::err;


using Plugins = TextMap<std::vector<std::string>>;

/// A member ("me") of an open channel owned by someone else, in workspace "ws:1", and of a direct
/// conversation outside every workspace; all three plugins on in both workspaces.
struct PluginFixture : CoreFixture {
  PluginFixture() {
    state->device_id.set(std::string("me-1"));
    state->self_user_id.set(std::string("me"));
    // "me" is neither the owner nor a moderator here, so a policy limited to moderators refuses
    // this account until a test changes self_user_id.
    ConvMeta channel;
    channel.id = "open:c";
    channel.workspace_id = "ws:1";
    channel.owner_user_id = "boss";
    channel.moderators = {"mod"};
    state->conv_meta_cache.with([&](TextMap<ConvMeta>& cache) { cache["open:c"] = channel; });
    // Both members of dm:1 are devices of "me" itself. The conversation gets no cached metadata,
    // which is why its plugins are looked up under ws:default below.
    engine->identities["dm:1"] = {"me-1", "me-2"};
    store->owners["me-1"] = testing::attested_row("me-1", "me", "fp");
    store->owners["me-2"] = testing::attested_row("me-2", "me", "fp");
    state->workspace_plugins.set(Plugins{{"ws:1", {"artifacts", "notes", "polls"}},
                                         {"ws:default", {"artifacts", "notes", "polls"}}});
  }
  void channel_policy(PluginPolicy p) {
    // Replaces the channel's whole list, so a test that sets one policy has no other policy in
    // force.
    state->conv_meta_cache.with([&](TextMap<ConvMeta>& cache) { cache["open:c"].plugin_policies = {std::move(p)}; });
  }
  // The index counts every frame sent, listings included, and frame i must be an open post: get_if
  // gives null for another request, and that is dereferenced here unchecked.
  const proto::OpenPost& post(std::size_t i) {
    return *transport->sent_frames().at(i).request->get_if<proto::PostOpenRequest>()->post;
  }
  // Messages of dm:1 are checked through the store, where their plugin fields can be read, whereas
  // posts to the open channel are read from the frame itself.
  const WireMessage& stored(const std::string& conv, std::size_t i) { return store->messages[conv].at(i); }
};

// ---- workspace plugins and channel policies

TEST(SetWorkspacePlugin, CacheFollowsTheRequestSortedWithEachIdOnce) {
  PluginFixture fx;
  // Starts from an empty cache, so that the lists below are built by the calls alone.
  fx.state->workspace_plugins.set(Plugins{});
  const auto set = [&](std::string ws, std::string plugin, bool on) {
    // The reply repeats the workspace, plugin and switch of the request, with an empty error,
    // which means success.
    fx.transport->on_send({frame_of(proto::WorkspacePluginSet{ws, plugin, on, ""})});
    return outcome(run_op(polls::set_workspace_plugin(*fx.state, ws, plugin, on)));
  };
  EXPECT_EQ(set("ws:1", "polls", true), "");
  EXPECT_EQ(set("ws:1", "artifacts", true), "");
  EXPECT_EQ(set("ws:1", "polls", true), "");
  EXPECT_EQ(set("ws:2", "notes", false), "");
  // polls was added first and then again, yet the list is artifacts, polls: sorted, with no double
  // entry. Switching a plugin off in the unknown ws:2 leaves that workspace cached with an empty
  // list.
  EXPECT_EQ(fx.state->workspace_plugins.get(), (Plugins{{"ws:1", {"artifacts", "polls"}}, {"ws:2", {}}}));
  // Switching off takes out the one id and keeps the rest of the workspace's list.
  EXPECT_EQ(set("ws:1", "polls", false), "");
  EXPECT_EQ(fx.state->workspace_plugins.get().at("ws:1"), std::vector<std::string>{"artifacts"});

  const auto* req = fx.transport->sent_frames().at(0).request->get_if<proto::SetWorkspacePluginRequest>();
  ASSERT_TRUE(req);
  EXPECT_EQ(*req, (proto::SetWorkspacePluginRequest{"ws:1", "polls", true}));
}

TEST(SetWorkspacePlugin, RefusalsLeaveTheCacheAndOtherWorkspacesRepliesStayStashed) {
  struct Case {
    std::vector<testing::ScriptItem> answer;
    const char* error;
    std::vector<std::uint64_t> stash;
  };
  // The server's error text is passed on as it is; only an empty one is replaced by a text naming
  // the request. In the last case the frames numbered 1 and 2 are put aside for other readers and
  // frame 3 is taken as the answer.
  const std::vector<Case> cases = {
      {{frame_of(proto::WorkspacePluginSet{"ws:1", "polls", true, "not_admin"})}, "not_admin", {}},
      {{frame_of(proto::RequestRejected{""})}, "request refused (set workspace plugin)", {}},
      {{end_of_stream()}, "transport error: closed awaiting set workspace plugin", {}},
      // A reply about another workspace or plugin is not this one's answer.
      {{frame_of(proto::WorkspacePluginSet{"ws:9", "polls", true, ""}, "dev-1", 1),
        frame_of(proto::WorkspacePluginSet{"ws:1", "notes", true, ""}, "dev-1", 2),
        frame_of(proto::WorkspacePluginSet{"ws:1", "polls", true, "denied"}, "dev-1", 3)},
       "denied",
       {1, 2}},
  };
  for (const Case& c : cases) {
    PluginFixture fx;
    // The fixture has polls on, so a cache changed in spite of the error would differ from this
    // copy.
    const Plugins before = fx.state->workspace_plugins.get();
    fx.transport->on_send(c.answer);
    // The request switches polls off although the scripted replies say on. They are still taken as
    // its answer, because a reply is matched by workspace and plugin and not by the switch.
    EXPECT_EQ(outcome(run_op(polls::set_workspace_plugin(*fx.state, "ws:1", "polls", false))), c.error);
    EXPECT_EQ(fx.state->workspace_plugins.get(), before);
    EXPECT_EQ(stash_seqs(*fx.state), c.stash);
  }
}

TEST(SetChannelPluginPolicy, TheChannelsOwnAnswerReplacesItsCachedPolicy) {
  PluginFixture fx;
  fx.channel_policy(PluginPolicy{"polls", true, "everyone", "everyone"});
  // Both frames answer one send. The first names another channel, so it is stashed under its
  // number 1 and the wait goes on to the second.
  fx.transport->on_send({
      frame_of(proto::ChannelPluginPolicySet{"open:other", proto::PluginPolicy{"polls", false, "", ""}, ""}, "dev-1", 1),
      frame_of(proto::ChannelPluginPolicySet{"open:c", proto::PluginPolicy{"notes", true, "mods", "creator"}, ""},
               "dev-1", 2),
  });
  // The call takes the switch last, while the request and the cached policy hold it right after
  // the plugin's name.
  ASSERT_EQ(outcome(run_op(polls::set_channel_plugin_policy(*fx.state, "open:c", "notes", "mods", "creator", true))), "");
  EXPECT_EQ(*fx.transport->sent_frames().at(0).request->get_if<proto::SetChannelPluginPolicyRequest>(),
            (proto::SetChannelPluginPolicyRequest{"open:c", "notes", true, "mods", "creator"}));
  EXPECT_EQ(stash_seqs(*fx.state), std::vector<std::uint64_t>{1});
  // The answer is merged by plugin: the polls policy stays, and notes is placed before it although
  // it came later.
  const auto policies = fx.state->conv_meta_cache.get().at("open:c").plugin_policies;
  EXPECT_EQ(policies, (std::vector<PluginPolicy>{{"notes", true, "mods", "creator"}, {"polls", true, "everyone", "everyone"}}));

  // An error, a reply without a policy and a channel that is not cached change nothing.
  fx.transport->on_send({frame_of(proto::ChannelPluginPolicySet{"open:c", proto::PluginPolicy{"polls", false, "", ""}, "no"})});
  // This reply carries a policy as well as an error. The error wins, and the policy must not reach
  // the cache.
  EXPECT_EQ(outcome(run_op(polls::set_channel_plugin_policy(*fx.state, "open:c", "polls", "", "", false))), "no");
  fx.transport->on_send({frame_of(proto::ChannelPluginPolicySet{"open:c", std::nullopt, ""})});
  // Without a policy in the reply the call still succeeds, but there is nothing to cache.
  EXPECT_EQ(outcome(run_op(polls::set_channel_plugin_policy(*fx.state, "open:c", "polls", "", "", false))), "");
  EXPECT_EQ(fx.state->conv_meta_cache.get().at("open:c").plugin_policies, policies);
  fx.transport->on_send({frame_of(proto::ChannelPluginPolicySet{"ch:new", proto::PluginPolicy{"polls", true, "", ""}, ""})});
  EXPECT_EQ(outcome(run_op(polls::set_channel_plugin_policy(*fx.state, "ch:new", "polls", "", "", true))), "");
  // The call for ch:new succeeded, yet no entry is made: one holding only a policy would look like
  // a cached channel with no owner or workspace.
  EXPECT_FALSE(fx.state->conv_meta_cache.get().contains("ch:new"));
  fx.transport->on_send({end_of_stream()});
  EXPECT_EQ(outcome(run_op(polls::set_channel_plugin_policy(*fx.state, "open:c", "polls", "", "", true))),
            "transport error: closed awaiting set channel plugin policy");
}

// ---- the policy as every plugin action meets it

using Action = std::function<CoreResult<std::string>(CoreState&, const std::string& conv)>;
// Creating stands apart from the other actions because the mods scope limits it alone. Each action
// takes the conversation, so one table serves open channels and direct conversations.
struct PluginActions {
  const char* plugin;
  Action create;
  std::vector<Action> others;
};

// The least an artifact's file needs: a name, an HTML type, a size above zero and an object under
// "att".
constexpr const char* kFile = R"({"name":"a.html","mime":"text/html","size":10,"att":{"id":"f1"}})";

// The targets n1, p1 and a1 are never created. The actions on them succeed all the same, since
// sending an event does not look up what it refers to.
std::vector<PluginActions> all_actions() {
  return {
      {"notes",
       [](CoreState& s, const std::string& c) { return run_op(notes::create_note(s, c, "T", "b", "", "")); },
       {[](CoreState& s, const std::string& c) { return run_op(notes::edit_note(s, c, "n1", "T", "b", "")); },
        [](CoreState& s, const std::string& c) {
          // The operations are a JSON array in text form; an empty text would be refused as
          // note_bad_ops before the policy is reached.
          return run_op(notes::note_ops(s, c, "n1", R"([{"k":"i","s":"a","c":1,"x":"hi"}])", ""));
        },
        [](CoreState& s, const std::string& c) { return run_op(notes::note_snapshot(s, c, "n1", "T", "", "", "")); },
        [](CoreState& s, const std::string& c) { return run_op(notes::share_note(s, c, "n1", "everyone")); },
        [](CoreState& s, const std::string& c) { return run_op(notes::hide_note(s, c, "n1", true)); },
        [](CoreState& s, const std::string& c) { return run_op(notes::remove_note(s, c, "n1")); }}},
      {"polls",
       [](CoreState& s, const std::string& c) {
         return run_op(polls::create_poll(s, c, "Q?", {"a", "b"}, false, std::nullopt));
       },
       {[](CoreState& s, const std::string& c) { return run_op(polls::vote_poll(s, c, "p1", {1})); },
        [](CoreState& s, const std::string& c) { return run_op(polls::close_poll(s, c, "p1")); }}},
      {"artifacts",
       [](CoreState& s, const std::string& c) { return run_op(artifacts::publish_artifact(s, c, "T", kFile)); },
       {[](CoreState& s, const std::string& c) {
          return run_op(artifacts::revise_artifact(s, c, "a1", "T", kFile, "fixed"));
        },
        [](CoreState& s, const std::string& c) { return run_op(artifacts::hide_artifact(s, c, "a1", true)); },
        [](CoreState& s, const std::string& c) { return run_op(artifacts::remove_artifact(s, c, "a1")); }}},
  };
}

TEST(PluginPolicy, ModsOnlyLimitsCreatingAndNothingElse) {
  for (const PluginActions& p : all_actions()) {
    // Only the exact text "mods" limits creating. "creator", an empty scope and the upper-case
    // "MODS" leave it open to a plain member.
    for (const char* scope : {"everyone", "creator", "", "MODS"}) {
      PluginFixture fx;
      // The last field is "mods" on purpose: it is the policy's other scope and must not affect
      // creating.
      fx.channel_policy(PluginPolicy{p.plugin, true, scope, "mods"});
      EXPECT_EQ(outcome(p.create(*fx.state, "open:c")), "") << p.plugin << " " << scope;
    }
    PluginFixture fx;
    fx.channel_policy(PluginPolicy{p.plugin, true, "mods", "everyone"});
    EXPECT_EQ(outcome(p.create(*fx.state, "open:c")), std::string(p.plugin) + "_mods_only");
    for (const Action& a : p.others) EXPECT_EQ(outcome(a(*fx.state, "open:c")), "") << p.plugin;
    // One frame for each of the other actions, 6 for notes, 2 for polls and 3 for artifacts. The
    // refused create sent nothing, not even a new listing, because the plugin itself was on.
    EXPECT_EQ(fx.transport->sent_frames().size(), p.others.size());
    // The owner and a moderator may create; in a direct conversation a channel's policy never applies.
    for (const char* who : {"boss", "mod"}) {
      fx.state->self_user_id.set(std::string(who));
      EXPECT_EQ(outcome(p.create(*fx.state, "open:c")), "") << p.plugin << " " << who;
    }
    // Back to the member refused above, so that success in dm:1 cannot come from being owner or
    // moderator.
    fx.state->self_user_id.set(std::string("me"));
    EXPECT_EQ(outcome(p.create(*fx.state, "dm:1")), "") << p.plugin;
  }
}

/// The server's list of workspaces: `ws:1` with `plugins` on.
InboundFrame listing(std::vector<std::string> plugins) {
  // The answer names ws:1 alone. It therefore never switches a plugin on for ws:default, the
  // workspace of dm:1.
  proto::Workspace ws;
  ws.id = "ws:1";
  ws.enabled_plugins = std::move(plugins);
  return frame_of(proto::WorkspaceList{{ws}, "ws:1"});
}

/// Whether every frame sent is a listing of the workspaces.
bool only_listings(const testing::ScriptedTransport& t) {
  for (const proto::ClientFrame& f : t.sent_frames())
    if (!f.request || !f.request->get_if<proto::ListWorkspacesRequest>()) return false;
  return true;
}

// A plugin found off is looked up again (the workspaces read anew) before the action is refused; what is
// refused sends nothing else.
TEST(PluginPolicy, AnOffPluginRefusesEveryActionAndSendsNothing) {
  for (const PluginActions& p : all_actions()) {
    const std::string off = std::string(p.plugin) + "_disabled";
    struct Way {
      std::function<void(PluginFixture&)> make;
      std::vector<std::string> listed;  // what the workspace's plugins are, read again
    };
    // The second way has the plugin on in the workspace but off in the channel, and the channel
    // decides. In the third the fixture still has it on in ws:1 and ws:default, so it is the
    // missing channel entry that leads to the refusal.
    const std::vector<Way> ways = {
        {[](PluginFixture& fx) { fx.state->workspace_plugins.set(Plugins{}); }, {}},  // off in the workspace
        {[&](PluginFixture& fx) { fx.channel_policy(PluginPolicy{p.plugin, false, "everyone", "everyone"}); },
         {p.plugin}},
        {[](PluginFixture& fx) { fx.state->conv_meta_cache.set(TextMap<ConvMeta>{}); }, {p.plugin}},  // not cached
    };
    for (std::size_t w = 0; w < ways.size(); ++w) {
      PluginFixture fx;
      ways[w].make(fx);
      // One listing for the create and one for each other action, hence the <= in the loop: for
      // polls that makes 3.
      for (std::size_t i = 0; i <= p.others.size(); ++i) fx.transport->on_send({listing(ways[w].listed)});
      EXPECT_EQ(outcome(p.create(*fx.state, "open:c")), off) << p.plugin << " way " << w;
      for (const Action& a : p.others) EXPECT_EQ(outcome(a(*fx.state, "open:c")), off) << p.plugin << " way " << w;
      // A refusal is not remembered: each action asks for the workspaces again, so a plugin
      // switched on later is found at the next attempt.
      EXPECT_EQ(fx.transport->sent_frames().size(), p.others.size() + 1) << p.plugin << " way " << w;
      EXPECT_TRUE(only_listings(*fx.transport)) << p.plugin << " way " << w;
    }
    // The workspace of a conversation that is not cached is the default one.
    PluginFixture fx;
    // Here ws:1 has the plugin on and ws:default has no entry. Had dm:1 been placed in ws:1, the
    // create would go through.
    fx.state->workspace_plugins.set(Plugins{{"ws:1", {p.plugin}}});
    fx.transport->on_send({listing({p.plugin})});
    EXPECT_EQ(outcome(p.create(*fx.state, "dm:1")), off);
  }
}

// The owner switched a plugin on after this member last read the workspaces, and the server told only the
// owner: the member's action reads them again and goes; a listing that fails leaves the refusal.
TEST(PluginPolicy, APluginSwitchedOnSinceTheLastListingIsFoundOn) {
  for (const PluginActions& p : all_actions()) {
    PluginFixture fx;
    fx.state->workspace_plugins.set(Plugins{{"ws:1", {}}});
    // The first send is the listing and gets this answer. The empty answer after it is for the
    // post that follows, so the two must be queued in this order.
    fx.transport->on_send({listing({p.plugin})});
    fx.transport->on_send({});
    EXPECT_EQ(outcome(p.create(*fx.state, "open:c")), "") << p.plugin;
    ASSERT_EQ(fx.transport->sent_frames().size(), 2u);
    EXPECT_TRUE(fx.transport->sent_frames()[0].request->get_if<proto::ListWorkspacesRequest>());
    // The listing is written to the cache, and the actions below depend on that: no further
    // listing is scripted for them.
    EXPECT_EQ(fx.state->workspace_plugins.get().at("ws:1"), std::vector<std::string>{p.plugin});
    for (const Action& a : p.others) EXPECT_EQ(outcome(a(*fx.state, "open:c")), "") << p.plugin << ": read once";

    PluginFixture closed;
    closed.state->workspace_plugins.set(Plugins{{"ws:1", {}}});
    // Here the lookup itself cannot be sent. The user gets the plugin's refusal and not the
    // transport error, since the failed lookup leaves the earlier finding in place.
    closed.transport->fail_sends(CoreError::transport("not connected"));
    EXPECT_EQ(outcome(p.create(*closed.state, "open:c")), std::string(p.plugin) + "_disabled");
  }
}

TEST(PluginPolicy, AnInvalidEventIsRefusedBeforeThePolicyIsLookedAt) {
  PluginFixture fx;
  // With every plugin off, a look at the policy would send a listing. The empty list of frames
  // below thus proves that each event was refused by its own check first.
  fx.state->workspace_plugins.set(Plugins{});
  EXPECT_EQ(outcome(run_op(polls::create_poll(*fx.state, "dm:1", "  ", {"a", "b"}, false, std::nullopt))),
            "poll_bad_question");
  EXPECT_EQ(outcome(run_op(notes::remove_note(*fx.state, "dm:1", " "))), "note_bad_target");
  EXPECT_EQ(outcome(run_op(notes::note_ops(*fx.state, "dm:1", "n1", "", ""))), "note_bad_ops");
  EXPECT_EQ(outcome(run_op(artifacts::hide_artifact(*fx.state, "dm:1", "", true))), "artifact_bad_target");
  EXPECT_EQ(outcome(run_op(artifacts::publish_artifact(*fx.state, "dm:1", "T", ""))), "artifact_bad_file");
  EXPECT_TRUE(fx.transport->sent_frames().empty()) << "the policy was looked at";
  // The counterpart: a valid event in the same state does reach the policy, asks for the listing
  // and is refused by the plugin's switch.
  fx.transport->on_send({listing({})});
  EXPECT_EQ(outcome(run_op(polls::close_poll(*fx.state, "dm:1", "p1"))), "polls_disabled");
}

// ---- notes

TEST(Notes, TextArgumentsAreReadInTheirOrder) {
  struct Case {
    std::function<CoreResult<std::string>(CoreState&)> run;
    const char* error;
  };
  // Where two texts are bad, the error shows which is read first. note_ops reads operations before
  // files, but note_snapshot reads its last argument first: two "nope" give note_bad_state, and
  // with the last one blank the files are reported. A blank files text means no files, while "{}"
  // is refused because a list is needed.
  const std::vector<Case> cases = {
      {[](CoreState& s) { return run_op(notes::create_note(s, "dm:1", "T", "b", "  \n ", "")); }, ""},
      {[](CoreState& s) { return run_op(notes::create_note(s, "dm:1", "T", "b", "[]", "everyone")); }, ""},
      {[](CoreState& s) { return run_op(notes::create_note(s, "dm:1", "T", "b", "{}", "")); }, "note_bad_files"},
      {[](CoreState& s) { return run_op(notes::create_note(s, "dm:1", "T", "b", "", "mods")); }, "note_bad_scope"},
      {[](CoreState& s) { return run_op(notes::edit_note(s, "dm:1", "n1", "T", "b", "[1]")); }, "note_bad_files"},
      {[](CoreState& s) { return run_op(notes::note_ops(s, "dm:1", "n1", "", "[]")); }, "note_bad_ops"},
      {[](CoreState& s) { return run_op(notes::note_ops(s, "dm:1", "n1", "nope", "nope")); }, "note_bad_ops"},
      {[](CoreState& s) { return run_op(notes::note_ops(s, "dm:1", "n1", "[]", "nope")); }, "note_bad_files"},
      {[](CoreState& s) { return run_op(notes::note_snapshot(s, "dm:1", "n1", "T", "", "nope", "nope")); },
       "note_bad_state"},
      {[](CoreState& s) { return run_op(notes::note_snapshot(s, "dm:1", "n1", "T", "", "nope", " ")); },
       "note_bad_files"},
      {[](CoreState& s) { return run_op(notes::note_snapshot(s, "dm:1", "n1", "T", "ab", "", "")); }, "note_bad_state"},
      {[](CoreState& s) { return run_op(notes::share_note(s, "dm:1", "", "everyone")); }, "note_bad_target"},
      {[](CoreState& s) { return run_op(notes::edit_note(s, "dm:1", " ", "T", "b", "")); }, "note_bad_target"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    PluginFixture fx;
    EXPECT_EQ(outcome(cases[i].run(*fx.state)), cases[i].error) << "case " << i;
    // An empty expected error marks a case that must go out as one frame; a refused case must send
    // none.
    EXPECT_EQ(fx.transport->sent_frames().size(), cases[i].error[0] == '\0' ? 1u : 0u) << "case " << i;
  }
}

TEST(Notes, TheEventGoesOutAsTheMessagesNoteWithTheTitleTrimmed) {
  PluginFixture fx;
  auto created = run_op(notes::create_note(*fx.state, "open:c", "  Plan  ", "  body ", "", "creator"));
  ASSERT_TRUE(created) << err(created.error());
  const proto::OpenPost& post = fx.post(0);
  // The returned id is the message's own id, and later events name the note by it.
  EXPECT_EQ(post.id, *created);
  EXPECT_EQ(post.text, "");
  // The expected text comes from the same writer the events use, so this checks the fields and not
  // the JSON layout. The title loses its outer spaces, the body keeps them.
  EXPECT_EQ(post.note_json, write_note_event(NoteEvent{NoteEvent::Create{"Plan", "  body ", {}, "creator"}}));
  EXPECT_TRUE(post.poll_json.empty() && post.artifact_json.empty() && post.attachment_json.empty());

  // The note was created in open:c but is named here in dm:1: the target is not checked against
  // the conversation.
  auto snap = run_op(notes::note_snapshot(*fx.state, "dm:1", *created, " T ", "", "", "  "));
  ASSERT_TRUE(snap) << err(snap.error());
  // The three blank texts end up as empty fields of the event; none of them is an error.
  EXPECT_EQ(fx.stored("dm:1", 0).note, write_note_event(NoteEvent{NoteEvent::Snap{*created, "T", "", {}, {}, {}}}));
}

// ---- polls

TEST(Polls, QuestionIsTrimmedAndEverythingElseSentAsGiven) {
  PluginFixture fx;
  // The options keep their spaces, and 1234 is passed on unchanged.
  auto created = run_op(polls::create_poll(*fx.state, "open:c", "  Lunch? ", {" pizza ", "soup"}, true, 1234));
  ASSERT_TRUE(created) << err(created.error());
  EXPECT_EQ(fx.post(0).poll_json,
            write_poll_event(PollEvent{PollEvent::Create{"Lunch?", {" pizza ", "soup"}, true, 1234}}));
  // A vote with no choices is valid and is sent as an empty list.
  auto vote = run_op(polls::vote_poll(*fx.state, "open:c", *created, {}));
  ASSERT_TRUE(vote) << err(vote.error());
  EXPECT_EQ(fx.post(1).poll_json, write_poll_event(PollEvent{PollEvent::Vote{*created, {}}}));

  struct Case {
    std::function<CoreResult<std::string>(CoreState&)> run;
    const char* error;
  };
  // Choices are checked without knowing the poll, as p1 was never created: a repeated choice is
  // refused, and 10 is out of range whatever the options are. A blank option counts as bad even
  // when two are given.
  const std::vector<Case> cases = {
      {[](CoreState& s) { return run_op(polls::create_poll(s, "dm:1", "Q", {"a"}, false, std::nullopt)); },
       "poll_bad_options"},
      {[](CoreState& s) { return run_op(polls::create_poll(s, "dm:1", "Q", {"a", " "}, false, std::nullopt)); },
       "poll_bad_options"},
      {[](CoreState& s) { return run_op(polls::create_poll(s, "dm:1", std::string(301, 'q'), {"a", "b"}, false, {})); },
       "poll_bad_question"},
      {[](CoreState& s) { return run_op(polls::vote_poll(s, "dm:1", "p1", {1, 1})); }, "poll_bad_choice"},
      {[](CoreState& s) { return run_op(polls::vote_poll(s, "dm:1", "p1", {10})); }, "poll_bad_choice"},
      {[](CoreState& s) { return run_op(polls::vote_poll(s, "dm:1", " ", {0})); }, "poll_bad_target"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(outcome(cases[i].run(*fx.state)), cases[i].error) << i;
  // Still the two frames from above, the poll and the vote, so no refused case sent anything.
  EXPECT_EQ(fx.transport->sent_frames().size(), 2u);
}

// ---- artifacts

TEST(Artifacts, PublishAndReviseCarryTheFilesDescriptorTwice) {
  PluginFixture fx;
  // Everything here is at the edge of what is accepted: outer spaces, a type in upper case with a
  // parameter, and a size of exactly 2097152 (2 * 1024 * 1024). One byte more is refused as
  // artifact_too_big in the next test.
  const std::string file = R"( {"name":"r.html","mime":"TEXT/HTML; charset=utf-8","size":2097152,"att":{"z":1,"a":[true]}} )";
  auto published = run_op(artifacts::publish_artifact(*fx.state, "open:c", "  Report ", file));
  ASSERT_TRUE(published) << err(published.error());
  const proto::OpenPost& post = fx.post(0);
  // The "att" object becomes the message's attachment, written anew with its keys sorted: "z" came
  // first in the input and is last here.
  EXPECT_EQ(post.attachment_json, R"({"a":[true],"z":1})");
  auto read = check_artifact_file(file);
  ASSERT_TRUE(read);
  // The second copy of the descriptor travels inside the event, as check_artifact_file returns it.
  EXPECT_EQ(post.artifact_json, write_artifact_event(ArtifactEvent{ArtifactEvent::Pub{"Report", *read}}));

  auto revised = run_op(artifacts::revise_artifact(*fx.state, "dm:1", *published, " v2 ", file, "  typo "));
  ASSERT_TRUE(revised) << err(revised.error());
  const WireMessage& m = fx.stored("dm:1", 0);
  EXPECT_EQ(m.attachment, R"({"a":[true],"z":1})");
  // Title and note are both trimmed, and the revision names the published artifact by the id of
  // its message.
  EXPECT_EQ(m.artifact, write_artifact_event(ArtifactEvent{ArtifactEvent::Rev{*published, "v2", *read, "typo"}}));

  ASSERT_TRUE(run_op(artifacts::hide_artifact(*fx.state, "dm:1", *published, true)));
  // Hiding refers to an artifact without carrying a file, so the message has no attachment.
  EXPECT_FALSE(fx.stored("dm:1", 1).attachment);
}

TEST(Artifacts, FileAndEventRefusals) {
  const auto file = [](std::string fields) { return "{" + fields + "}"; };
  struct Case {
    std::string title, file_json, note;
    const char* error;
  };
  // An empty object is enough for "att". The cases with a bad title or note use it and get past
  // the file check.
  const std::string att = R"("att":{})";
  // Each case breaks one thing only, so its error names the check that failed. Size has two
  // errors: 0 makes the file bad, and 2097153 makes it too big.
  const std::vector<Case> cases = {
      {"T", "  ", "", "artifact_bad_file"},
      {"T", "[]", "", "artifact_bad_file"},
      {"T", file(R"("name":"a","mime":"text/plain","size":1,)" + att), "", "artifact_bad_file"},
      {"T", file(R"("name":"a","mime":"text/html","size":0,)" + att), "", "artifact_bad_file"},
      {"T", file(R"("name":" ","mime":"text/html","size":1,)" + att), "", "artifact_bad_file"},
      {"T", file(R"("name":"a","mime":"text/html","size":1,"att":[])"), "", "artifact_bad_file"},
      {"T", file(R"("name":"a","mime":"text/html","size":2097153,)" + att), "", "artifact_too_big"},
      {"  ", file(R"("name":"a","mime":"text/html","size":1,)" + att), "", "artifact_bad_title"},
      {std::string(201, 't'), file(R"("name":"a","mime":"text/html","size":1,)" + att), "", "artifact_bad_title"},
      {"T", file(R"("name":"a","mime":"text/html","size":1,)" + att), std::string(201, 'n'), "artifact_bad_note"},
  };
  for (const Case& c : cases) {
    PluginFixture fx;
    // Revising takes a title, a file and a note, so one call covers all the refusals.
    EXPECT_EQ(outcome(run_op(artifacts::revise_artifact(*fx.state, "dm:1", "a1", c.title, c.file_json, c.note))),
              c.error)
        << c.file_json;
    // The fixture has artifacts on for dm:1, so these refusals come from the arguments and not
    // from the policy.
    EXPECT_TRUE(fx.transport->sent_frames().empty());
  }
}

}  // namespace
}  // namespace velnor
