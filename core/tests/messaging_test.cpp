// The outgoing content path: open posts and encrypted group messages, their stored rows, expiry, client
// tags, the trust gate and what each failure leaves behind.

#include "core/api/messaging.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/content/wire_content.h"
#include "core/events/server_push.h"
#include "core/tests/op_test_support.h"
#include "testing/core/core_fixture.h"
#include "testing/core/run_op.h"
#include "testing/core/scripted_transport.h"

namespace velnor {
namespace {

using testing::CoreFixture;
using testing::run_op;
namespace messaging = api::messaging;

constexpr std::uint64_t kMessagingNow = 1'700'000'000'000;

struct SendFixture : CoreFixture {
  SendFixture() {
    state->device_id.set(std::string("me-1"));
    state->self_user_id.set(std::string("me"));
    state->clock = [] { return kMessagingNow; };
    // A direct conversation of own devices only: the gate is clear without asking anything.
    engine->identities["dm:1"] = {"me-1", "me-2"};
    store->owners["me-1"] = DeviceOwnerRow{"me-1", "me", "fp", true, false};
    store->owners["me-2"] = DeviceOwnerRow{"me-2", "me", "fp", true, false};
  }
  const proto::MlsMessage* mls(std::size_t i) {
    return transport->sent_frames().at(i).request->get_if<proto::MlsMessage>();
  }
  WireContent sent_content(std::size_t i) {
    const auto& bytes = engine->plaintexts.at(i).second;
    auto read = parse_wire_content_json(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    EXPECT_TRUE(read);
    return read ? *read : WireContent{};
  }
  std::vector<WireMessage>& stored(const std::string& conv) { return store->messages[conv]; }
};

using testing::err;

TEST(SendContent, BeforeRegistrationIsUnauthorizedAndTouchesNothing) {
  SendFixture fx;
  fx.state->device_id.set(std::nullopt);
  for (const char* conv : {"open:1", "dm:1"}) {
    EXPECT_EQ(err(run_op(messaging::send_message(*fx.state, conv, "hi")).error()), "unauthorized");
  }
  EXPECT_TRUE(fx.transport->sent_frames().empty());
  EXPECT_TRUE(fx.store->calls.empty());
}

TEST(SendContent, ServerVisibleConversationGetsOneOpenPostAndItsRow) {
  SendFixture fx;
  messaging::OutgoingContent c;
  c.expire_timer_ms = 60000;  // no place in a post
  c.reply_to = "msg:r";
  c.react_target = "msg:t";
  c.react_remove = true;
  c.attachment = R"({"a":1})";
  c.decorations = R"([{"kind":"x"}])";
  c.note = R"({"n":1})";
  c.is_action = true;
  auto id = run_op(messaging::send_content(*fx.state, "udm:2", "hello", c));
  ASSERT_TRUE(id);
  EXPECT_TRUE(id->starts_with("msg:"));
  EXPECT_EQ(id->size(), 36u);

  ASSERT_EQ(fx.transport->sent_frames().size(), 1u);
  EXPECT_EQ(fx.transport->recv_calls(), 0u);
  const auto* req = fx.transport->sent_frames()[0].request->get_if<proto::PostOpenRequest>();
  ASSERT_TRUE(req && req->post);
  proto::OpenPost want;
  want.conv = "udm:2";
  want.id = *id;
  want.text = "hello";
  want.reply_to = "msg:r";
  want.react_target = "msg:t";
  want.react_remove = true;
  want.sent_at = static_cast<std::int64_t>(kMessagingNow);
  want.attachment_json = R"({"a":1})";
  want.is_action = true;
  want.decorations_json = R"([{"kind":"x"}])";
  want.note_json = R"({"n":1})";
  EXPECT_EQ(*req->post, want);

  ASSERT_EQ(fx.stored("udm:2").size(), 1u);
  const WireMessage& m = fx.stored("udm:2")[0];
  EXPECT_EQ(m.id, *id);
  EXPECT_EQ(m.sender, "me-1");
  EXPECT_EQ(m.sender_user, "me");
  EXPECT_EQ(m.decorations, c.decorations);
  EXPECT_EQ(m.note, c.note);
  EXPECT_FALSE(m.expire_at);
  EXPECT_FALSE(m.expire_timer_ms);
  EXPECT_TRUE(fx.store->expiry.empty());
  EXPECT_TRUE(fx.state->backup_state.get().pending_backup.empty());
}

TEST(SendContent, SecureMessageIsEncryptedTaggedStoredWithItsExpiryAndMarkedForBackup) {
  SendFixture fx;
  fx.store->expiry["dm:1"] = 5000;
  messaging::OutgoingContent c;
  c.decorations = R"([{"kind":"x"}])";  // open channels only
  c.poll = R"({"p":1})";
  auto id = run_op(messaging::send_content(*fx.state, "dm:1", "", c));
  ASSERT_TRUE(id);

  const proto::MlsMessage* sent = fx.mls(0);
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->group_id, "dm:1");
  EXPECT_EQ(sent->epoch, 0u);
  EXPECT_EQ(sent->sender_device, "me-1");
  EXPECT_EQ(sent->content_type, 4);
  EXPECT_EQ(sent->payload, fx.engine->encrypted);
  EXPECT_EQ(sent->sent_at, static_cast<std::int64_t>(kMessagingNow));
  EXPECT_TRUE(sent->sender_user.empty());
  EXPECT_FALSE(sent->ephemeral);
  EXPECT_TRUE(sent->recipient_devices.empty() && sent->added_devices.empty() && sent->removed_devices.empty());
  ASSERT_TRUE(sent->client_tag.starts_with("tag:"));
  EXPECT_EQ(fx.state->awaiting_delivery.get().at(sent->client_tag), (AwaitedDelivery{"dm:1", *id}));

  WireContent want;
  want.id = *id;
  want.text = "";  // an empty text goes out as it is
  want.expire_after_ms = 5000;
  want.poll = c.poll;
  EXPECT_EQ(fx.sent_content(0), want);

  ASSERT_EQ(fx.stored("dm:1").size(), 1u);
  const WireMessage& m = fx.stored("dm:1")[0];
  EXPECT_EQ(m.sender, "me-1");
  EXPECT_EQ(m.expire_at, static_cast<std::int64_t>(kMessagingNow) + 5000);
  EXPECT_FALSE(m.decorations);
  EXPECT_EQ(m.poll, c.poll);
  EXPECT_EQ(fx.state->backup_state.get().pending_backup, (std::set<std::string>{"dm:1"}));
}

TEST(SendContent, TimerMessageStoresTheTimerAndCarriesNoExpiryOfItsOwn) {
  SendFixture fx;
  fx.store->expiry["dm:1"] = 5000;
  messaging::OutgoingContent c;
  c.expire_timer_ms = 0;
  ASSERT_TRUE(run_op(messaging::send_content(*fx.state, "dm:1", "", c)));
  EXPECT_EQ(fx.store->expiry.at("dm:1"), 0);
  const WireContent sent = fx.sent_content(0);
  EXPECT_EQ(sent.expire_timer_ms, 0);
  EXPECT_FALSE(sent.expire_after_ms);
  EXPECT_FALSE(fx.stored("dm:1")[0].expire_at);
  EXPECT_EQ(fx.stored("dm:1")[0].expire_timer_ms, 0);
}

TEST(SendContent, StoredTimerOfZeroOrBelowGivesNoExpiry) {
  for (std::int64_t timer : {0, -5}) {
    SendFixture fx;
    fx.store->expiry["dm:1"] = timer;
    ASSERT_TRUE(run_op(messaging::send_message(*fx.state, "dm:1", "x")));
    EXPECT_FALSE(fx.sent_content(0).expire_after_ms) << timer;
    EXPECT_FALSE(fx.stored("dm:1")[0].expire_at) << timer;
  }
}

TEST(SendContent, ClosedGateRefusesWithItsUsersAndUngatedConversationsSkipIt) {
  SendFixture fx;
  fx.engine->identities["gdm:1"] = {"me-1", "b1", "c1"};
  fx.store->owners["b1"] = DeviceOwnerRow{"b1", "bob", "fpb", true, false};
  fx.store->owners["c1"] = DeviceOwnerRow{"c1", "carol", "fpc", true, false};
  EXPECT_EQ(err(run_op(messaging::send_message(*fx.state, "gdm:1", "x")).error()), "trust_gate:bob,carol");
  EXPECT_TRUE(fx.engine->plaintexts.empty());
  EXPECT_TRUE(fx.stored("gdm:1").empty());

  fx.engine->calls.clear();
  fx.state->self_group_id.set(std::string("ch:own"));
  for (const char* conv : {"me:ws", "self:1", "ch:own", "x:other"})
    ASSERT_TRUE(run_op(messaging::send_message(*fx.state, conv, "x"))) << conv;
  EXPECT_EQ(std::count(fx.engine->calls.begin(), fx.engine->calls.end(), "member_fingerprints"), 0);
  EXPECT_EQ(fx.engine->plaintexts.size(), 4u);
}

TEST(SendContent, FailuresLeaveWhatTheStepsBeforeThemWrote) {
  {  // the engine refuses: nothing sent or stored, the new timer stays
    SendFixture fx;
    fx.engine->failures.emplace("encrypt", CoreError::crypto("no group"));
    messaging::OutgoingContent c;
    c.expire_timer_ms = 9000;
    EXPECT_EQ(err(run_op(messaging::send_content(*fx.state, "dm:1", "", c)).error()), "crypto error: no group");
    EXPECT_TRUE(fx.transport->sent_frames().empty());
    EXPECT_TRUE(fx.stored("dm:1").empty());
    EXPECT_EQ(fx.store->expiry.at("dm:1"), 9000);
  }
  {  // the send fails: no row, the tag entry stays
    SendFixture fx;
    fx.transport->fail_sends(CoreError::transport("not connected"));
    EXPECT_EQ(err(run_op(messaging::send_message(*fx.state, "dm:1", "x")).error()), "transport error: not connected");
    EXPECT_EQ(fx.state->awaiting_delivery.get().size(), 1u);
    EXPECT_TRUE(fx.stored("dm:1").empty());
    EXPECT_EQ(err(run_op(messaging::send_message(*fx.state, "open:1", "x")).error()), "transport error: not connected");
    EXPECT_TRUE(fx.stored("open:1").empty());
  }
  {  // the timer cannot be read or the row cannot be written: the error, after the send for the latter
    SendFixture fx;
    fx.store->failures.emplace("get_conversation_expiry", CoreError::storage("busy"));
    EXPECT_EQ(err(run_op(messaging::send_message(*fx.state, "dm:1", "x")).error()), "storage error: busy");
    EXPECT_TRUE(fx.transport->sent_frames().empty());
    fx.store->failures.clear();
    fx.store->failures.emplace("insert_message", CoreError::storage("full"));
    EXPECT_EQ(err(run_op(messaging::send_message(*fx.state, "dm:1", "x")).error()), "storage error: full");
    EXPECT_EQ(fx.transport->sent_frames().size(), 1u);
  }
}

TEST(SaturatingAdd, HoldsAtTheLimits) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  EXPECT_EQ(messaging::saturating_add(kMax - 10, 1'000'000), kMax);
  EXPECT_EQ(messaging::saturating_add(kMin + 10, -1'000'000), kMin);
  EXPECT_EQ(messaging::saturating_add(1000, 60000), 61000);
}

// A message the link took without the server confirming it (its MessageSent never came) goes again after
// the reconnect: the same content, sealed anew, under the same tag; a confirmed one does not.
TEST(ResendUnconfirmed, SendsAgainWhatTheServerNeverConfirmed) {
  SendFixture fx;
  auto first = run_op(messaging::send_message(*fx.state, "dm:1", "one"));
  auto second = run_op(messaging::send_message(*fx.state, "dm:1", "two"));
  ASSERT_TRUE(first && second);
  const std::string first_tag = fx.mls(0)->client_tag;
  const std::string second_tag = fx.mls(1)->client_tag;
  // The server confirms the second only.
  ASSERT_TRUE(run_op(api::apply_server_event(*fx.state, testing::frame_of(proto::MessageSent{"dm:1", second_tag, 9}))));

  run_op(messaging::resend_unconfirmed(*fx.state));
  ASSERT_EQ(fx.transport->sent_frames().size(), 4u);  // two sends, the acknowledgement, one resend
  const proto::MlsMessage* again = fx.mls(3);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->client_tag, first_tag);
  EXPECT_EQ(again->group_id, "dm:1");
  EXPECT_EQ(fx.sent_content(2), fx.sent_content(0));  // sealed anew from the same content, its id included
  EXPECT_EQ(fx.sent_content(2).id, *first);
  EXPECT_EQ(fx.stored("dm:1").size(), 2u);  // stored once

  // Once confirmed, nothing is left to send again.
  ASSERT_TRUE(run_op(api::apply_server_event(*fx.state, testing::frame_of(proto::MessageSent{"dm:1", first_tag, 10}))));
  const std::size_t sent = fx.transport->sent_frames().size();
  run_op(messaging::resend_unconfirmed(*fx.state));
  EXPECT_EQ(fx.transport->sent_frames().size(), sent);
}

// A group that will not seal a message while this device is in it (a proposal waits for its commit) holds
// it, and the later ones of that conversation, in order, until its next commit; a group this device left
// gives them up.
TEST(ResendUnconfirmed, AMessageItsGroupWillNotSealYetWaitsForTheNextCommit) {
  SendFixture fx;
  ASSERT_TRUE(run_op(messaging::send_message(*fx.state, "dm:1", "one")));
  ASSERT_TRUE(run_op(messaging::send_message(*fx.state, "dm:1", "two")));
  const std::string one = fx.mls(0)->client_tag;
  const std::string two = fx.mls(1)->client_tag;
  fx.engine->failures.emplace("encrypt", CoreError::crypto("the group has proposals waiting to be committed"));
  run_op(messaging::resend_unconfirmed(*fx.state));
  EXPECT_EQ(fx.transport->sent_frames().size(), 2u);

  fx.engine->failures.clear();
  run_op(messaging::send_held(*fx.state, "dm:1"));
  ASSERT_EQ(fx.transport->sent_frames().size(), 4u);
  EXPECT_EQ(fx.mls(2)->client_tag, one);
  EXPECT_EQ(fx.mls(3)->client_tag, two);
  run_op(messaging::send_held(*fx.state, "dm:1"));  // sent: no longer held
  EXPECT_EQ(fx.transport->sent_frames().size(), 4u);

  fx.engine->failures.emplace("encrypt", CoreError::crypto("group inactive"));
  fx.engine->identities["dm:1"] = {"me-2"};  // this device was removed
  run_op(messaging::resend_unconfirmed(*fx.state));
  fx.engine->failures.clear();
  run_op(messaging::resend_unconfirmed(*fx.state));
  EXPECT_EQ(fx.transport->sent_frames().size(), 4u);
}

// However often the link ends, a message waits for its confirmation; only past kMaxUnconfirmedSends waiting
// ones is the oldest given up, with one line.
TEST(ResendUnconfirmed, KeepsAMessageThroughEveryReconnectAndAtMostTheCapOfThem) {
  SendFixture fx;
  std::vector<std::string> lines;
  fx.state->diagnostics = [&](std::string_view line) { lines.emplace_back(line); };
  ASSERT_TRUE(run_op(messaging::send_message(*fx.state, "dm:1", "first")));
  const std::string first_tag = fx.mls(0)->client_tag;
  for (int reconnect = 0; reconnect < 5; ++reconnect) run_op(messaging::resend_unconfirmed(*fx.state));
  EXPECT_EQ(fx.transport->sent_frames().size(), 6u);
  EXPECT_EQ(fx.mls(5)->client_tag, first_tag);
  EXPECT_TRUE(lines.empty());

  for (std::size_t i = 0; i < messaging::kMaxUnconfirmedSends; ++i)
    ASSERT_TRUE(run_op(messaging::send_message(*fx.state, "dm:1", "more")));
  EXPECT_EQ(lines.size(), 1u);
  const std::size_t sent = fx.transport->sent_frames().size();
  run_op(messaging::resend_unconfirmed(*fx.state));
  ASSERT_EQ(fx.transport->sent_frames().size(), sent + messaging::kMaxUnconfirmedSends);
  EXPECT_NE(fx.mls(sent)->client_tag, first_tag);  // the first was given up
}

}  // namespace
}  // namespace velnor
