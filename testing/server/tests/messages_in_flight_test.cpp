// Messages in flight with real engines on real profile databases, through the protocol test server: a
// message the server never confirmed survives the program's end and goes when it starts again, ahead of
// what its sender writes after the link came back; one the server withheld its confirmation of never
// reaches a member who joined after it was written, and its sender is told it was not delivered.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/api/channels.h"
#include "core/api/conversations.h"
#include "core/api/devices.h"
#include "core/api/handshake.h"
#include "core/api/resume.h"
#include "testing/server/tests/real_user.h"

namespace velnor::test_server {
namespace {

namespace conversations = api::conversations;

/// A channel of alice's in kWorkspace with bob added, known to both.
std::string shared_channel(User& alice, User& bob) {
  auto id = alice.device.run(conversations::create_channel(alice.device.state(), "general", kWorkspace));
  EXPECT_TRUE(id) << err(id.error());
  if (!id) return {};
  auto added = alice.device.run(conversations::add_to_channel(alice.device.state(), *id, "bob"));
  EXPECT_TRUE(added) << err(added.error());
  bob.device.poll();
  EXPECT_TRUE(bob.knows(*id));
  return *id;
}

bool holds(const Strings& messages, const std::string& line) {
  return std::find(messages.begin(), messages.end(), line) != messages.end();
}

/// The link ends and comes back, as the interface's reconnect takes it up.
void reconnect(User& user) {
  user.device.link().set_online(false);
  user.device.link().set_online(true);
  auto again = user.device.run(reconnect_and_resume(user.device.state(), api::device::reconnect_device_steps()));
  ASSERT_TRUE(again) << err(again.error());
}

// Before, the waiting messages lived in memory only: a message written to a link the server had already
// closed was answered and shown as sent, and the program's end lost it for good.
TEST(MessagesInFlight, AMessageTheLinkLostGoesWhenTheProgramStartsAgain) {
  Router router;
  User alice(router, "alice");
  User bob(router, "bob");
  const std::string channel = shared_channel(alice, bob);
  ASSERT_FALSE(channel.empty());
  ASSERT_FALSE(alice.say(channel, "before").empty());
  bob.device.poll();

  // The server has closed the link; alice's device does not know it yet.
  alice.device.link().set_swallowing(true);
  ASSERT_FALSE(alice.say(channel, "into the void").empty());
  EXPECT_TRUE(holds(alice.read(channel), "alice: into the void"));
  // The program ends before any reconnect, and starts again.
  restart(alice);

  bob.device.poll();
  const Strings at_bob = bob.read(channel);
  EXPECT_EQ(std::count(at_bob.begin(), at_bob.end(), "alice: into the void"), 1);
  // Confirmed now: nothing waits any more, in memory or in the profile.
  alice.device.poll();
  EXPECT_TRUE(alice.device.state().unconfirmed_sends.get().empty());
  auto stored = alice.device.run(alice.device.state().store->list_waiting_sends());
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->empty());
}

// Before, a start or a reconnect decided its waiting messages before it read the stream's backlog: a
// message the server had accepted, whose confirmation still waited on the stream when the sender added a
// member, was given up as not delivered (the group had grown), and the confirmation read next told it sent
// as well. Everyone held it; the sender who sent it again as new gave everyone a second copy.
TEST(MessagesInFlight, AMessageTheServerAcceptedIsNeverToldAsNotDelivered) {
  for (const bool starts_again : {true, false}) {
    SCOPED_TRACE(starts_again ? "the program starts again" : "the link comes back");
    Router router;
    User alice(router, "alice");
    User bob(router, "bob");
    User carol(router, "carol");
    const std::string channel = shared_channel(alice, bob);
    ASSERT_FALSE(channel.empty());
    // The server accepts the message; its confirmation is still on its way to alice, unread, while she
    // adds carol (a commit reads first what the stream has brought).
    const std::string id = alice.say(channel, "accepted");
    ASSERT_FALSE(id.empty());
    alice.device.link().set_holding_stream(true);
    auto added = alice.device.run(conversations::add_to_channel(alice.device.state(), channel, "carol"));
    ASSERT_TRUE(added) << err(added.error());
    alice.device.link().set_holding_stream(false);
    if (starts_again) {
      restart(alice);
    } else {
      reconnect(alice);
    }

    std::vector<std::string> sent;
    for (const CoreEvent& e : alice.device.poll()) {
      EXPECT_EQ(e.get_if<CoreEvent::NotDelivered>(), nullptr) << e.get_if<CoreEvent::NotDelivered>()->message_id;
      if (const auto* s = e.get_if<CoreEvent::Sent>()) sent.push_back(s->message_id);
    }
    EXPECT_EQ(std::count(sent.begin(), sent.end(), id), 1);
    EXPECT_TRUE(alice.device.state().unconfirmed_sends.get().empty());
    auto untold = alice.device.run(alice.device.state().store->list_not_delivered());
    ASSERT_TRUE(untold);
    EXPECT_TRUE(untold->empty());
    bob.device.poll();
    carol.device.poll();
    const Strings at_bob = bob.read(channel);
    EXPECT_EQ(std::count(at_bob.begin(), at_bob.end(), "alice: accepted"), 1);
    EXPECT_FALSE(holds(carol.read(channel), "alice: accepted"));
  }
}

// Before, the messages the link lost went again only once the stream's backlog was read after the
// reconnect, and one written in between went at once: bob read "second" before "first". A new message now
// waits behind those that wait to go again, and goes with them in the order they were written.
TEST(MessagesInFlight, AMessageWrittenAfterALinkLossGoesBehindTheOnesTheLinkLost) {
  Router router;
  User alice(router, "alice");
  User bob(router, "bob");
  const std::string channel = shared_channel(alice, bob);
  ASSERT_FALSE(channel.empty());
  ASSERT_FALSE(alice.say(channel, "before").empty());
  bob.device.poll();

  alice.device.link().set_swallowing(true);
  ASSERT_FALSE(alice.say(channel, "first").empty());
  alice.device.link().set_swallowing(false);
  // Bob writes meanwhile: alice's backlog is not read by the time her reconnect ends.
  ASSERT_FALSE(bob.say(channel, "from bob").empty());
  reconnect(alice);
  auto second = alice.device.run(api::messaging::send_message(alice.device.state(), channel, "second"));
  ASSERT_TRUE(second) << err(second.error());
  alice.device.poll();

  bob.device.poll();
  const Strings mine = {"alice: before", "alice: first", "alice: second"};
  const auto of_alice = [](const Strings& all) {
    Strings out;
    for (const std::string& line : all)
      if (line.starts_with("alice: ")) out.push_back(line);
    return out;
  };
  EXPECT_EQ(of_alice(bob.read(channel)), mine);
  EXPECT_EQ(of_alice(alice.read(channel)), mine);
  alice.device.poll();
  EXPECT_TRUE(alice.device.state().unconfirmed_sends.get().empty());
}

// Before, a waiting message was sealed again at the group's present epoch whoever had joined since: a
// server that withheld the confirmations, let a member add a device, then broke the link, had every
// withheld message handed to the newcomer.
TEST(MessagesInFlight, AWithheldMessageNeverReachesAMemberWhoJoinedAfterIt) {
  Router router;
  User alice(router, "alice");
  User bob(router, "bob");
  User carol(router, "carol");
  const std::string channel = shared_channel(alice, bob);
  ASSERT_FALSE(channel.empty());

  // The server withholds alice's confirmations.
  router.rewrite_frames_to(alice.device_id, [](proto::StreamFrame& frame) {
    if (!frame.payload) return;
    if (auto* sent = frame.payload->get_if<proto::MessageSent>()) sent->client_tag = "tag:withheld";
  });
  std::vector<std::string> withheld;
  for (const char* text : {"withheld one", "withheld two", "withheld three"}) withheld.push_back(alice.say(channel, text));
  ASSERT_EQ(std::count(withheld.begin(), withheld.end(), std::string()), 0);
  alice.device.poll();
  bob.device.poll();
  for (const char* text : {"withheld one", "withheld two", "withheld three"})
    EXPECT_TRUE(holds(bob.read(channel), std::string("alice: ") + text)) << text;

  // Bob adds carol; alice applies the commit; then the link breaks.
  auto added = bob.device.run(conversations::add_to_channel(bob.device.state(), channel, "carol"));
  ASSERT_TRUE(added) << err(added.error());
  carol.device.poll();
  ASSERT_TRUE(carol.knows(channel));
  alice.device.poll();
  EXPECT_EQ(sorted(alice.device.members(channel)), sorted({alice.device_id, bob.device_id, carol.device_id}));
  router.rewrite_frames_to(alice.device_id, {});
  reconnect(alice);

  carol.device.poll();
  for (const std::string& line : carol.read(channel)) EXPECT_EQ(line.find("withheld"), std::string::npos) << line;
  EXPECT_EQ(carol.device.state().message_counters.undecryptable.load(), 0u);
  std::vector<std::string> not_delivered;
  for (const CoreEvent& e : alice.device.poll()) {
    if (const auto* n = e.get_if<CoreEvent::NotDelivered>()) {
      EXPECT_EQ(n->conversation, channel);
      EXPECT_EQ(n->reason, "members_changed");
      not_delivered.push_back(n->message_id);
    }
  }
  EXPECT_EQ(not_delivered, withheld);
  EXPECT_TRUE(alice.device.state().unconfirmed_sends.get().empty());
  // The sender keeps them in its history, and bob has each once.
  const Strings at_bob = bob.read(channel);
  EXPECT_EQ(std::count(at_bob.begin(), at_bob.end(), "alice: withheld one"), 1);
  EXPECT_TRUE(holds(alice.read(channel), "alice: withheld two"));

  // What alice writes now reaches carol.
  ASSERT_FALSE(alice.say(channel, "welcome carol").empty());
  carol.device.poll();
  EXPECT_TRUE(holds(carol.read(channel), "alice: welcome carol"));
}

}  // namespace
}  // namespace velnor::test_server
