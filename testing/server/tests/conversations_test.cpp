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
TEST(Conversations, ACommitThatCameBeforeItsWelcomeIsAppliedOnceJoined) {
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
