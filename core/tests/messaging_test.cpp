// The outgoing content path: open posts and encrypted group messages, their stored rows, expiry, client
// tags, the trust gate and what each failure leaves behind.

#include "core/api/messaging.h"

#include <gtest/gtest.h>

#include <deque>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/tests/support/allocation_meter.h"
#include "core/api/commit_exchange.h"
#include "core/api/message_history.h"
#include "core/content/wire_content.h"
#include "core/api/trust.h"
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
    store->owners["me-1"] = testing::attested_row("me-1", "me", "fp");
    store->owners["me-2"] = testing::attested_row("me-2", "me", "fp");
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
  std::vector<WaitingSend> listed_waiting() { return run_op(store->list_waiting_sends()).value(); }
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
  fx.store->owners["b1"] = testing::attested_row("b1", "bob", "fpb");
  fx.store->owners["c1"] = testing::attested_row("c1", "carol", "fpc");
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
  {  // the send fails: no row and nothing waiting (taken back), the tag entry stays
    SendFixture fx;
    fx.transport->fail_sends(CoreError::transport("not connected"));
    EXPECT_EQ(err(run_op(messaging::send_message(*fx.state, "dm:1", "x")).error()), "transport error: not connected");
    EXPECT_EQ(fx.state->awaiting_delivery.get().size(), 1u);
    EXPECT_TRUE(fx.stored("dm:1").empty());
    EXPECT_TRUE(fx.store->waiting_sends.empty());
    EXPECT_TRUE(fx.state->unconfirmed_sends.get().empty());
    run_op(messaging::resend_unconfirmed(*fx.state));
    EXPECT_TRUE(fx.transport->sent_frames().empty());
    EXPECT_EQ(err(run_op(messaging::send_message(*fx.state, "open:1", "x")).error()), "transport error: not connected");
    EXPECT_TRUE(fx.stored("open:1").empty());
  }
  {  // the timer cannot be read, or the message or its waiting record cannot be written: the error, and
     // nothing sent (the ratchet's step undone with the batch)
    SendFixture fx;
    fx.store->failures.emplace("get_conversation_expiry", CoreError::storage("busy"));
    EXPECT_EQ(err(run_op(messaging::send_message(*fx.state, "dm:1", "x")).error()), "storage error: busy");
    EXPECT_TRUE(fx.transport->sent_frames().empty());
    for (const char* op : {"insert_message", "put_waiting_send", "commit_batch"}) {
      fx.store->failures.clear();
      fx.store->failures.emplace(op, CoreError::storage("full"));
      EXPECT_EQ(err(run_op(messaging::send_message(*fx.state, "dm:1", "x")).error()), "storage error: full") << op;
      EXPECT_TRUE(fx.transport->sent_frames().empty()) << op;
      EXPECT_TRUE(fx.stored("dm:1").empty()) << op;
      EXPECT_TRUE(fx.store->waiting_sends.empty()) << op;
      EXPECT_TRUE(fx.state->unconfirmed_sends.get().empty()) << op;
    }
  }
  {  // the link refuses the frame and the profile cannot take the message back: it waits, and the send
     // answers its id, since the next reconnect sends it
    SendFixture fx;
    std::vector<std::string> lines;
    fx.state->diagnostics = [&](std::string_view line) { lines.emplace_back(line); };
    fx.transport->fail_sends(CoreError::transport("not connected"));
    fx.store->failures.emplace("withdraw_send", CoreError::storage("full"));
    auto id = run_op(messaging::send_message(*fx.state, "dm:1", "x"));
    ASSERT_TRUE(id) << err(id.error());
    EXPECT_EQ(fx.stored("dm:1").size(), 1u);
    EXPECT_EQ(fx.store->waiting_sends.size(), 1u);
    EXPECT_EQ(lines.size(), 1u);
    fx.transport->fail_sends(std::nullopt);
    run_op(messaging::resend_unconfirmed(*fx.state));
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

// However often the link ends, a message waits for its confirmation, however many wait: none is ever
// given up for the ones after it.
TEST(ResendUnconfirmed, KeepsEveryMessageThroughEveryReconnect) {
  SendFixture fx;
  std::vector<std::string> lines;
  fx.state->diagnostics = [&](std::string_view line) { lines.emplace_back(line); };
  ASSERT_TRUE(run_op(messaging::send_message(*fx.state, "dm:1", "first")));
  const std::string first_tag = fx.mls(0)->client_tag;
  for (int reconnect = 0; reconnect < 5; ++reconnect) run_op(messaging::resend_unconfirmed(*fx.state));
  EXPECT_EQ(fx.transport->sent_frames().size(), 6u);
  EXPECT_EQ(fx.mls(5)->client_tag, first_tag);

  constexpr std::size_t kMany = 400;  // above the 256 at which the oldest used to be given up
  for (std::size_t i = 0; i < kMany; ++i) ASSERT_TRUE(run_op(messaging::send_message(*fx.state, "dm:1", "more")));
  const std::size_t sent = fx.transport->sent_frames().size();
  run_op(messaging::resend_unconfirmed(*fx.state));
  ASSERT_EQ(fx.transport->sent_frames().size(), sent + kMany + 1);
  EXPECT_EQ(fx.mls(sent)->client_tag, first_tag);
  EXPECT_EQ(fx.store->waiting_sends.size(), kMany + 1);
  EXPECT_TRUE(lines.empty());
}

// A send is one write: the ratchet's step, the sender's copy and the waiting record in one batch,
// committed before the frame goes out; the record names the group's epoch and members of the sealing. The
// MessageSent that confirms it removes the record in the frame's own batch, with its stream position.
TEST(SendContent, OneWriteBeforeTheFrameAndTheConfirmationRemovesTheRecordInItsBatch) {
  SendFixture fx;
  fx.engine->epochs["dm:1"] = 7;
  fx.engine->identities["dm:1"] = {"me-2", "me-1"};
  auto id = run_op(messaging::send_message(*fx.state, "dm:1", "hello"));
  ASSERT_TRUE(id) << err(id.error());
  EXPECT_EQ(fx.store->batches.opened, 1);
  EXPECT_EQ(fx.store->batches.committed, 1);
  ASSERT_EQ(fx.store->waiting_sends.size(), 1u);
  const WaitingSend& w = fx.store->waiting_sends[0];
  EXPECT_EQ(w.client_tag, fx.mls(0)->client_tag);
  EXPECT_EQ(w.conversation, "dm:1");
  EXPECT_EQ(w.message_id, *id);
  EXPECT_EQ(w.epoch, 7u);
  EXPECT_EQ(w.members, (std::vector<std::string>{"me-1", "me-2"}));
  EXPECT_EQ(parse_wire_content_json(w.content)->text, "hello");

  InboundFrame confirmation = testing::frame_of(proto::MessageSent{"dm:1", w.client_tag, 9});
  confirmation.stream_id = "me-1";
  confirmation.seq = 1;
  ASSERT_TRUE(run_op(api::apply_server_event(*fx.state, confirmation)));
  EXPECT_TRUE(fx.store->waiting_sends.empty());
  EXPECT_TRUE(fx.state->unconfirmed_sends.get().empty());
  EXPECT_EQ(fx.store->batches.committed, 2);
  EXPECT_EQ(fx.store->cursors.at("me-1"), 1);

  // A confirmation the profile cannot apply is tried again, the record kept.
  ASSERT_TRUE(run_op(messaging::send_message(*fx.state, "dm:1", "two")));
  InboundFrame second = testing::frame_of(proto::MessageSent{"dm:1", fx.store->waiting_sends.at(0).client_tag, 10});
  second.stream_id = "me-1";
  second.seq = 2;
  fx.store->failures.emplace("set_stream_cursor", CoreError::storage("full"));
  EXPECT_FALSE(run_op(api::apply_server_event(*fx.state, second)));
  EXPECT_EQ(fx.store->waiting_sends.size(), 1u);
  EXPECT_EQ(fx.state->inbound_stash.get().size(), 1u);
}

// A start takes the stored waiting messages in and sends them as a reconnect does; their confirmation is
// still tied to the message.
TEST(ResendUnconfirmed, AStartTakesTheStoredMessagesInAndTheirConfirmationIsTold) {
  SendFixture fx;
  auto id = run_op(messaging::send_message(*fx.state, "dm:1", "kept"));
  ASSERT_TRUE(id);
  const std::string tag = fx.mls(0)->client_tag;
  // The program stops: what it held in memory is gone.
  fx.state->unconfirmed_sends.with([](auto& q) { q.clear(); });
  fx.state->awaiting_delivery.with([](auto& map) { map.clear(); });

  ASSERT_TRUE(run_op(messaging::load_unconfirmed(*fx.state)));
  run_op(messaging::resend_unconfirmed(*fx.state));
  ASSERT_EQ(fx.transport->sent_frames().size(), 2u);
  EXPECT_EQ(fx.mls(1)->client_tag, tag);
  EXPECT_EQ(fx.sent_content(1).id, *id);
  ASSERT_TRUE(run_op(api::apply_server_event(*fx.state, testing::frame_of(proto::MessageSent{"dm:1", tag, 9}))));
  EXPECT_EQ(fx.state->sent_queue.pop(), (SentEntry{"dm:1", *id, 9}));
  EXPECT_TRUE(fx.store->waiting_sends.empty());
}

// While the stream has not told whether the server applied a commit of ours (its stale refusal), the group's
// epoch and members are unknown: a waiting message of that group is not sealed again until the stream
// decides, and goes then.
TEST(ResendUnconfirmed, WaitsForACommitTheStreamHasNotDecided) {
  SendFixture fx;
  auto id = run_op(messaging::send_message(*fx.state, "dm:1", "after the commit"));
  ASSERT_TRUE(id);
  const std::size_t sent = fx.transport->sent_frames().size();
  fx.engine->epochs["dm:1"] = 4;
  fx.state->commits_in_flight.with([](auto& map) { map.insert_or_assign("dm:1", CommitInFlight{4, {0x43}, {}, {}, {}, false}); });
  fx.state->commits_undecided.with([](auto& s) { s.insert("dm:1"); });
  run_op(messaging::resend_unconfirmed(*fx.state));
  EXPECT_EQ(fx.transport->sent_frames().size(), sent);

  // The stream read to its end: the commit held, and the message goes, sealed after it.
  run_op(api::device::hold_undecided_commits(*fx.state));
  EXPECT_EQ(fx.engine->epochs["dm:1"], 5u);
  ASSERT_EQ(fx.transport->sent_frames().size(), sent + 1);
  EXPECT_EQ(fx.sent_content(fx.engine->plaintexts.size() - 1).id, *id);
}

// A waiting message goes again only to those it was written for: the same members or fewer, and a clear
// send gate. Otherwise it is given up, its record and text gone, and the interface told. One that expired,
// or that its sender edited or deleted, is dropped without a word.
TEST(ResendUnconfirmed, GoesOnlyToThoseItWasWrittenFor) {
  struct Case {
    const char* name;
    std::vector<std::string> members_then;  // the group's members at the resend
    bool still_member = true;
    std::optional<std::string> reason;      // the notDelivered reason; none: sent again
  };
  const std::vector<Case> cases = {
      {"the same members", {"me-1", "me-2"}, true, std::nullopt},
      {"fewer members", {"me-1"}, true, std::nullopt},
      {"a device joined", {"me-1", "me-2", "me-3"}, true, std::string(messaging::kNotDeliveredMembersChanged)},
      {"one left, another joined", {"me-1", "me-3"}, true, std::string(messaging::kNotDeliveredMembersChanged)},
      {"this device left", {"me-2"}, false, std::string(messaging::kNotDeliveredNotAMember)},
  };
  for (const Case& c : cases) {
    SendFixture fx;
    auto id = run_op(messaging::send_message(*fx.state, "dm:1", "secret words"));
    ASSERT_TRUE(id);
    fx.engine->identities["dm:1"] = c.members_then;
    run_op(messaging::resend_unconfirmed(*fx.state));
    if (!c.reason) {
      EXPECT_EQ(fx.transport->sent_frames().size(), 2u) << c.name;
      EXPECT_EQ(fx.state->not_delivered_queue.pop(), std::nullopt) << c.name;
      continue;
    }
    EXPECT_EQ(fx.transport->sent_frames().size(), 1u) << c.name;
    EXPECT_EQ(fx.state->not_delivered_queue.pop(), (NotDeliveredEntry{"dm:1", *id, *c.reason})) << c.name;
    EXPECT_TRUE(fx.store->waiting_sends.empty()) << c.name;
    EXPECT_TRUE(fx.state->unconfirmed_sends.get().empty()) << c.name;
    EXPECT_EQ(fx.stored("dm:1").size(), 1u) << c.name;  // the sender's history keeps it
    run_op(messaging::resend_unconfirmed(*fx.state));
    EXPECT_EQ(fx.transport->sent_frames().size(), 1u) << c.name;  // given up once
  }
}

// A message given up is kept as not delivered in the transaction that drops its waiting record, so a
// program stopped before its event was polled tells it at the next start.
TEST(ResendUnconfirmed, AMessageGivenUpIsToldAfterARestart) {
  SendFixture fx;
  auto id = run_op(messaging::send_message(*fx.state, "dm:1", "x"));
  ASSERT_TRUE(id);
  fx.engine->identities["dm:1"] = {"me-1", "me-2", "me-3"};
  const std::size_t batches = fx.store->batches.committed;
  run_op(messaging::resend_unconfirmed(*fx.state));
  const NotDeliveredEntry told{"dm:1", *id, std::string(messaging::kNotDeliveredMembersChanged)};
  EXPECT_EQ(fx.store->not_delivered, std::vector<NotDeliveredEntry>{told});
  EXPECT_TRUE(fx.listed_waiting().empty());
  EXPECT_EQ(fx.store->batches.committed, batches + 1);

  fx.state->not_delivered_queue.clear();  // the program stopped before a poll took it
  ASSERT_TRUE(run_op(messaging::load_unconfirmed(*fx.state)));
  EXPECT_EQ(fx.state->not_delivered_queue.get(), std::deque<NotDeliveredEntry>{told});
  ASSERT_TRUE(run_op(messaging::load_unconfirmed(*fx.state)));  // a second start in the same process
  EXPECT_EQ(fx.state->not_delivered_queue.get(), std::deque<NotDeliveredEntry>{told});
}

TEST(ResendUnconfirmed, AGroupWhoseSendGateClosedGetsNothingAgain) {
  SendFixture fx;
  // A group of another user's device, whose gate is clear at the send.
  fx.engine->identities["ch:g"] = {"me-1", "bob-1"};
  fx.engine->epochs["ch:g"] = 1;
  fx.store->owners["bob-1"] = testing::attested_row("bob-1", "bob", "fp-bob");
  ASSERT_TRUE(run_op(api::trust_api::acknowledge_send(*fx.state, "ch:g")));
  auto id = run_op(messaging::send_message(*fx.state, "ch:g", "x"));
  ASSERT_TRUE(id) << err(id.error());
  const std::size_t sent = fx.transport->sent_frames().size();
  // Bob's device now answers for another identity: the gate wants the user's attention.
  fx.store->owners["bob-1"] = testing::attested_row("bob-1", "bob", "fp-changed");
  auto gate = run_op(api::trust_api::send_gate(*fx.state, "ch:g"));
  ASSERT_TRUE(gate);
  ASSERT_FALSE(gate->clear) << "the fixture's gate must be closed";
  run_op(messaging::resend_unconfirmed(*fx.state));
  EXPECT_EQ(fx.transport->sent_frames().size(), sent);
  EXPECT_EQ(fx.state->not_delivered_queue.pop(),
            (NotDeliveredEntry{"ch:g", *id, std::string(messaging::kNotDeliveredSendGate)}));
  EXPECT_TRUE(fx.store->waiting_sends.empty());
}

TEST(ResendUnconfirmed, AnExpiredOrDeletedMessageIsDroppedSilently) {
  SendFixture fx;
  std::int64_t now = static_cast<std::int64_t>(kMessagingNow);
  fx.state->clock = [&] { return static_cast<std::uint64_t>(now); };
  ASSERT_TRUE(run_op(fx.store->set_conversation_expiry("dm:1", 60'000)));
  ASSERT_TRUE(run_op(messaging::send_message(*fx.state, "dm:1", "gone soon")));
  ASSERT_TRUE(run_op(fx.store->set_conversation_expiry("dm:1", 0)));
  auto deleted = run_op(messaging::send_message(*fx.state, "dm:1", "regretted"));
  ASSERT_TRUE(deleted);
  messaging::OutgoingContent deletion;
  deletion.delete_target = *deleted;
  ASSERT_TRUE(run_op(messaging::send_content(*fx.state, "dm:1", "", deletion)));
  ASSERT_EQ(fx.listed_waiting().size(), 2u);  // the expiring one and the deletion

  now += 60'000;
  const std::size_t sent = fx.transport->sent_frames().size();
  run_op(messaging::resend_unconfirmed(*fx.state));
  ASSERT_EQ(fx.transport->sent_frames().size(), sent + 1);
  EXPECT_EQ(fx.sent_content(sent).delete_target, *deleted);
  EXPECT_EQ(fx.state->not_delivered_queue.pop(), std::nullopt);
  EXPECT_EQ(fx.listed_waiting().size(), 1u);
  for (const UnconfirmedSend& u : fx.state->unconfirmed_sends.get()) {
    EXPECT_EQ(u.content.find("gone soon"), std::string::npos);
    EXPECT_EQ(u.content.find("regretted"), std::string::npos);
  }
}

// A message edited while it waits (its first sending never reached the server, or was never confirmed)
// keeps waiting: it goes again as first sealed, then its edit, each once, after a reconnect or a restart;
// once one is confirmed it never goes again. Before, the edit took the message's record, and a message the
// server never had was never delivered, only its edit.
TEST(ResendUnconfirmed, AMessageEditedWhileItWaitsGoesAgainBeforeItsEdit) {
  for (const bool restart : {false, true}) {
    SCOPED_TRACE(restart ? "after a restart" : "at a reconnect");
    SendFixture fx;
    auto target = run_op(messaging::send_message(*fx.state, "dm:1", "first form"));
    ASSERT_TRUE(target);
    messaging::OutgoingContent change;
    change.edit_target = *target;
    auto edit = run_op(messaging::send_content(*fx.state, "dm:1", "second form", change));
    ASSERT_TRUE(edit);
    if (restart) {
      ASSERT_TRUE(run_op(messaging::load_unconfirmed(*fx.state)));
    }
    const std::vector<WaitingSend> waiting = fx.listed_waiting();
    ASSERT_EQ(waiting.size(), 2u);
    EXPECT_EQ(waiting[0].message_id, *target);
    EXPECT_EQ(waiting[1].message_id, *edit);

    // The two frames of before were lost: both go again, the message first.
    std::size_t sealed = fx.engine->plaintexts.size();
    run_op(messaging::resend_unconfirmed(*fx.state));
    ASSERT_EQ(fx.engine->plaintexts.size(), sealed + 2);
    const WireContent again = fx.sent_content(sealed);
    EXPECT_EQ(again.id, *target);
    EXPECT_EQ(again.text, "first form");
    EXPECT_FALSE(again.edit_target);
    const WireContent edit_again = fx.sent_content(sealed + 1);
    EXPECT_EQ(edit_again.id, *edit);
    EXPECT_EQ(edit_again.text, "second form");
    EXPECT_EQ(edit_again.edit_target, *target);
    EXPECT_EQ(fx.state->not_delivered_queue.pop(), std::nullopt);

    // The message is confirmed, its edit's frame lost again: only the edit goes at the next reconnect.
    ASSERT_TRUE(run_op(messaging::confirm_sent(*fx.state, waiting[0].client_tag)));
    sealed = fx.engine->plaintexts.size();
    run_op(messaging::resend_unconfirmed(*fx.state));
    ASSERT_EQ(fx.engine->plaintexts.size(), sealed + 1);
    EXPECT_EQ(fx.sent_content(sealed).id, *edit);
    ASSERT_TRUE(run_op(messaging::confirm_sent(*fx.state, waiting[1].client_tag)));
    EXPECT_TRUE(fx.listed_waiting().empty());
    EXPECT_TRUE(fx.state->unconfirmed_sends.get().empty());
    sealed = fx.engine->plaintexts.size();
    run_op(messaging::resend_unconfirmed(*fx.state));
    EXPECT_EQ(fx.engine->plaintexts.size(), sealed);
  }
}

// The resend pass works on a copy of the waiting messages and hands the engine a copy of each text to
// seal: both are wiped when they go, as the queue's own texts are.
TEST(ResendUnconfirmed, ThePassLeavesNoCopyOfAWaitingTextInFreedMemory) {
  SendFixture fx;
  const std::string text = "a waiting text that no freed block may hold";
  ASSERT_TRUE(run_op(messaging::send_message(*fx.state, "dm:1", text)));
  const std::size_t sent = fx.transport->sent_frames().size();
  const auto needle = std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size());
  EXPECT_FALSE(testing::freed_memory_held(needle, [&] { run_op(messaging::resend_unconfirmed(*fx.state)); }));
  ASSERT_EQ(fx.transport->sent_frames().size(), sent + 1);
  EXPECT_EQ(fx.sent_content(1).text, text);
}

// A waiting message goes at the expiry sweep that removes its copy, its text with it, not only at the
// next resend.
TEST(ResendUnconfirmed, TheExpirySweepDropsAnExpiredWaitingMessage) {
  SendFixture fx;
  std::int64_t now = static_cast<std::int64_t>(kMessagingNow);
  fx.state->clock = [&] { return static_cast<std::uint64_t>(now); };
  ASSERT_TRUE(run_op(fx.store->set_conversation_expiry("dm:1", 60'000)));
  ASSERT_TRUE(run_op(messaging::send_message(*fx.state, "dm:1", "gone soon")));
  ASSERT_TRUE(run_op(fx.store->set_conversation_expiry("dm:1", 0)));
  ASSERT_TRUE(run_op(messaging::send_message(*fx.state, "dm:1", "kept")));
  now += 59'999;
  ASSERT_TRUE(run_op(messaging::purge_expired(*fx.state)));
  EXPECT_EQ(fx.state->unconfirmed_sends.get().size(), 2u);
  now += 1;
  auto swept = run_op(messaging::purge_expired(*fx.state));
  ASSERT_TRUE(swept);
  EXPECT_EQ(swept->size(), 1u);
  ASSERT_EQ(fx.listed_waiting().size(), 1u);
  const std::deque<UnconfirmedSend> left = fx.state->unconfirmed_sends.get();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_NE(left.front().content.find("kept"), std::string::npos);
}

// A deletion of a message still waiting takes that message's record with it. Given up because the group
// grew, its notice names the message the sender's timeline shows (before, it named the deletion, which no
// timeline shows, and the sender was never told that the message reached no one), after a restart too. An
// edit leaves the message waiting: both are given up, each told.
TEST(ResendUnconfirmed, AChangeOfAWaitingMessageGivenUpTellsTheMessage) {
  for (const bool deletion : {false, true}) {
    for (const bool restart : {false, true}) {
      SCOPED_TRACE(std::string(deletion ? "deletion" : "edit") + (restart ? ", after a restart" : ""));
      SendFixture fx;
      auto target = run_op(messaging::send_message(*fx.state, "dm:1", "first form"));
      ASSERT_TRUE(target);
      messaging::OutgoingContent change;
      (deletion ? change.delete_target : change.edit_target) = *target;
      auto changed = run_op(messaging::send_content(*fx.state, "dm:1", deletion ? "" : "second form", change));
      ASSERT_TRUE(changed);
      if (restart) {
        ASSERT_TRUE(run_op(messaging::load_unconfirmed(*fx.state)));
      }
      fx.engine->identities["dm:1"] = {"me-1", "me-2", "me-3"};
      run_op(messaging::resend_unconfirmed(*fx.state));
      const std::string reason(messaging::kNotDeliveredMembersChanged);
      std::vector<NotDeliveredEntry> told{{"dm:1", *target, reason}};
      if (!deletion) told.push_back({"dm:1", *changed, reason});
      EXPECT_EQ(fx.state->not_delivered_queue.get(), std::deque<NotDeliveredEntry>(told.begin(), told.end()));
      EXPECT_EQ(fx.store->not_delivered, told);
      EXPECT_TRUE(fx.store->waiting_sends.empty());
      EXPECT_TRUE(fx.state->unconfirmed_sends.get().empty());
    }
  }
}

// An edit or deletion whose frame the link refuses is taken back, and the message it meant to change still
// waits, in its first form and its place, after a restart too; one the profile cannot take back keeps
// waiting, and the message a deletion removes does not (an edited one does, before its edit).
TEST(ResendUnconfirmed, AnEditTheLinkRefusesLeavesItsTargetWaiting) {
  for (const bool deletion : {false, true}) {
    for (const bool withdraw_fails : {false, true}) {
      SCOPED_TRACE(std::string(deletion ? "deletion" : "edit") + (withdraw_fails ? ", not taken back" : ""));
      SendFixture fx;
      auto target = run_op(messaging::send_message(*fx.state, "dm:1", "first form"));
      auto later = run_op(messaging::send_message(*fx.state, "dm:1", "later"));
      ASSERT_TRUE(target && later);
      const std::vector<WaitingSend> before = fx.listed_waiting();
      fx.transport->fail_sends(CoreError::transport("not connected"));
      if (withdraw_fails) fx.store->failures.emplace("withdraw_send", CoreError::storage("full"));
      messaging::OutgoingContent change;
      (deletion ? change.delete_target : change.edit_target) = *target;
      auto changed = run_op(messaging::send_content(*fx.state, "dm:1", deletion ? "" : "second form", change));
      EXPECT_EQ(changed.has_value(), withdraw_fails);
      fx.transport->fail_sends(std::nullopt);
      fx.store->failures.clear();

      ASSERT_TRUE(run_op(messaging::load_unconfirmed(*fx.state)));  // as a restart does
      const std::size_t sent = fx.transport->sent_frames().size();
      const std::size_t sealed = fx.engine->plaintexts.size();
      run_op(messaging::resend_unconfirmed(*fx.state));
      if (!withdraw_fails) {
        EXPECT_EQ(fx.listed_waiting(), before);
        ASSERT_EQ(fx.transport->sent_frames().size(), sent + 2);
        EXPECT_EQ(fx.sent_content(sealed).text, "first form");
        EXPECT_EQ(fx.sent_content(sealed + 1).text, "later");
        continue;
      }
      if (!deletion) {
        ASSERT_EQ(fx.listed_waiting().size(), 3u);
        ASSERT_EQ(fx.transport->sent_frames().size(), sent + 3);
        EXPECT_EQ(fx.sent_content(sealed).text, "first form");
        EXPECT_EQ(fx.sent_content(sealed + 1).text, "later");
        EXPECT_EQ(fx.sent_content(sealed + 2).id, *changed);
        continue;
      }
      ASSERT_EQ(fx.listed_waiting().size(), 2u);
      EXPECT_EQ(fx.listed_waiting().at(0).message_id, *later);
      ASSERT_EQ(fx.transport->sent_frames().size(), sent + 2);
      EXPECT_EQ(fx.sent_content(sealed).text, "later");
      EXPECT_EQ(fx.sent_content(sealed + 1).id, *changed);
      // The replaced record goes with its deletion's confirmation.
      ASSERT_TRUE(run_op(messaging::confirm_sent(*fx.state, fx.listed_waiting().at(1).client_tag)));
      EXPECT_EQ(fx.store->waiting_sends.size(), 1u);
    }
  }
}

}  // namespace
}  // namespace velnor
