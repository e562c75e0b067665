/*
 * Feeds built server frames to api::apply_server_event and checks what each leaves behind: the
 * returned outcome, the events that drain_events takes from the state, the rows and cursors in the
 * fixture's store, and the acknowledgement on the scripted transport. The outcome has two layers:
 * the outer one is success or a CoreError, the inner one an optional message event, so most pushes
 * succeed with an empty inner value and report through the queue instead. A stream's cursor is the
 * position that links frames: it is stored before the acknowledgement goes out, and a later frame
 * at or below it is skipped. Tests therefore use a fresh EventFixture, or rising sequence numbers,
 * wherever a named stream is involved.
 */
#include "core/events/server_push.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/api/local_state.h"
#include "core/api/message_actions.h"
#include "core/tests/event_test_support.h"
#include "proto/client_frame.h"
#include "testing/core/run_op.h"

namespace velnor {
namespace {

using testing::drain_events;
using testing::ev;
using testing::EventFixture;
using testing::frame_of;
using testing::run_op;

using testing::entry;

// One row of the table below. An empty events list with positioned left true means the push is
// consumed in silence: nothing is queued, yet its position still moves on.
struct PushCase {
  const char* name;
  InboundFrame frame;
  std::vector<CoreEvent> events;
  bool positioned = true;  // the frame's cursor is stored and acknowledged
};

// Each push on stream "dev-1" at seq 7: the events it leaves queued and flagged, and whether its
// position is recorded.
TEST(ServerPush, EachKindQueuesItsEventsAndRecordsItsPosition) {
  // The rest of the settings keep their defaults. The expected entry has nine booleans, and the
  // two flags set here must come out as its third and ninth, so a flag copied into another slot
  // shows up as a difference.
  proto::OrgSettings org;
  org.read_only_reason = "audit";
  org.blob_retention_days = 30;
  org.giphy_keyed = true;
  org.message_backup_enabled = true;

  // The lowest 64-bit value has no positive counterpart, so any negation or detour through a
  // smaller or unsigned-clamped type would change it.
  constexpr std::int64_t kLowest = std::numeric_limits<std::int64_t>::min();
  // Rows that carry an error show that refusals differ by kind: a refused role still queues its
  // entry, a refused rename queues nothing, and a refused consent queues an entry with another
  // label. The three unpositioned rows are the consent reply, the conversation list and the frame
  // without a payload. They leave no event either, so for them nothing at all may change.
  const std::vector<PushCase> cases = {
      {"typing", frame_of(proto::TypingNotice{"open:a", "u1", 5}, "dev-1", 7),
       {ev(TypingEntry{"open:a", "u1", 5})}},
      {"role set ignores its error", frame_of(proto::ChannelRoleSet{"ch:a", "u1", "moderator", "denied"}, "dev-1", 7),
       {ev(entry("ch:a", "u1", "", "role_set:moderator"))}},
      {"post rejected", frame_of(proto::OpenPostRejected{"open:a", "spam"}, "dev-1", 7),
       {ev(entry("open:a", "", "", "post_rejected:spam"))}},
      {"muted without end is removed", frame_of(proto::MemberMuted{"ch:a", "u1", true, 0, "r", ""}, "dev-1", 7),
       {ev(entry("ch:a", "u1", "", "muted:removed"))}},
      {"muted until", frame_of(proto::MemberMuted{"ch:a", "u1", false, 1700000000000, "", ""}, "dev-1", 7),
       {ev(entry("ch:a", "u1", "", "muted:1700000000000"))}},
      {"mode set", frame_of(proto::ChannelModeSet{"ch:a", false, true, false, ""}, "dev-1", 7),
       {ev(entry("ch:a", "", "", "mode_set:mods_only=false,thread_only=true,meeting_gated=false"))}},
      {"slow mode", frame_of(proto::ChannelSlowModeSet{"ch:a", 30, ""}, "dev-1", 7),
       {ev(entry("ch:a", "", "", "slow_mode:30"))}},
      {"unpinned carries the message id as user", frame_of(proto::MessagePinned{"ch:a", "m1", false, ""}, "dev-1", 7),
       {ev(entry("ch:a", "m1", "", "unpinned"))}},
      {"pinned", frame_of(proto::MessagePinned{"ch:a", "m1", true, ""}, "dev-1", 7),
       {ev(entry("ch:a", "m1", "", "pinned"))}},
      {"ownership", frame_of(proto::ChannelOwnershipTransferred{"ch:a", "u2", "u1", "admin", ""}, "dev-1", 7),
       {ev(entry("ch:a", "u2", "u1", "owner_transferred"))}},
      {"scheduled fired with error", frame_of(proto::ScheduledFired{"sched:1", "ch:a", "gone"}, "dev-1", 7),
       {ev(entry("ch:a", "sched:1", "", "scheduled_dropped:gone")), ev(CoreEvent::Scheduled{})}},
      {"scheduled fired", frame_of(proto::ScheduledFired{"sched:1", "ch:a", ""}, "dev-1", 7),
       {ev(CoreEvent::Scheduled{})}},
      {"scheduled notice", frame_of(proto::ScheduledChanged{}, "dev-1", 7), {ev(CoreEvent::Scheduled{})}},
      {"read cursor", frame_of(proto::ReadCursor{"dm:a", 99}, "dev-1", 7), {ev(ReadCursorEntry{"dm:a", 99})}},
      {"read receipt", frame_of(proto::ReadReceipt{"dm:a", "u2", 98}, "dev-1", 7),
       {ev(ReadReceiptEntry{"dm:a", "u2", 98})}},
      {"archived", frame_of(proto::ArchivedConversation{"ch:a", true, 1234}, "dev-1", 7),
       {ev(ArchivedEntry{"ch:a", true})}},
      {"workspace membership", frame_of(proto::WorkspaceMembershipChanged{"ws:1", true, "admin"}, "dev-1", 7),
       {ev(WorkspaceMembershipEntry{"ws:1", "admin", true})}},
      {"org settings", frame_of(proto::OrgSettingsUpdate{org}, "dev-1", 7),
       {ev(OrgSettingsEntry{"audit", 30, false, false, true, false, false, false, false, false, true})}},
      {"org settings absent", frame_of(proto::OrgSettingsUpdate{}, "dev-1", 7), {ev(OrgSettingsEntry{})}},
      {"plugin signal", frame_of(proto::PluginSignalNotice{"ch:a", "polls", "u1", "{}", 3}, "dev-1", 7),
       {ev(PluginSignalEntry{"ch:a", "polls", "u1", "{}", 3})}},
      {"huddle ring", frame_of(proto::HuddleInviteNotice{"ch:a", "u1", 4}, "dev-1", 7),
       {ev(PluginSignalEntry{"ch:a", "huddle", "u1", R"({"t":"ring"})", 4})}},
      {"renamed uncached", frame_of(proto::ChannelRenamed{"ch:a", "new", ""}, "dev-1", 7),
       {ev(entry("ch:a", "", "", "renamed"))}},
      {"rename refused", frame_of(proto::ChannelRenamed{"ch:a", "new", "denied"}, "dev-1", 7), {}},
      {"consent refused", frame_of(proto::UnsecuredDmConsent{"udm:a", "yes", "u2", "blocked"}, "dev-1", 7),
       {ev(entry("udm:a", "u2", "", "unsecured_refused:blocked"))}},
      {"consent reply", frame_of(proto::UnsecuredDmConsent{"udm:a", "yes", "u2", ""}, "dev-1", 7), {}, false},
      {"consent changed", frame_of(proto::UnsecuredDmConsentChanged{"udm:a", "granted", "u2"}, "dev-1", 7),
       {ev(entry("udm:a", "u2", "", "unsecured_consent:granted"))}},
      {"open membership change", frame_of(proto::OpenMembershipChange{}, "dev-1", 7), {}},
      {"approval resolved", frame_of(proto::ApprovalResolved{"d2", "r1", true, false, "laptop"}, "dev-1", 7),
       {ev(ApprovalResolvedEntry{"d2", "r1", "laptop", true, false})}},
      {"device approved", frame_of(proto::DeviceApproved{}, "dev-1", 7), {ev(CoreEvent::Approved{})}},
      {"conversation deleted", frame_of(proto::ConversationDeleted{"ch:a", ""}, "dev-1", 7),
       {ev(CoreEvent::Deleted{"ch:a"})}},
      // Times are signed on the wire and stay signed: -1 must not become 2^64 - 1.
      {"typing before the epoch", frame_of(proto::TypingNotice{"dm:a", "u1", -1}, "dev-1", 7),
       {ev(TypingEntry{"dm:a", "u1", -1})}},
      {"read cursor before the epoch", frame_of(proto::ReadCursor{"dm:a", -1}, "dev-1", 7),
       {ev(ReadCursorEntry{"dm:a", -1})}},
      {"read receipt at the lowest time", frame_of(proto::ReadReceipt{"dm:a", "u2", kLowest}, "dev-1", 7),
       {ev(ReadReceiptEntry{"dm:a", "u2", kLowest})}},
      {"plugin signal before the epoch",
       frame_of(proto::PluginSignalNotice{"ch:a", "polls", "u1", "{}", -3}, "dev-1", 7),
       {ev(PluginSignalEntry{"ch:a", "polls", "u1", "{}", -3})}},
      {"huddle ring before the epoch", frame_of(proto::HuddleInviteNotice{"ch:a", "u1", -4}, "dev-1", 7),
       {ev(PluginSignalEntry{"ch:a", "huddle", "u1", R"({"t":"ring"})", -4})}},
      {"a reply kind", frame_of(proto::ConversationList{}, "dev-1", 7), {}, false},
      {"no payload", testing::empty_frame("dev-1", 7), {}, false},
  };

  // Every row uses stream "dev-1" at seq 7, so the fixture has to be new each time. With a shared
  // store the cursor would already be 7 after the first positioned row, and the following frames
  // would be skipped as repeats.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EventFixture fx;
    auto out = run_op(api::apply_server_event(*fx.state, c.frame));
    // The outer check is for success, the next one for the absence of a message event. None of the
    // kinds in this table hands a message back to the caller; what they report is in the queue.
    ASSERT_TRUE(out.has_value());
    EXPECT_FALSE(out->has_value());
    EXPECT_EQ(drain_events(*fx.state), c.events);
    if (c.positioned) {
      // The whole map is compared, so a cursor written for a second stream would fail too. The
      // single sent frame is the acknowledgement, which means that applying the push sent nothing
      // of its own.
      EXPECT_EQ(fx.store->cursors, (std::map<std::string, std::int64_t>{{"dev-1", 7}}));
      EXPECT_EQ(fx.transport->sent_frames().size(), 1u);
    } else {
      EXPECT_TRUE(fx.store->cursors.empty());
      EXPECT_TRUE(fx.transport->sent_frames().empty());
    }
  }
}

// The position is kept per named stream. "control" and the empty name have none, so their frames
// are applied without a cursor and without an answer.
TEST(ServerPush, AcknowledgesNamedStreamsOtherThanControl) {
  struct Case {
    std::string stream;
    bool positioned;
  };
  // The sequence number is 42 in all three cases, so the stream name alone decides whether a
  // position is recorded.
  for (const auto& c : std::vector<Case>{{"control", false}, {"", false}, {"dev-1", true}}) {
    SCOPED_TRACE(c.stream);
    EventFixture fx;
    ASSERT_TRUE(run_op(api::apply_server_event(
        *fx.state, frame_of(proto::ChannelRoleSet{"ch:a", "u1", "member", ""}, c.stream, 42))));
    EXPECT_EQ(drain_events(*fx.state).size(), 1u);  // the row applies on every stream
    if (!c.positioned) {
      EXPECT_TRUE(fx.store->cursors.empty());
      EXPECT_TRUE(fx.transport->sent_bytes().empty());
      continue;
    }
    EXPECT_EQ(fx.store->cursors.at("dev-1"), 42);
    // Client request 7 {stream id, sequence number}: key 7*8+2, body length, field 1, field 2.
    const std::vector<std::uint8_t> ack = {0x3A, 0x09, 0x0A, 0x05, 'd', 'e', 'v', '-', '1', 0x10, 0x2A};
    // Traced through: 0x3A is 58 = 7*8+2, and 0x09 counts the nine bytes after it. Those are 0x0A
    // (field 1 with a length), 0x05 and the five letters of "dev-1", then 0x10 (field 2 as a
    // varint) and 0x2A, which is 42. A sequence number of 128 or more would need a second varint
    // byte and so a larger body length.
    ASSERT_EQ(fx.transport->sent_bytes().size(), 1u);
    EXPECT_EQ(fx.transport->sent_bytes()[0], ack);
  }
}

// Two failures at successive steps pin their order: apply the row, store the cursor, send the
// acknowledgement. Whichever step fails, its error becomes the outcome, and what the earlier steps
// did is not undone.
TEST(ServerPush, FailingCursorOrAcknowledgementIsTheOutcomeAndTheRowStays) {
  {
    EventFixture fx;
    // The fixture's failures are keyed by operation name, so only the cursor write fails here. The
    // acknowledgement must then stay unsent, since it would tell the server that a position is
    // held which the store does not have.
    fx.store->failures.emplace("set_stream_cursor", CoreError::storage("disk full"));
    auto out = run_op(api::apply_server_event(*fx.state, frame_of(proto::TypingNotice{"dm:a", "u", 1}, "dev-1", 3)));
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error(), CoreError::storage("disk full"));
    EXPECT_TRUE(fx.transport->sent_frames().empty());
    // The typing event was queued before the cursor write failed and is not withdrawn.
    EXPECT_EQ(drain_events(*fx.state).size(), 1u);
  }
  {
    EventFixture fx;
    // Here the cursor write succeeds and the send after it fails, so the error is the transport's
    // while the store already holds position 3.
    fx.transport->fail_sends(CoreError::transport("closed"));
    auto out = run_op(api::apply_server_event(*fx.state, frame_of(proto::TypingNotice{"dm:a", "u", 1}, "dev-1", 3)));
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error(), CoreError::transport("closed"));
    EXPECT_EQ(fx.store->cursors.at("dev-1"), 3);
  }
}

// A frame at or below the position already applied is one the server sent twice: applied once, its second
// copy neither applied nor acknowledged again.
TEST(ServerPush, AFrameAtOrBelowTheAppliedPositionIsPassedOver) {
  EventFixture fx;
  // The position is put straight into the store, with no earlier frame applied, so the comparison
  // has to read the stored cursor and not a memory of frames seen.
  fx.store->cursors["dev-1"] = 7;
  // 7 is the boundary: a frame equal to the cursor counts as applied already, just like the older
  // 3. Both calls must succeed, because a repeat is not an error.
  for (std::uint64_t seq : {7u, 3u}) {
    auto out = run_op(api::apply_server_event(*fx.state, frame_of(proto::TypingNotice{"dm:a", "u", 1}, "dev-1", seq)));
    ASSERT_TRUE(out.has_value());
  }
  EXPECT_TRUE(drain_events(*fx.state).empty());
  EXPECT_TRUE(fx.transport->sent_frames().empty());
  // Position 8 is the first one above the cursor. It shows that skipping the repeats left the
  // stream usable and did not move the cursor.
  ASSERT_TRUE(run_op(api::apply_server_event(*fx.state, frame_of(proto::TypingNotice{"dm:a", "u", 1}, "dev-1", 8))));
  EXPECT_EQ(drain_events(*fx.state).size(), 1u);
  EXPECT_EQ(fx.store->cursors.at("dev-1"), 8);
}

// A frame the store cannot take (a full disk) is not passed over: it goes back to the front of the stash,
// so that nothing after it is acknowledged first, and is applied once the store takes writes again.
TEST(ServerPush, AFrameTheStoreRefusesIsTriedAgainBeforeAnyLaterOne) {
  // The retry needs the refused frame itself, so it is kept in inbound_stash. Were frame 5 applied
  // first, the cursor would become 5 and frame 4 would then be skipped as a repeat, losing it.
  EventFixture fx;
  fx.store->failures.emplace("set_stream_cursor", CoreError::storage("database or disk is full"));
  auto out = run_op(api::apply_server_event(*fx.state, frame_of(proto::TypingNotice{"dm:a", "u", 1}, "dev-1", 4)));
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().kind, CoreError::Kind::Storage);
  EXPECT_TRUE(fx.transport->sent_frames().empty());
  // One entry with seq 4 shows that the frame was put back whole, with its position, and put back
  // once.
  const auto stashed = fx.state->inbound_stash.get();
  ASSERT_EQ(stashed.size(), 1u);
  EXPECT_EQ(stashed.front().seq, 4u);

  fx.store->failures.clear();
  // Frame 5 is waiting on the transport before the first poll, so that poll has a real choice
  // between the stash and the newer frame.
  fx.transport->deliver(frame_of(proto::TypingNotice{"dm:a", "u", 2}, "dev-1", 5));
  // One poll handles one frame: the cursor stands at 4 after this call and reaches 5 only with the
  // next. The stash is served before the transport.
  ASSERT_TRUE(run_op(api::poll_events(*fx.state)));
  EXPECT_EQ(fx.store->cursors.at("dev-1"), 4);  // the refused frame first
  ASSERT_TRUE(run_op(api::poll_events(*fx.state)));
  EXPECT_EQ(fx.store->cursors.at("dev-1"), 5);
}

// MessageSent and DeliveryReceipt name a message by its tag, and awaiting_delivery turns the tag
// into a message id. A tag that is not in the map has no id to report, so the push is dropped
// without an error.
TEST(ServerPush, SentAndDeliveredNeedAnAwaitedTagWhichStays) {
  EventFixture fx;
  // The key is the tag; the value holds the conversation and the message id that the events carry,
  // here "msg:1".
  fx.state->awaiting_delivery.with([](auto& map) { map.emplace("tag-1", AwaitedDelivery{"dm:a", "msg:1"}); });
  // ASSERT_TRUE leaves the enclosing function with a plain return, so a lambda that uses it must
  // return void.
  auto apply = [&](auto push) { ASSERT_TRUE(run_op(api::apply_server_event(*fx.state, frame_of(push)))); };
  apply(proto::MessageSent{"dm:a", "tag-unknown", 10});
  apply(proto::MessageSent{"dm:a", "tag-1", 11});
  apply(proto::DeliveryReceipt{"dm:a", "tag-1", "u2", 12});
  apply(proto::DeliveryReceipt{"dm:a", "tag-unknown", "u2", 13});
  apply(proto::DeliveryReceipt{"dm:a", "tag-1", "u3", -1});  // a signed time stays signed
  // The queue is drained by kind and not by arrival: the sent push came before both receipts, yet
  // its event is listed last. Within the delivered events the order of arrival holds, u2 before
  // u3.
  EXPECT_EQ(drain_events(*fx.state),
            (std::vector<CoreEvent>{ev(DeliveredEntry{"dm:a", "msg:1", "u2", 12}),
                                    ev(DeliveredEntry{"dm:a", "msg:1", "u3", -1}),
                                    ev(SentEntry{"dm:a", "msg:1", 11})}));
  // The entry has to outlive the first receipt, because a conversation can have several
  // recipients: u3's receipt was resolved through the same tag after u2's. The unknown tag was not
  // added either.
  EXPECT_EQ(fx.state->awaiting_delivery.get().size(), 1u);
}

// Builds a cached record with just an id and the decoration kinds its channel allows. Everything
// else, the kind field included, keeps its default.
ConvMeta open_channel(std::string id, std::vector<std::string> kinds) {
  ConvMeta m;
  m.id = std::move(id);
  m.decorations_enabled = std::move(kinds);
  return m;
}

// An open post is the push that does return a message event. The stored row and the returned event
// deliberately differ in their decorations, and the test checks both sides.
TEST(ServerPush, OpenPostIsStoredCountedAndAnsweredWithDecorationsForDisplay) {
  EventFixture fx;
  // mentions_self depends on this id: the post's text contains "@alice", which has to match the
  // user set here.
  fx.state->self_user_id.set("alice");
  fx.state->conv_meta_cache.with([](auto& c) { c.emplace("open:a", open_channel("open:a", {"border"})); });
  proto::OpenPost post;
  post.conv = "open:a";
  post.id = "p1";
  post.sender_user = "bob";
  post.sender_device = "d-bob";
  post.text = "hi @alice";
  // The channel record allows "border" alone, so of these two decorations the spoiler must be
  // missing from the event while the stored text keeps both.
  post.decorations_json = R"([{"kind":"border","color":"teal","style":"glow"},{"kind":"spoiler"}])";

  auto out = run_op(api::apply_server_event(*fx.state, frame_of(post, "dev-1", 9)));
  ASSERT_TRUE(out.has_value());
  ASSERT_TRUE(out->has_value());
  // The first dereference opens the result, the second the optional inside it. Both were asserted
  // just before, so neither is empty here.
  const CoreEvent::Message& m = **out;
  EXPECT_EQ(m.conversation, "open:a");
  EXPECT_EQ(m.message.id, "p1");
  EXPECT_FALSE(m.undecryptable);
  EXPECT_TRUE(m.mentions_self);
  // The store keeps what the sender attached; the event shows what the channel allows.
  ASSERT_EQ(fx.store->messages.at("open:a").size(), 1u);
  EXPECT_EQ(fx.store->messages.at("open:a")[0].decorations, post.decorations_json);
  ASSERT_TRUE(m.message.decorations.has_value());
  // The event's decorations are searched and not compared as a whole, since filtering may write
  // the JSON anew with other spacing or key order.
  EXPECT_NE(m.message.decorations->find("border"), std::string::npos);
  EXPECT_EQ(m.message.decorations->find("spoiler"), std::string::npos);
  EXPECT_EQ(fx.store->conversations, std::vector<std::string>{"open:a"});
  EXPECT_EQ(fx.state->message_counters.messages_processed.load(), 1u);
  EXPECT_EQ(fx.store->cursors.at("dev-1"), 9);
}

// A post with a system_action and no text still counts as processed and is kept in the store, but
// it gives the caller no message. The unsupported counter rises in addition to messages_processed,
// not in its place.
TEST(ServerPush, UnlistedOpenPostIsStoredAndCountedWithoutEvent) {
  EventFixture fx;
  proto::OpenPost post;
  post.conv = "open:a";
  post.id = "p1";
  post.system_action = "pinned";
  auto out = run_op(api::apply_server_event(*fx.state, frame_of(post)));
  ASSERT_TRUE(out.has_value());
  EXPECT_FALSE(out->has_value());
  EXPECT_EQ(fx.store->messages.at("open:a").size(), 1u);
  EXPECT_EQ(fx.state->message_counters.messages_processed.load(), 1u);
  EXPECT_EQ(fx.state->message_counters.unsupported.load(), 1u);
}

// The error from the store's insert is returned with its kind and text unchanged.
TEST(ServerPush, OpenPostStoreFailureEndsWithoutPosition) {
  EventFixture fx;
  fx.store->failures.emplace("insert_message", CoreError::storage("locked"));
  proto::OpenPost post;
  post.conv = "open:a";
  post.text = "x";
  auto out = run_op(api::apply_server_event(*fx.state, frame_of(post)));
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error(), CoreError::storage("locked"));
  EXPECT_TRUE(fx.store->cursors.empty());
}

// For a group message the dispatcher passes on what inbound processing returns, success or error,
// and adds only the position. The fixture's services answer from the scripted inbound_outcomes.
TEST(ServerPush, GroupMessageOutcomeIsInboundProcessingsOwn) {
  EventFixture fx;
  CoreEvent::Message m{"ch:a", WireMessage{}, true, false};
  fx.services->inbound_outcomes.push_back(m);
  // The payload is an empty MlsMessage, because the scripted outcome replaces the decrypting that
  // would need a real one.
  auto out = run_op(api::apply_server_event(*fx.state, frame_of(proto::MlsMessage{}, "dev-1", 5)));
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out, m);
  EXPECT_EQ(fx.store->cursors.at("dev-1"), 5);

  fx.services->failures.emplace("process_inbound_message", CoreError::crypto("bad"));
  // The sequence number must be above 5, or the frame would be skipped as a repeat and never reach
  // the failing processing. After the failure the cursor stays at 5, so frame 6 does not count as
  // applied.
  out = run_op(api::apply_server_event(*fx.state, frame_of(proto::MlsMessage{}, "dev-1", 6)));
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error(), CoreError::crypto("bad"));
  EXPECT_EQ(fx.store->cursors.at("dev-1"), 5);
}

TEST(ServerPush, ConversationDeletedForgetsEverythingLocal) {
  EventFixture fx;
  fx.store->messages["ch:a"].push_back(WireMessage{});
  fx.store->conversations = {"ch:a"};
  fx.state->conv_meta_cache.with([](auto& c) { c.emplace("ch:a", ConvMeta{}); });
  // Each backup set also names another conversation, "ch:b" or "dm:c", so clearing a whole set
  // instead of removing "ch:a" from it would be noticed.
  fx.state->backup_state.with([](BackupState& b) {
    b.pending_backup = {"ch:a", "ch:b"};
    b.put_conversations = {"ch:a", "dm:c"};
  });
  ASSERT_TRUE(run_op(api::apply_server_event(*fx.state, frame_of(proto::ConversationDeleted{"ch:a", ""}))));
  EXPECT_EQ(fx.state->backup_state.get().pending_backup, std::set<std::string>{"ch:b"});
  EXPECT_EQ(fx.state->backup_state.get().put_conversations, std::set<std::string>{"dm:c"});
  EXPECT_FALSE(fx.store->messages.contains("ch:a"));
  EXPECT_TRUE(fx.store->conversations.empty());
  // The exact list shows that the engine is asked once, and for nothing other than dropping the
  // group.
  EXPECT_EQ(fx.engine->calls, std::vector<std::string>{"forget_group"});
  EXPECT_TRUE(fx.state->conv_meta_cache.get().empty());
  EXPECT_EQ(drain_events(*fx.state), std::vector<CoreEvent>{ev(CoreEvent::Deleted{"ch:a"})});
}

// A non-empty second field is the server's reason for refusing. It must stop the deletion before
// any of the local copies is touched, since history removed here could not be restored from this
// push.
TEST(ServerPush, RefusedConversationDeleteKeepsHistory) {
  EventFixture fx;
  fx.store->messages["ch:a"].push_back(WireMessage{});
  fx.store->conversations = {"ch:a"};
  fx.state->conv_meta_cache.with([](auto& c) { c.emplace("ch:a", ConvMeta{}); });
  ASSERT_TRUE(run_op(api::apply_server_event(*fx.state, frame_of(proto::ConversationDeleted{"ch:a", "not owner"}, "dev-1", 4))));
  EXPECT_EQ(fx.store->messages.at("ch:a").size(), 1u);
  EXPECT_EQ(fx.store->conversations, std::vector<std::string>{"ch:a"});
  EXPECT_TRUE(fx.engine->calls.empty());
  EXPECT_EQ(fx.state->conv_meta_cache.get().size(), 1u);
  EXPECT_TRUE(drain_events(*fx.state).empty());
  // A refusal is still a frame that was handled: its position is stored and acknowledged, so it
  // does not come back.
  EXPECT_EQ(fx.store->cursors.at("dev-1"), 4);
  EXPECT_EQ(fx.transport->sent_frames().size(), 1u);
}

TEST(ServerPush, DecorationsPushUpdatesTheStoreAndReportsWhatShows) {
  EventFixture fx;
  fx.state->conv_meta_cache.with([](auto& c) { c.emplace("open:a", open_channel("open:a", {"border"})); });
  WireMessage stored;
  stored.id = "m1";
  stored.body = "hello";
  fx.store->messages["open:a"].push_back(stored);
  const std::string border = R"([{"kind":"border","color":"teal","style":"glow"}])";
  // The parameter has a named type because a braced list cannot be deduced for an auto parameter,
  // as used in the other tests.
  auto apply = [&](proto::MessageDecorationsSet push) {
    ASSERT_TRUE(run_op(api::apply_server_event(*fx.state, frame_of(std::move(push)))));
  };

  // The last field is the refusal reason. With "denied" the stored message stays without
  // decorations and no event goes out.
  apply({"open:a", "m1", border, "mod", "denied"});  // refused: nothing at all
  EXPECT_TRUE(drain_events(*fx.state).empty());
  EXPECT_FALSE(fx.store->messages.at("open:a")[0].decorations.has_value());

  apply({"open:a", "m1", border, "mod", ""});
  EXPECT_EQ(fx.store->messages.at("open:a")[0].decorations, border);
  auto events = drain_events(*fx.state);
  ASSERT_EQ(events.size(), 1u);
  // get_if yields null for another event kind, so the pointer is asserted before the fields are
  // read.
  const auto* set = events[0].get_if<CoreEvent::Decorations>();
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->message_id, "m1");
  EXPECT_EQ(set->actor, "mod");
  // Presence is enough here: "border" is in the channel's allowed list, so filtering leaves
  // something to show.
  EXPECT_TRUE(set->decorations.has_value());

  // An empty string does not get stored as an empty value; it becomes the absence of decorations,
  // both in the row and in the event.
  apply({"open:a", "m1", "", "mod", ""});  // empty clears
  EXPECT_FALSE(fx.store->messages.at("open:a")[0].decorations.has_value());
  EXPECT_EQ(drain_events(*fx.state), std::vector<CoreEvent>{ev(DecorationsEntry{"open:a", "m1", std::nullopt, "mod"})});

  // For an id that the store does not hold, the event still goes out but carries no decorations,
  // although the push brought some. What is reported follows the stored message and not the push.
  apply({"open:a", "gone", border, "mod", ""});  // not stored here
  EXPECT_EQ(drain_events(*fx.state), std::vector<CoreEvent>{ev(DecorationsEntry{"open:a", "gone", std::nullopt, "mod"})});
}

TEST(ServerPush, CachedMetadataFollowsFocusRenameConsentAndPolicyPushes) {
  EventFixture fx;
  ConvMeta meta;
  meta.id = "ch:a";
  // Two policies are cached so that a change to "polls" can be seen to replace its own entry in
  // place and leave "notes" as it is.
  meta.plugin_policies = {{"notes", true, "everyone", "creator"}, {"polls", true, "everyone", "creator"}};
  fx.state->conv_meta_cache.with([&](auto& c) { c.emplace("ch:a", meta); });
  auto apply = [&](auto push) { ASSERT_TRUE(run_op(api::apply_server_event(*fx.state, frame_of(std::move(push))))); };

  apply(proto::FocusModeChanged{"ch:a", true, "u1"});
  apply(proto::ChannelRenamed{"ch:a", "general", ""});
  // The refused rename comes after the accepted one; if its error were ignored, the cached name
  // would end as "refused" and not "general".
  apply(proto::ChannelRenamed{"ch:a", "refused", "denied"});
  apply(proto::UnsecuredDmConsentChanged{"ch:a", "granted", "u2"});
  apply(proto::ChannelPluginPolicySet{"ch:a", proto::PluginPolicy{"polls", false, "mods", "mods"}, ""});
  // "artifacts" is not in the cached list, so a refused policy that slipped through would appear
  // as a third element.
  apply(proto::ChannelPluginPolicySet{"ch:a", proto::PluginPolicy{"artifacts", true, "", ""}, "denied"});

  const ConvMeta now = fx.state->conv_meta_cache.get().at("ch:a");
  EXPECT_TRUE(now.focus_mode);
  EXPECT_EQ(now.name, "general");
  EXPECT_EQ(now.unsecured_consent, "granted");
  EXPECT_EQ(now.unsecured_invitee, "u2");
  EXPECT_EQ(now.plugin_policies, (std::vector<PluginPolicy>{{"notes", true, "everyone", "creator"},
                                                            {"polls", false, "mods", "mods"}}));
  // These events are all of one kind, so they come out in order of arrival. Six pushes give four
  // entries, since the refused rename and the refused policy add none.
  EXPECT_EQ(drain_events(*fx.state),
            (std::vector<CoreEvent>{ev(entry("ch:a", "", "u1", "focus_mode:true")), ev(entry("ch:a", "", "", "renamed")),
                                    ev(entry("ch:a", "u2", "", "unsecured_consent:granted")),
                                    ev(entry("ch:a", "", "", "plugin_policy:polls"))}))
      << "another member's policy change is told to the interface, a refused one is not";
}

// A change another member made to a channel's record reaches the cached record that the core's readers
// answer from (the conversation snapshot, the moderator check), with no listing read again; a refused
// change, or one of a channel not cached, changes nothing. The entry goes as before.
TEST(ServerPush, ChannelRecordPushesChangeTheCachedRecord) {
  // The owner, the admin and the moderator are three different users, so a change that moves
  // someone shows exactly which list lost and which gained a name.
  ConvMeta before;
  before.id = "open:a";
  before.kind = "open";
  before.owner_user_id = "alice";
  before.channel_admins = {"dave"};
  before.moderators = {"erin"};
  struct Case {
    const char* name;
    proto::Payload push;
    // An empty std::function tests as false, which is how the rows with {} say that the record
    // must come out equal to before.
    std::function<void(ConvMeta&)> change;  // none: the record stays as it was
  };
  const Case cases[] = {
      {"made moderator", proto::ChannelRoleSet{"open:a", "bob", "moderator", ""},
       [](ConvMeta& m) { m.moderators = {"erin", "bob"}; }},
      {"a moderator made admin", proto::ChannelRoleSet{"open:a", "erin", "admin", ""},
       [](ConvMeta& m) {
         // A user is in one role list at a time: "erin" is appended after "dave" and must also
         // leave the moderators. A role that is neither admin nor moderator takes the user out of
         // both.
         m.channel_admins = {"dave", "erin"};
         m.moderators = {};
       }},
      {"an admin made a member", proto::ChannelRoleSet{"open:a", "dave", "member", ""},
       [](ConvMeta& m) { m.channel_admins = {}; }},
      {"a role neither list names", proto::ChannelRoleSet{"open:a", "erin", "guest", ""},
       [](ConvMeta& m) { m.moderators = {}; }},
      {"a refused role", proto::ChannelRoleSet{"open:a", "bob", "admin", "not a member"}, {}},
      {"modes", proto::ChannelModeSet{"open:a", true, false, true, ""},
       [](ConvMeta& m) {
         // The push has three switches, true, false, true. The middle one, thread_only, is off, so
         // it keeps its default and needs no line here.
         m.mods_only = true;
         m.meeting_gated = true;
       }},
      {"refused modes", proto::ChannelModeSet{"open:a", true, true, true, "denied"}, {}},
      {"slow mode", proto::ChannelSlowModeSet{"open:a", 30, ""}, [](ConvMeta& m) { m.slow_mode_secs = 30; }},
      {"refused slow mode", proto::ChannelSlowModeSet{"open:a", 30, "denied"}, {}},
      {"owner handed over, the former one an admin",
       proto::ChannelOwnershipTransferred{"open:a", "erin", "alice", "admin", ""},
       [](ConvMeta& m) {
         // The new owner leaves the list she was in, here the moderators, and the former owner
         // enters the one named by the push, so "alice" is appended to the admins.
         m.owner_user_id = "erin";
         m.channel_admins = {"dave", "alice"};
         m.moderators = {};
       }},
      {"owner handed over, the former one a member",
       proto::ChannelOwnershipTransferred{"open:a", "dave", "alice", "member", ""},
       [](ConvMeta& m) {
         // "dave" was an admin and leaves that list on becoming owner. "alice" gets the role
         // "member", which has no list, so the admins end up empty.
         m.owner_user_id = "dave";
         m.channel_admins = {};
       }},
      {"refused handover", proto::ChannelOwnershipTransferred{"open:a", "erin", "alice", "admin", "denied"}, {}},
      {"a channel not cached", proto::ChannelRoleSet{"open:b", "bob", "admin", ""}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EventFixture fx;
    fx.state->conv_meta_cache.with([&](auto& cache) { cache.emplace(before.id, before); });
    ASSERT_TRUE(run_op(api::apply_server_event(*fx.state, frame_of(c.push, "dev-1", 7))));
    // The expectation starts as a full copy of the record, so a push that altered an unrelated
    // field would fail as well.
    ConvMeta want = before;
    if (c.change) c.change(want);
    std::vector<std::string> snapshot;  // as documents, so that a difference reads
    // The snapshot must hold exactly one document. In the row for "open:b" this also shows that a
    // push for an unknown channel does not create a record.
    for (const ConvMeta& m : core_conversation_meta_snapshot(*fx.state).conversations)
      snapshot.push_back(conv_meta_to_json(m));
    EXPECT_EQ(snapshot, std::vector<std::string>{conv_meta_to_json(want)});
    // One entry is queued in every row, the refused and the uncached ones included: the cache
    // decides what is changed, not whether the interface is told.
    EXPECT_EQ(drain_events(*fx.state).size(), 1u);
  }
}

// Made a moderator by another member, the user may delete another's post at once, and no longer once the
// role is taken back.
TEST(ServerPush, APushedRoleDecidesTheDeletionOfAnothersPost) {
  // The permission is read from the cached channel record, which the pushes alter, so no listing
  // is fetched between the steps.
  EventFixture fx;
  fx.state->device_id.set(std::string("me-1"));
  fx.state->self_user_id.set(std::string("me"));
  ConvMeta channel;
  channel.id = "open:a";
  fx.state->conv_meta_cache.with([&](auto& cache) { cache.emplace(channel.id, channel); });
  WireMessage post;
  post.id = "msg:t";
  // Both the sending device and the user differ from "me-1" and "me", so the message cannot pass
  // as the user's own and the role alone can permit the deletion.
  post.sender = "b1";
  post.sender_user = "bob";
  post.body = "target";
  fx.store->messages["open:a"] = {post};
  const auto delete_post = [&] { return run_op(api::messaging::delete_message(*fx.state, "open:a", "msg:t")); };
  const auto role = [&](const char* r) {
    ASSERT_TRUE(run_op(api::apply_server_event(*fx.state, frame_of(proto::ChannelRoleSet{"open:a", "me", r, ""}))));
  };

  // The cached record starts with no owner, admins or moderators, so the first attempt has to be
  // refused; otherwise the later success would prove nothing about the role.
  ASSERT_FALSE(delete_post());
  role("moderator");
  EXPECT_TRUE(delete_post());
  role("member");
  // The same message was deletable a step earlier. The refusal now speaks of moderation, so the
  // role is checked at each call and an earlier permission is not remembered.
  auto refused = delete_post();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), CoreError::other("you can delete only your own messages unless you moderate this channel"));
}

}  // namespace
}  // namespace velnor
