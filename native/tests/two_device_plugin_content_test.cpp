// Notes and polls between two devices with real engines on two profile databases: every event one side
// sends arrives at the other decrypted, stored and raised, so that after the exchange both hold the same
// events of the note and of the poll.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/api/notes.h"
#include "core/api/polls.h"
#include "core/content/note_event.h"
#include "core/content/poll_event.h"
#include "native/tests/two_devices.h"
#include "testing/core/run_op.h"

namespace velnor::native {
namespace {

using velnor::testing::run_op;
using Peer = testing::EnginePeer;

/// Both devices' conversation is in no cached workspace: the default one, with both plugins on.
struct PluginDevices : testing::TwoDevices {
  PluginDevices() {
    for (Peer* p : {&alice, &bob})
      p->state().workspace_plugins.set(TextMap<std::vector<std::string>>{{"ws:default", {"notes", "polls"}}});
  }
  /// Relays the last message `from` sent to `to` and gives the event it raised there.
  CoreEvent::Message relay(Peer& from, const std::string& user, Peer& to, std::int64_t at) {
    auto got = testing::deliver_message(to, from.relayed(user, at));
    EXPECT_TRUE(got && *got) << (got ? "no event" : core_error_text(got.error()));
    return got && *got ? **got : CoreEvent::Message{};
  }
  /// The events of one kind (`member`) that `p` stored, by message id.
  std::map<std::string, std::string> events_of(Peer& p, std::optional<std::string> WireMessage::*member) {
    const std::vector<WireMessage> messages = run_op(p.state().store->list_messages(group, 0)).value();
    std::map<std::string, std::string> out;
    for (const WireMessage& m : messages)
      if (m.*member) out[m.id] = *(m.*member);
    return out;
  }
  std::map<std::string, std::string> notes_of(Peer& p) { return events_of(p, &WireMessage::note); }
  std::map<std::string, std::string> polls_of(Peer& p) { return events_of(p, &WireMessage::poll); }
};

TEST(TwoDevicePluginContent, ANoteEditedOnBothSidesEndsWithTheSameEventsOnBoth) {
  PluginDevices d;
  auto created = run_op(api::notes::create_note(d.alice.state(), d.group, " Plan ", "", "", "everyone"));
  ASSERT_TRUE(created) << core_error_text(created.error());
  const CoreEvent::Message at_bob = d.relay(d.alice, "alice", d.bob, 100);
  EXPECT_EQ(at_bob.message.id, *created);
  EXPECT_EQ(at_bob.message.sender_user, "alice");
  ASSERT_TRUE(at_bob.message.note);
  auto create = parse_note_event(*at_bob.message.note);
  ASSERT_TRUE(create);
  EXPECT_EQ(std::get<NoteEvent::Create>(create->kind).title, "Plan");

  // Both type at once, each before seeing the other's change; then each receives the other's.
  auto from_alice = run_op(api::notes::note_ops(d.alice.state(), d.group, *created,
                                                R"([{"k":"i","s":"alice","c":1,"x":"Hi"}])", ""));
  ASSERT_TRUE(from_alice) << core_error_text(from_alice.error());
  const proto::MlsMessage alice_ops = d.alice.relayed("alice", 200);
  auto from_bob = run_op(api::notes::note_ops(d.bob.state(), d.group, *created,
                                              R"([{"k":"i","s":"bob","c":1,"x":"Yo"}])", ""));
  ASSERT_TRUE(from_bob) << core_error_text(from_bob.error());
  const proto::MlsMessage bob_ops = d.bob.relayed("bob", 201);
  auto at_alice = testing::deliver_message(d.alice, bob_ops);
  ASSERT_TRUE(at_alice && *at_alice);
  auto ops = parse_note_event(*(*at_alice)->message.note);
  ASSERT_TRUE(ops);
  EXPECT_EQ(std::get<NoteEvent::Ops>(ops->kind).note, *created);
  ASSERT_TRUE(*testing::deliver_message(d.bob, alice_ops));

  // Bob settles the text with a snapshot that both sides take.
  auto snap = run_op(api::notes::note_snapshot(
      d.bob.state(), d.group, *created, "Plan", "HiYo", "",
      R"({"runs":[{"s":"alice","c":1,"n":2},{"s":"bob","c":1,"n":2}],"vec":{"alice":2,"bob":2}})"));
  ASSERT_TRUE(snap) << core_error_text(snap.error());
  const CoreEvent::Message snapped = d.relay(d.bob, "bob", d.alice, 300);
  auto state = parse_note_event(*snapped.message.note);
  ASSERT_TRUE(state);
  EXPECT_EQ(std::get<NoteEvent::Snap>(state->kind).body, "HiYo");

  const auto alice_notes = d.notes_of(d.alice);
  EXPECT_EQ(alice_notes.size(), 4u);
  EXPECT_EQ(alice_notes, d.notes_of(d.bob));
}

TEST(TwoDevicePluginContent, APollIsCreatedVotedAndClosedAcrossTheGroup) {
  PluginDevices d;
  auto poll = run_op(api::polls::create_poll(d.alice.state(), d.group, "Lunch?", {"pizza", "soup"}, false, 5000));
  ASSERT_TRUE(poll) << core_error_text(poll.error());
  const CoreEvent::Message opened = d.relay(d.alice, "alice", d.bob, 100);
  auto create = parse_poll_event(*opened.message.poll);
  ASSERT_TRUE(create);
  EXPECT_EQ(*create, (PollEvent{PollEvent::Create{"Lunch?", {"pizza", "soup"}, false, 5000}}));

  ASSERT_TRUE(run_op(api::polls::vote_poll(d.bob.state(), d.group, opened.message.id, {1})));
  const CoreEvent::Message voted = d.relay(d.bob, "bob", d.alice, 200);
  EXPECT_EQ(voted.message.sender_user, "bob");
  EXPECT_EQ(parse_poll_event(*voted.message.poll).value(), (PollEvent{PollEvent::Vote{*poll, {1}}}));

  ASSERT_TRUE(run_op(api::polls::close_poll(d.alice.state(), d.group, *poll)));
  const CoreEvent::Message closed = d.relay(d.alice, "alice", d.bob, 300);
  EXPECT_EQ(parse_poll_event(*closed.message.poll).value(), (PollEvent{PollEvent::Close{*poll}}));

  EXPECT_EQ(d.polls_of(d.alice).size(), 3u);
  EXPECT_EQ(d.polls_of(d.alice), d.polls_of(d.bob));

  // The plugin off on Bob's side, as the workspaces read again say too, stops him: nothing leaves his
  // device but that reading.
  d.bob.state().workspace_plugins.set(TextMap<std::vector<std::string>>{});
  const std::size_t sent = d.bob.link().sent_frames().size();
  d.bob.link().on_send({velnor::testing::frame_of(proto::WorkspaceList{})});
  auto refused = run_op(api::polls::vote_poll(d.bob.state(), d.group, *poll, {0}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(core_error_text(refused.error()), "polls_disabled");
  ASSERT_EQ(d.bob.link().sent_frames().size(), sent + 1);
  EXPECT_TRUE(d.bob.link().sent_frames().back().request->get_if<proto::ListWorkspacesRequest>());
}

}  // namespace
}  // namespace velnor::native
