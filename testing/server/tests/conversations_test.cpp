// Conversations with real engines on real profile databases, through the protocol test server: the
// conversation list with the personal channels it creates once; a channel whose topic, typing and plugin
// signals reach its other member; leaving and deleting, with the push about another conversation that
// arrives during a leave applied afterwards rather than taken as the leave's answer.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/crash_point.h"
#include "core/api/channels.h"
#include "core/api/commit_exchange.h"
#include "core/api/conversation_list.h"
#include "core/api/direct_messages.h"
#include "core/api/leave_and_delete.h"
#include "core/api/offboard.h"
#include "core/api/peer_signals.h"
#include "core/events/event_poll.h"
#include "testing/server/tests/real_user.h"

namespace velnor::test_server {
namespace {

namespace conversations = api::conversations;
namespace signals = api::open_channel;


/// The conversation list of `user`'s device; empty when it failed.
std::vector<ConvMeta> list(User& user) {
  auto listed = user.device.run(conversations::list_conversations(user.device.state()));
  EXPECT_TRUE(listed) << err(listed.error());
  return listed ? std::move(*listed) : std::vector<ConvMeta>{};
}

std::optional<ConvMeta> find(const std::vector<ConvMeta>& records, const std::string& id) {
  for (const ConvMeta& r : records) {
    if (r.id == id) return r;
  }
  return std::nullopt;
}

/// The personal channels among `records`, by workspace: "workspace=id".
Strings personal_channels(const std::vector<ConvMeta>& records) {
  Strings out;
  for (const ConvMeta& r : records) {
    if (r.kind == "personal") out.push_back(r.workspace_id + "=" + r.id);
  }
  return sorted(out);
}

template <class Entry>
std::vector<Entry> events_of(const std::vector<CoreEvent>& events) {
  std::vector<Entry> out;
  for (const CoreEvent& e : events) {
    if (const auto* entry = std::get_if<Entry>(&e.value)) out.push_back(*entry);
  }
  return out;
}

/// A channel of alice's in kWorkspace with bob added, known to both.
std::string shared_channel(User& alice, User& bob, const std::string& name) {
  auto id = alice.device.run(conversations::create_channel(alice.device.state(), name, kWorkspace));
  EXPECT_TRUE(id) << err(id.error());
  if (!id) return {};
  auto added = alice.device.run(conversations::add_to_channel(alice.device.state(), *id, "bob"));
  EXPECT_TRUE(added) << err(added.error());
  bob.device.poll();
  EXPECT_TRUE(bob.knows(*id));
  return *id;
}

// A device removed from a group keeps the group as it held it: it cannot read the commit that removed it.
// Before, its Welcome when a member added it again was taken for a copy of one it had taken already and
// passed over, and it never read the group again.
TEST(Conversations, AMemberRemovedAndAddedAgainReadsTheGroupAgain) {
  Router router;
  User alice(router, "alice");
  User bob(router, "bob");
  User carol(router, "carol");
  const std::string channel = shared_channel(alice, bob, "general");
  ASSERT_FALSE(channel.empty());
  auto added = alice.device.run(conversations::add_to_channel(alice.device.state(), channel, "carol"));
  ASSERT_TRUE(added) << err(added.error());
  carol.device.poll();
  ASSERT_FALSE(alice.say(channel, "before").empty());
  carol.device.poll();
  const Strings first = carol.read(channel);
  ASSERT_EQ(std::count(first.begin(), first.end(), "alice: before"), 1);

  auto removed = alice.device.run(api::conversations::offboard(alice.device.state(), channel, carol.device_id));
  ASSERT_TRUE(removed) << err(removed.error());
  carol.device.poll();
  bob.device.poll();
  ASSERT_FALSE(alice.say(channel, "while carol is out").empty());
  added = alice.device.run(conversations::add_to_channel(alice.device.state(), channel, "carol"));
  ASSERT_TRUE(added) << err(added.error());
  carol.device.poll();
  bob.device.poll();
  ASSERT_FALSE(alice.say(channel, "carol is back").empty());
  carol.device.poll();

  const Strings at_carol = carol.read(channel);
  EXPECT_EQ(std::count(at_carol.begin(), at_carol.end(), "alice: carol is back"), 1);
  EXPECT_EQ(std::count(at_carol.begin(), at_carol.end(), "alice: while carol is out"), 0);
  EXPECT_EQ(carol.device.state().message_counters.welcome_failed.load(), 0u);
  EXPECT_EQ(sorted(carol.device.members(channel)), sorted({alice.device_id, bob.device_id, carol.device_id}));
}

/// Four users, and a channel of alice's that bob is in.
struct ChannelOfFour {
  Router router;
  User alice{router, "alice"};
  User bob{router, "bob"};
  User carol{router, "carol"};
  User dave{router, "dave"};
  std::string channel = shared_channel(alice, bob, "general");
};

// A member leaves by proposing its own removal, which lives only in its epoch. Alice adds dave before she
// reads carol's proposal: her commit of that epoch does not cover it, and the proposal is gone with the
// epoch. Before, nobody committed carol's removal and she stayed a member; now bob, who queued it,
// commits it in the next epoch.
TEST(Conversations, ALeaveACommitOfItsEpochLeftBehindIsCommittedInTheNext) {
  ChannelOfFour team;
  User &alice = team.alice, &bob = team.bob, &carol = team.carol, &dave = team.dave;
  const std::string& channel = team.channel;
  ASSERT_FALSE(channel.empty());
  auto added = alice.device.run(conversations::add_to_channel(alice.device.state(), channel, "carol"));
  ASSERT_TRUE(added) << err(added.error());
  carol.device.poll();
  bob.device.poll();
  ASSERT_EQ(bob.device.members(channel).size(), 3u);

  auto left = carol.device.run(conversations::leave_channel(carol.device.state(), channel));
  ASSERT_TRUE(left) << err(left.error());
  added = alice.device.run(conversations::add_to_channel(alice.device.state(), channel, "dave"));
  ASSERT_TRUE(added) << err(added.error());
  for (int i = 0; i < 3; ++i) {
    bob.device.poll();
    alice.device.poll();
    dave.device.poll();
  }
  const Strings stay = sorted({alice.device_id, bob.device_id, dave.device_id});
  EXPECT_EQ(sorted(alice.device.members(channel)), stay);
  EXPECT_EQ(sorted(bob.device.members(channel)), stay);
  EXPECT_EQ(sorted(dave.device.members(channel)), stay);
  ASSERT_FALSE(bob.say(channel, "after carol left").empty());
  alice.device.poll();
  dave.device.poll();
  const Strings at_dave = dave.read(channel);
  EXPECT_EQ(std::count(at_dave.begin(), at_dave.end(), "bob: after carol left"), 1);
}

/// Applies the next frame of `user`'s stream alone (a commit is applied alone), as one event poll does.
void apply_one_frame(User& user) {
  auto polled = user.device.run(api::poll_events(user.device.state()));
  ASSERT_TRUE(polled) << err(polled.error());
}

// A group reads the messages of the epoch it is in and of the one before. Carol writes at the epoch
// before alice's removal of dave, which she has not read yet; bob has read that removal, not carol's
// message. Before, his own commit came first, at once, and took the group two epochs past her message:
// bob showed it as undecryptable, for good. Now what the stream holds is read before the commit: in a
// command of bob's (he removes carol), and for a leave a commit of its epoch left behind (dave leaves
// while alice adds erin), which bob commits once the stream is read to its end.
TEST(Conversations, AMessageQueuedBehindACommitIsReadBeforeTheNextCommit) {
  for (const bool by_leave : {false, true}) {
    SCOPED_TRACE(by_leave ? "the commit of a leave left behind" : "a command's commit");
    ChannelOfFour team;
    User &alice = team.alice, &bob = team.bob, &carol = team.carol, &dave = team.dave;
    User erin(team.router, "erin");
    const std::string& channel = team.channel;
    ASSERT_FALSE(channel.empty());
    for (const char* user : {"carol", "dave"}) {
      auto added = alice.device.run(conversations::add_to_channel(alice.device.state(), channel, user));
      ASSERT_TRUE(added) << err(added.error());
    }
    for (User* u : {&bob, &carol, &dave, &alice}) u->device.poll();
    ASSERT_FALSE(carol.say(channel, "ready").empty());
    for (User* u : {&bob, &dave, &alice}) u->device.poll();

    if (by_leave) {
      auto left = dave.device.run(conversations::leave_channel(dave.device.state(), channel));
      ASSERT_TRUE(left) << err(left.error());
      auto added = alice.device.run(conversations::add_to_channel(alice.device.state(), channel, "erin"));
      ASSERT_TRUE(added) << err(added.error());
    } else {
      auto removed = alice.device.run(conversations::offboard(alice.device.state(), channel, dave.device_id));
      ASSERT_TRUE(removed) << err(removed.error());
    }
    // Carol has read neither: she writes at the epoch before.
    auto written = carol.device.run(api::messaging::send_message(carol.device.state(), channel, "behind the commit"));
    ASSERT_TRUE(written) << err(written.error());

    if (by_leave) {
      bob.device.poll();
    } else {
      apply_one_frame(bob);  // alice's removal of dave
      auto removed = bob.device.run(conversations::offboard(bob.device.state(), channel, carol.device_id));
      ASSERT_TRUE(removed) << err(removed.error());
      bob.device.poll();
    }
    const Strings at_bob = bob.read(channel);
    EXPECT_EQ(std::count(at_bob.begin(), at_bob.end(), "carol: behind the commit"), 1);
    EXPECT_EQ(bob.device.state().message_counters.undecryptable.load(), 0u);
    if (by_leave) {
      for (User* u : {&alice, &erin, &carol}) u->device.poll();
      EXPECT_EQ(sorted(bob.device.members(channel)),
                sorted({alice.device_id, bob.device_id, carol.device_id, erin.device_id}));
    }
  }
}

SwitchedLink* g_link_down_at_record = nullptr;

/// Once a commit is recorded in flight, the link of the device that made it is down: it never goes.
void take_the_link_down_at_record(CrashPoint point) {
  if (point == CrashPoint::kCommitRecorded && g_link_down_at_record) g_link_down_at_record->set_online(false);
}

SwitchedLink* g_link_lost_at_merge = nullptr;

/// At a merge, the link of the device that merged writes nowhere from then on, as a link the server had
/// closed: its Welcome is lost until it sends it again.
void lose_the_link_at_merge(CrashPoint point) {
  if (point == CrashPoint::kCommitMerged && g_link_lost_at_merge) g_link_lost_at_merge->set_swallowing(true);
}

// The server streams a group's commits to an added device from the commit that added it. Alice's Welcome
// to carol is lost with her link after her add merged; bob commits meanwhile, and carol gets his commit
// before any Welcome. Before, she could not apply it, and once alice sent the Welcome again carol stayed
// an epoch behind: bob's messages never read. Now she keeps it and applies it once she joined.
// Kept in the profile, what came before the Welcome is applied also when carol's program stops and starts
// again before it comes; before, it was kept in memory only, its frame acknowledged, and she stayed an
// epoch behind.
TEST(Conversations, ACommitThatCameBeforeItsWelcomeIsAppliedOnceJoined) {
  for (const bool restarts : {false, true}) {
  SCOPED_TRACE(restarts ? "carol starts again before the Welcome" : "carol runs on");
  ChannelOfFour team;
  User &alice = team.alice, &bob = team.bob, &carol = team.carol, &dave = team.dave;
  const std::string& channel = team.channel;
  ASSERT_FALSE(channel.empty());

  g_link_lost_at_merge = &alice.device.link();
  set_crash_handler(&lose_the_link_at_merge);
  auto added = alice.device.run(conversations::add_to_channel(alice.device.state(), channel, "carol"));
  set_crash_handler(nullptr);
  g_link_lost_at_merge = nullptr;
  ASSERT_TRUE(added) << err(added.error());
  bob.device.poll();
  added = bob.device.run(conversations::add_to_channel(bob.device.state(), channel, "dave"));
  ASSERT_TRUE(added) << err(added.error());
  carol.device.poll();
  EXPECT_FALSE(carol.knows(channel)) << "no Welcome yet";
  if (restarts) restart(carol);

  alice.device.link().set_swallowing(false);
  // As a reconnect does: the merged add sends its Welcome again.
  alice.device.run([](CoreState& state) -> boost::asio::awaitable<bool> {
    co_await api::device::resolve_commits_in_flight(state);
    co_return true;
  }(alice.device.state()));
  carol.device.poll();
  alice.device.poll();
  dave.device.poll();
  const Strings all = sorted({alice.device_id, bob.device_id, carol.device_id, dave.device_id});
  EXPECT_EQ(sorted(carol.device.members(channel)), all);
  ASSERT_EQ(sorted(alice.device.members(channel)), all);
  ASSERT_FALSE(bob.say(channel, "hello all").empty());
  carol.device.poll();
  const Strings at_carol = carol.read(channel);
  EXPECT_EQ(std::count(at_carol.begin(), at_carol.end(), "bob: hello all"), 1);
  EXPECT_EQ(carol.device.state().message_counters.undecryptable.load(), 0u);
  EXPECT_TRUE(carol.device.state().early_handshakes.get().empty());
  }
}

// A leave nobody else can complete: bob leaves a group of two while alice's add of carol waits for its
// verdict, which the link lost. Alice queues bob's proposal but cannot commit it then; her add, sent again
// when she starts, takes the group past its epoch. Before, the note of bob's leave lived in memory only:
// alice's restart lost it, bob stayed a member for good, was sent everything, and adding him back failed
// ("a key is used by more than one member"). Now the note is kept with the group, and alice removes bob.
TEST(Conversations, ALeaveWhoseOnlyNoterStartsAgainIsCompleted) {
  Router router;
  User alice(router, "alice");
  User bob(router, "bob");
  User carol(router, "carol");
  const std::string channel = shared_channel(alice, bob, "pair");
  ASSERT_FALSE(channel.empty());

  g_link_down_at_record = &alice.device.link();
  set_crash_handler(&take_the_link_down_at_record);
  auto added = alice.device.run(conversations::add_to_channel(alice.device.state(), channel, "carol"));
  set_crash_handler(nullptr);
  g_link_down_at_record = nullptr;
  ASSERT_FALSE(added) << "the add's verdict never came";
  auto left = bob.device.run(conversations::leave_channel(bob.device.state(), channel));
  ASSERT_TRUE(left) << err(left.error());
  alice.device.link().set_online(true);
  alice.device.poll();  // bob's proposal, queued while the add is still staged
  restart(alice);
  alice.device.poll();
  carol.device.poll();

  EXPECT_EQ(sorted(alice.device.members(channel)), sorted({alice.device_id, carol.device_id}));
  EXPECT_EQ(sorted(carol.device.members(channel)), sorted({alice.device_id, carol.device_id}));
  auto back = alice.device.run(conversations::add_to_channel(alice.device.state(), channel, "bob"));
  EXPECT_TRUE(back) << err(back.error());
  auto stored = alice.device.run(alice.device.state().store->list_pending_leaves());
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->empty());
}

TEST(Conversations, ListsGiveEachUserOnePersonalChannelAndTheConversationsTheyShare) {
  Router router;
  User alice(router, "alice");
  User bob(router, "bob");

  const std::vector<ConvMeta> first = list(alice);
  ASSERT_EQ(first.size(), 1u) << "only the default workspace's personal channel";
  const ConvMeta personal = first.front();
  EXPECT_TRUE(personal.id.starts_with("me:"));
  EXPECT_EQ(personal.kind, "personal");
  EXPECT_EQ(personal.member_users, Strings{"alice"});
  EXPECT_EQ(personal.owner_user_id, "alice");
  EXPECT_EQ(personal.workspace_id, "ws:default");
  EXPECT_EQ(alice.device.members(personal.id), Strings{alice.device_id});
  EXPECT_EQ(alice.device.state().self_user_id.get(), "alice");

  auto dm = alice.device.run(conversations::open_dm(alice.device.state(), "bob", kWorkspace));
  ASSERT_TRUE(dm) << err(dm.error());
  ASSERT_FALSE(alice.say(*dm, "hello bob").empty());

  // The server lists the DM and alice's channel now: nothing is created twice; the DM's workspace gets
  // its own personal channel.
  const std::vector<ConvMeta> second = list(alice);
  ASSERT_TRUE(find(second, *dm));
  ASSERT_TRUE(find(second, personal.id));
  const Strings alice_personal = personal_channels(second);
  ASSERT_EQ(alice_personal.size(), 2u) << "the listed one, and a new one for the DM's workspace";
  EXPECT_EQ(personal_channels(list(alice)), alice_personal) << "a third list creates nothing";

  bob.device.poll();
  const std::vector<ConvMeta> bobs = list(bob);
  const std::optional<ConvMeta> bobs_dm = find(bobs, *dm);
  ASSERT_TRUE(bobs_dm);
  EXPECT_EQ(sorted(bobs_dm->member_users), (Strings{"alice", "bob"}));
  const Strings bob_personal = personal_channels(bobs);
  ASSERT_EQ(bob_personal.size(), 2u) << "ws:default and ws:team";
  for (const std::string& entry : bob_personal) {
    const std::string id = entry.substr(entry.find('=') + 1);
    EXPECT_FALSE(find(first, id)) << "bob's personal channels are his own";
    EXPECT_EQ(bob.device.members(id), Strings{bob.device_id});
  }
  EXPECT_EQ(bob.read(*dm), Strings{"alice: hello bob"});
}

TEST(Conversations, AChannelsTopicTypingAndPluginSignalsReachItsOtherMember) {
  Router router;
  User alice(router, "alice");
  User bob(router, "bob");
  const std::string channel = shared_channel(alice, bob, "general");
  ASSERT_FALSE(channel.empty());
  EXPECT_EQ(sorted(alice.device.members(channel)), sorted({alice.device_id, bob.device_id}));

  ASSERT_TRUE(alice.device.run(conversations::update_topic(alice.device.state(), channel, "release notes")));
  const std::optional<ConvMeta> seen_by_bob = find(list(bob), channel);
  ASSERT_TRUE(seen_by_bob);
  EXPECT_EQ(seen_by_bob->name, "general");
  EXPECT_EQ(seen_by_bob->topic, "release notes");
  EXPECT_EQ(seen_by_bob->kind, "channel");

  ASSERT_TRUE(alice.device.run(signals::send_typing(alice.device.state(), channel)));
  ASSERT_TRUE(alice.device.run(signals::send_plugin_signal(alice.device.state(), channel, "dice", "", "rolled 6")));
  ASSERT_TRUE(alice.device.run(signals::send_plugin_signal(alice.device.state(), channel, "dice", "carol", "secret")));
  const std::vector<CoreEvent> at_bob = bob.device.poll();
  const auto typing = events_of<CoreEvent::Typing>(at_bob);
  ASSERT_EQ(typing.size(), 1u);
  EXPECT_EQ(typing[0].conversation, channel);
  EXPECT_EQ(typing[0].user, "alice");
  const auto signals_seen = events_of<CoreEvent::PluginSignal>(at_bob);
  ASSERT_EQ(signals_seen.size(), 1u) << "the signal meant for carol is not bob's";
  EXPECT_EQ(signals_seen[0].plugin_id, "dice");
  EXPECT_EQ(signals_seen[0].from_user, "alice");
  EXPECT_EQ(signals_seen[0].payload, "rolled 6");

  ASSERT_TRUE(bob.device.run(signals::send_typing(bob.device.state(), channel)));
  const auto back = events_of<CoreEvent::Typing>(alice.device.poll());
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].user, "bob");
}

TEST(Conversations, LeavingAndDeletingWithAPushForAnotherConversationInBetween) {
  Router router;
  User alice(router, "alice");
  User bob(router, "bob");
  const std::string doomed = shared_channel(alice, bob, "doomed");
  const std::string left = shared_channel(alice, bob, "left");
  ASSERT_FALSE(doomed.empty());
  ASSERT_FALSE(left.empty());

  ASSERT_TRUE(alice.device.run(conversations::delete_conversation(alice.device.state(), doomed)));
  EXPECT_FALSE(alice.knows(doomed));

  // Bob leaves the other channel before he has read the deletion: its push waits in his stash meanwhile.
  auto gone = bob.device.run(conversations::leave_channel(bob.device.state(), left));
  ASSERT_TRUE(gone) << err(gone.error());
  EXPECT_FALSE(bob.knows(left));
  EXPECT_TRUE(bob.knows(doomed)) << "the push about another conversation is not the leave's answer";

  const auto deleted = events_of<CoreEvent::Deleted>(bob.device.poll());
  ASSERT_EQ(deleted.size(), 1u);
  EXPECT_EQ(deleted[0].conversation, doomed);
  EXPECT_FALSE(bob.knows(doomed));

  // Bob's device proposed its own removal; alice's device commits it.
  alice.device.poll();
  EXPECT_EQ(alice.device.members(left), Strings{alice.device_id});
  const std::vector<ConvMeta> alices = list(alice);
  EXPECT_FALSE(find(alices, doomed));
  const std::optional<ConvMeta> remaining = find(alices, left);
  ASSERT_TRUE(remaining);
  EXPECT_EQ(remaining->member_users, Strings{"alice"});
  EXPECT_FALSE(find(list(bob), left));
}

}  // namespace
}  // namespace velnor::test_server
