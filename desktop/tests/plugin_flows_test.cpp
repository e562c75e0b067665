// The plugin commands end to end: programs of several users over real cores, invoked by name as the page
// invokes them, in one workspace whose plugins are on, against the protocol test server. The core decides
// every refusal, so the order of its checks is seen here: the event's form before the policy, and the
// create scope only for creating.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "desktop/tests/real_core_shell.h"
#include "json/writer.h"

namespace velnor::desktop {
namespace {

using platform::ReplyOutcome;
using testing::json_of;
using testing::json_text;
using testing::kind_of;
using testing::RealCoreShells;
using testing::RealDevice;

// Builds the argument text for invoke from key and value pairs, in the order given. Nothing checks
// for repeated keys: a key listed twice is added twice.
std::string plugin_args(std::initializer_list<std::pair<const char*, json::Value>> members) {
  json::Value::Object o;
  // The elements of an initializer_list are const, so each value is copied into its member and
  // cannot be moved out.
  for (auto& [k, v] : members) o.push_back(json::Member{k, v});
  return json::to_text(json::Value(std::move(o)));
}

// Returns an empty string when the value is not an object, the key is missing or its value is not
// a string. Callers can therefore test any event without checking its shape first, but cannot tell
// a missing field from an empty one.
std::string plugin_text(const json::Value& v, std::string_view key) {
  const json::Value* f = v.is_object() ? v.find(key) : nullptr;
  return f != nullptr && f->is_string() ? f->as_string() : std::string();
}

/// Whether `answer` is the id of a new message.
bool carried(const ReplyOutcome& answer) { return answer.ok && answer.body.starts_with("\"msg:"); }

// A file description that passes the core's form check. It is needed wherever a row is about
// policy: with "{}" in its place the answer would be artifact_bad_file and the policy would never
// be reached.
const std::string kFile = R"({"name":"page.html","mime":"text/html; charset=utf-8","size":12,"att":{"blob_id":"b"}})";

/// Alice's workspace with notes, polls and artifacts on, Bob and Carol in it, and Alice's channel holding
/// all three, its send gate open on every side.
struct PluginWorld {
  // The steps build on each other: workspace, roles, plugin switches, then the channel and its
  // members. Checks use EXPECT because googletest's fatal ASSERT macros return from the function,
  // which a constructor does not allow. A failed step is thus recorded and the rest still runs, so
  // each test checks the channel before using it.
  PluginWorld() {
    auto ws = alice.call<commands::CreateWorkspace>(std::string("team"), std::string("Team"), std::string());
    // The error is read only when the call failed. In that case workspace stays empty and the
    // constructor carries on.
    EXPECT_TRUE(ws) << (ws ? "" : ws.error());
    workspace = ws ? *ws : std::string();
    // The roles are granted directly on the test server, so no invitation has to be sent and
    // accepted.
    net.server().router().grant_workspace_role(workspace, "bob", "member");
    net.server().router().grant_workspace_role(workspace, "carol", "member");
    for (const char* plugin : {"notes", "polls", "artifacts"}) {
      EXPECT_EQ(alice.invoke("set_workspace_plugin",
                             plugin_args({{"workspaceId", workspace}, {"pluginId", plugin}, {"enabled", true}})),
                (ReplyOutcome{true, "null"}));
    }
    // This has to follow the loop that switches the plugins on, because listing the workspaces is
    // what makes Bob's and Carol's cores cache those switches.
    for (RealDevice* d : {&bob, &carol}) EXPECT_TRUE(d->call<commands::ListWorkspaces>()) << "the plugins cached";
    channel = json_text(alice.invoke("create_channel", plugin_args({{"name", "plans"}, {"workspaceId", workspace}})));
    for (const char* peer : {"bob", "carol"}) {
      EXPECT_EQ(alice.invoke("add_to_channel", plugin_args({{"conv", channel}, {"peer", peer}})),
                (ReplyOutcome{true, "null"}));
    }
    for (RealDevice* d : {&bob, &carol}) {
      // Alice's call returns before the others have necessarily heard of the channel, so each
      // device is asked again until the channel is in its list. A listing that fails counts as not
      // there yet and does not end the wait.
      EXPECT_TRUE(d->settle([&] {
        auto order = d->call<commands::ListConversationOrder>();
        return order && std::find(order->begin(), order->end(), channel) != order->end();
      })) << d->user() << " was never brought into the channel";
    }
    // Alice is included although she made the channel: she sends in it too, so her gate must be
    // open and her copy of the metadata loaded as well.
    for (RealDevice* d : {&alice, &bob, &carol}) {
      EXPECT_TRUE(d->open_send_gate(channel)) << d->user();
      EXPECT_TRUE(d->call<commands::ListConversations>()) << "the channel's metadata cached for " << d->user();
    }
  }

  /// Waits on `d` for the message event of the channel, sent by `sender`, whose `field` (poll or note)
  /// holds `needle`.
  std::optional<json::Value> content_event(RealDevice& d, std::string_view field, std::string_view needle,
                                           std::string_view sender) {
    // The sender has to match as well as the text, because Bob and Alice both vote and their
    // events hold the same word. The field is searched as plain text, so a needle such as
    // "\"vote\"" includes the JSON quotes to match a whole string and not part of a longer word.
    return d.poll_until([&](const json::Value& e) {
      return kind_of(e) == "message" && plugin_text(e, "conversation") == channel &&
             plugin_text(e, "senderUser") == sender && plugin_text(e, field).find(needle) != std::string::npos;
    });
  }

  // Must stay the first member: the device references below are obtained from it, and members are
  // initialised in the order they are declared. All of them are ready before the constructor's
  // body runs.
  RealCoreShells net;
  RealDevice& alice = net.first_device("alice");
  RealDevice& bob = net.first_device("bob");
  RealDevice& carol = net.first_device("carol");
  // Empty when the workspace could not be created.
  std::string workspace;
  std::string channel;
};

TEST(PluginCommandsEndToEnd, PoliciesPollsNotesSignalsAndRings) {
  PluginWorld w;
  // Fatal, because every later step needs the channel and would only repeat the same failure.
  ASSERT_FALSE(w.channel.empty());

  // A policy set by Alice is seen by Bob: polls created by moderators only, notes edited by everyone.
  EXPECT_EQ(w.alice.invoke("set_channel_plugin_policy",
                           plugin_args({{"conv", w.channel}, {"pluginId", "polls"}, {"enabled", true},
                                        {"createScope", "mods"}, {"editScope", "creator"}})),
            (ReplyOutcome{true, "null"}));
  // Notes are opened to everyone so that Bob may edit Alice's note later. Artifacts get no policy
  // in this test, which the artifact_revise_scope check below depends on.
  EXPECT_EQ(w.alice.invoke("set_channel_plugin_policy",
                           plugin_args({{"conv", w.channel}, {"pluginId", "notes"}, {"enabled", true},
                                        {"createScope", "everyone"}, {"editScope", "everyone"}})),
            (ReplyOutcome{true, "null"}));
  const std::string scope = plugin_args({{"conv", w.channel}});
  EXPECT_EQ(w.alice.invoke("note_edit_scope", scope), (ReplyOutcome{true, R"("everyone")"}));
  // Alice set the policy and can be asked at once, but Bob learns of it through the server and is
  // asked repeatedly. The polls policy was set before this one, and Bob's refused poll below needs
  // it.
  EXPECT_TRUE(w.bob.settle([&] { return w.bob.invoke("note_edit_scope", scope).body == R"("everyone")"; }))
      << "bob never learnt the notes policy";
  // Without a policy the scope is "creator". Since notes already answer "everyone" in the same
  // channel, this also shows that scopes are kept for each plugin separately.
  EXPECT_EQ(w.bob.invoke("artifact_revise_scope", scope), (ReplyOutcome{true, R"("creator")"})) << "no artifacts policy";

  // A poll: Bob may not create one, but he votes; Alice votes and closes; each sees the other's.
  EXPECT_EQ(w.bob.invoke("create_poll", plugin_args({{"conv", w.channel}, {"question", "Lunch?"},
                                                     {"options", json::Value::Array{"soup", "salad"}}, {"multi", false}})),
            (ReplyOutcome{false, "polls_mods_only"}));
  // The question is sent with spaces around it, and Bob's event is searched for "Lunch?" without
  // them, so the match does not depend on whether they are kept.
  const ReplyOutcome poll = w.alice.invoke(
      "create_poll", plugin_args({{"conv", w.channel}, {"question", " Lunch? "},
                                  {"options", json::Value::Array{"soup", "salad"}}, {"multi", false}}));
  ASSERT_TRUE(carried(poll)) << poll.body;
  // The id of the message that created the poll is the poll's id from here on; votes and the close
  // refer to it. The same holds for the note further down.
  const std::string poll_id = json_text(poll);
  ASSERT_TRUE(w.content_event(w.bob, "poll", "Lunch?", "alice")) << "bob never saw the poll";
  const std::string vote = plugin_args({{"conv", w.channel}, {"pollId", poll_id}, {"choice", json::Value::Array{1}}});
  ASSERT_TRUE(carried(w.bob.invoke("vote_poll", vote)));
  ASSERT_TRUE(carried(w.alice.invoke("vote_poll", plugin_args({{"conv", w.channel}, {"pollId", poll_id},
                                                                {"choice", json::Value::Array{0}}}))));
  // The close comes after both votes so that they are sent while the poll is still open.
  ASSERT_TRUE(carried(w.alice.invoke("close_poll", plugin_args({{"conv", w.channel}, {"pollId", poll_id}}))));
  EXPECT_TRUE(w.content_event(w.alice, "poll", "\"vote\"", "bob")) << "alice never saw bob's vote";
  EXPECT_TRUE(w.content_event(w.bob, "poll", "\"vote\"", "alice")) << "bob never saw alice's vote";
  EXPECT_TRUE(w.content_event(w.bob, "poll", "\"close\"", "alice")) << "bob never saw the close";

  // A note created by Alice and edited by Bob.
  const ReplyOutcome note = w.alice.invoke(
      "create_note", plugin_args({{"conv", w.channel}, {"title", "Agenda"}, {"body", "1. lunch"}, {"filesJson", ""},
                                  {"edit", "everyone"}}));
  ASSERT_TRUE(carried(note)) << note.body;
  ASSERT_TRUE(w.content_event(w.bob, "note", "Agenda", "alice"));
  // Bob did not create the note; the "everyone" edit scope is what lets this through. The new body
  // adds "2. plans", which the first version lacks, so finding that text on Alice's side can only
  // mean the edit arrived.
  EXPECT_TRUE(carried(w.bob.invoke("edit_note", plugin_args({{"conv", w.channel}, {"noteId", json_text(note)},
                                                             {"title", "Agenda"}, {"body", "1. lunch\n2. plans"},
                                                             {"filesJson", ""}}))));
  EXPECT_TRUE(w.content_event(w.alice, "note", "2. plans", "bob")) << "alice never saw bob's edit";

  // A plugin signal reaches only the user it names.
  EXPECT_EQ(w.alice.invoke("send_plugin_signal", plugin_args({{"conv", w.channel}, {"pluginId", "polls"},
                                                              {"toUser", "bob"}, {"payload", R"({"nudge":1})"}})),
            (ReplyOutcome{true, "null"}));
  // Any plugin signal will do here, because the huddle ring, which arrives as the same kind of
  // event, has not been sent yet.
  auto signal = w.bob.poll_until([](const json::Value& e) { return kind_of(e) == "pluginSignal"; });
  ASSERT_TRUE(signal) << "bob never received the signal";
  EXPECT_EQ(plugin_text(*signal, "fromUser"), "alice");
  EXPECT_EQ(plugin_text(*signal, "payload"), R"({"nudge":1})");
  // Something that must not happen cannot be waited for, so Carol's events are collected for two
  // seconds and then searched for a signal.
  w.carol.drain(std::chrono::seconds(2));
  for (const auto& e : w.carol.polled()) EXPECT_NE(kind_of(e), "pluginSignal") << json::to_text(e);

  // A huddle ring reaches the peer of a direct message.
  const std::string dm = json_text(w.alice.invoke("open_dm", plugin_args({{"peer", "bob"}, {"workspaceId", w.workspace}})));
  EXPECT_EQ(w.alice.invoke("huddle_ring", plugin_args({{"conv", dm}})), (ReplyOutcome{true, "null"}));
  auto ring = w.bob.poll_until([&](const json::Value& e) {
    // The conversation is compared because Bob has already received the polls signal of the
    // channel, which is also a pluginSignal.
    return kind_of(e) == "pluginSignal" && plugin_text(e, "conversation") == dm;
  });
  ASSERT_TRUE(ring) << "bob's huddle never rang";
  // The caller passed only the conversation; the plugin id "huddle" is filled in on the way.
  EXPECT_EQ(plugin_text(*ring, "pluginId"), "huddle");
  EXPECT_EQ(plugin_text(*ring, "fromUser"), "alice");
}

TEST(PluginCommandsEndToEnd, TheCoresChecksInTheirOrder) {
  PluginWorld w;
  ASSERT_FALSE(w.channel.empty());
  for (const char* plugin : {"notes", "polls", "artifacts"}) {
    EXPECT_EQ(w.alice.invoke("set_channel_plugin_policy",
                             plugin_args({{"conv", w.channel}, {"pluginId", plugin}, {"enabled", true},
                                          {"createScope", "mods"}, {"editScope", "everyone"}})),
              (ReplyOutcome{true, "null"}));
  }
  // Artifacts come last in the loop above, so their policy is the one waited for. Without a policy
  // the answer would be "creator", so "everyone" shows that the new one has reached Bob.
  EXPECT_TRUE(w.bob.settle([&] {
    return w.bob.invoke("artifact_revise_scope", plugin_args({{"conv", w.channel}})).body == R"("everyone")";
  }));
  // Adds the channel to the given arguments, so that the rows below list only what matters to
  // them.
  const auto in = [&](std::initializer_list<std::pair<const char*, json::Value>> more) {
    json::Value::Object o{json::Member{"conv", w.channel}};
    for (auto& [k, v] : more) o.push_back(json::Member{k, v});
    return json::to_text(json::Value(std::move(o)));
  };
  // Several rows are wrong in two ways, and the expected text tells which check runs first. For
  // note_ops, "[" with files "{}" gives note_bad_ops; once the operations are a valid "[]", the
  // same files give note_bad_files. Bob may not create anything here, so note_bad_title for his
  // blank title shows that the title was checked before his rights.
  const struct {
    RealDevice* who;
    const char* command;
    // Owned by the row because the text is built at run time; the two plain pointers beside it
    // refer to string literals.
    std::string args;
    const char* refusal;  // nullptr: the event goes out
  } cases[] = {
      // The form before the policy, and within the form the order the core fixes.
      {&w.bob, "create_note", in({{"title", " "}, {"body", ""}, {"filesJson", ""}, {"edit", ""}}), "note_bad_title"},
      {&w.bob, "note_ops", in({{"noteId", "n1"}, {"opsJson", "["}, {"filesJson", "{}"}}), "note_bad_ops"},
      {&w.bob, "note_ops", in({{"noteId", "n1"}, {"opsJson", "[]"}, {"filesJson", "{}"}}), "note_bad_files"},
      {&w.bob, "note_snapshot", in({{"noteId", "n1"}, {"title", "t"}, {"body", "ab"}, {"filesJson", "{}"},
                                    {"stateJson", "{"}}), "note_bad_state"},
      {&w.bob, "note_snapshot", in({{"noteId", "n1"}, {"title", " "}, {"body", "ab"}, {"filesJson", ""},
                                    {"stateJson", ""}}), "note_bad_title"},
      {&w.bob, "share_note", in({{"noteId", " "}, {"edit", "mods"}}), "note_bad_target"},
      {&w.bob, "revise_artifact", in({{"artifactId", " "}, {"title", " "}, {"fileJson", kFile}, {"note", ""}}),
       "artifact_bad_target"},
      {&w.bob, "publish_artifact", in({{"title", " "}, {"fileJson", "{}"}}), "artifact_bad_file"},
      {&w.bob, "vote_poll", in({{"pollId", ""}, {"choice", json::Value::Array{1, 1}}}), "poll_bad_target"},
      {&w.bob, "create_poll", in({{"question", " "}, {"options", json::Value::Array{"a"}}, {"multi", false}}),
       "poll_bad_question"},
      // Creating is for moderators; everything else a member may still do.
      {&w.bob, "create_poll", in({{"question", "q"}, {"options", json::Value::Array{"a", "b"}}, {"multi", false}}),
       "polls_mods_only"},
      {&w.bob, "create_note", in({{"title", "t"}, {"body", ""}, {"filesJson", ""}, {"edit", ""}}), "notes_mods_only"},
      {&w.bob, "publish_artifact", in({{"title", "t"}, {"fileJson", kFile}}), "artifacts_mods_only"},
      {&w.bob, "vote_poll", in({{"pollId", "p1"}, {"choice", json::Value::Array{0}}}), nullptr},
      {&w.bob, "close_poll", in({{"pollId", "p1"}}), nullptr},
      {&w.bob, "edit_note", in({{"noteId", "n1"}, {"title", "t"}, {"body", "b"}, {"filesJson", ""}}), nullptr},
      {&w.bob, "hide_note", in({{"noteId", "n1"}, {"hidden", true}}), nullptr},
      {&w.bob, "remove_note", in({{"noteId", "n1"}}), nullptr},
      {&w.bob, "revise_artifact", in({{"artifactId", "a1"}, {"title", "t"}, {"fileJson", kFile}, {"note", ""}}), nullptr},
      {&w.bob, "hide_artifact", in({{"artifactId", "a1"}, {"hidden", false}}), nullptr},
      {&w.bob, "remove_artifact", in({{"artifactId", "a1"}}), nullptr},
      {&w.alice, "create_poll", in({{"question", "q"}, {"options", json::Value::Array{"a", "b"}}, {"multi", true}}),
       nullptr},
  };
  // Nothing in this test creates p1, n1 or a1, yet the rows that name them with a nullptr refusal
  // must succeed: the core sends such events without requiring that their target is known.
  for (const auto& k : cases) {
    const ReplyOutcome answer = k.who->invoke(k.command, k.args);
    if (k.refusal != nullptr) {
      EXPECT_EQ(answer, (ReplyOutcome{false, k.refusal})) << k.command << " " << k.args;
    } else {
      // A new message has an id that cannot be known beforehand, so only its form is checked,
      // while refusals are compared in full.
      EXPECT_TRUE(carried(answer)) << k.command << " " << k.args << ": " << answer.body;
    }
  }

  // With the plugin off in the channel, a well-formed event is refused by the policy.
  EXPECT_EQ(w.alice.invoke("set_channel_plugin_policy",
                           plugin_args({{"conv", w.channel}, {"pluginId", "polls"}, {"enabled", false},
                                        {"createScope", "everyone"}, {"editScope", "everyone"}})),
            (ReplyOutcome{true, "null"}));
  // Alice closes with a blank id first and is told about the id, although polls are now off. Only
  // the well-formed request after it reaches the policy and gets polls_disabled. Both scopes were
  // set to "everyone", so the switch is the only reason left for that refusal.
  EXPECT_EQ(w.alice.invoke("close_poll", in({{"pollId", " "}})), (ReplyOutcome{false, "poll_bad_target"}));
  EXPECT_EQ(w.alice.invoke("close_poll", in({{"pollId", "p1"}})), (ReplyOutcome{false, "polls_disabled"}));
}

}  // namespace
}  // namespace velnor::desktop
