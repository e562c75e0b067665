/*
 * Runs request and reply operations against a scripted transport, with no real link. A test queues
 * with on_send what the link yields after a send, may fill the stash of the CoreState, drives one
 * operation to its end with run_op and then checks the result, the stash and the frames sent.
 * Frames read while waiting that are not the awaited reply must be in the stash afterwards, in
 * arrival order, whether the wait succeeds, is refused or is cancelled. The tests at the end check
 * the fields of outgoing MLS messages instead.
 */
#include "core/api/request.h"

#include <chrono>
#include <string>
#include <vector>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include "core/tests/op_test_support.h"
#include "testing/core/core_fixture.h"
#include "testing/core/run_op.h"

namespace velnor {
namespace {

using testing::end_of_stream;
using testing::frame_of;
using testing::run_op;

constexpr std::string_view kLabel = "list pinned";

// Pushes that are not the reply, told apart by their sequence numbers.
InboundFrame push(std::uint64_t seq) { return frame_of(proto::TypingNotice{}, "dev-1", seq); }
// Sequence number 100, like the 99 of a refusal, lies apart from the small numbers of the pushes,
// so a reply left in the stash shows up in stash_seqs.
InboundFrame reply(std::string conv = "ch:1") {
  proto::PinnedMessages m;
  m.conv = std::move(conv);
  return frame_of(std::move(m), "dev-1", 100);
}
InboundFrame refusal(std::string reason) { return frame_of(proto::RequestRejected{std::move(reason)}, "dev-1", 99); }

proto::ClientFrame list_pinned() {
  proto::ClientFrame f;
  f.request.emplace(proto::ListPinnedRequest{"ch:1"});
  return f;
}

using testing::stash_seqs;

void stash(CoreState& state, std::vector<InboundFrame> frames) { put_back_frames(state, std::move(frames)); }

// The matcher is given no conversation, so it cannot tell one list of pins from another;
// BackupOfAnotherConversationIsHeld passes one that can.
CoreResult<proto::PinnedMessages> list_pinned_now(CoreState& state) {
  return run_op(api::request_reply(state, list_pinned(), kLabel, match_kind<proto::PinnedMessages>));
}

// Frame 3 is read before the reply, so it is held and then put behind 1 and 2, which arrived
// earlier. Putting it in front would reverse the order for later readers.
TEST(RequestReply, HeldFramesFollowTheStashedOnesAfterTheReply) {
  testing::CoreFixture fx;
  stash(*fx.state, {push(1), push(2)});
  fx.transport->on_send({push(3), reply()});
  auto r = list_pinned_now(*fx.state);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->conv, "ch:1");
  EXPECT_EQ(stash_seqs(*fx.state), (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_EQ(fx.transport->sent_frames().size(), 1u);
}

// The stash is searched before the link is read. The reply leaves from the middle, and its
// neighbours 1 and 2 keep their order.
TEST(RequestReply, ReplyAlreadyStashedIsTakenWithoutReadingTheLink) {
  testing::CoreFixture fx;
  stash(*fx.state, {push(1), reply(), push(2)});
  ASSERT_TRUE(list_pinned_now(*fx.state));
  EXPECT_EQ(stash_seqs(*fx.state), (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(fx.transport->recv_calls(), 0u);
}

TEST(RequestReply, EndOfLinkFailsWithClosedAwaitingAndKeepsHeldFrames) {
  testing::CoreFixture fx;
  stash(*fx.state, {push(1)});
  fx.transport->on_send({testing::empty_frame("dev-1", 2), end_of_stream()});
  auto r = list_pinned_now(*fx.state);
  ASSERT_FALSE(r);
  EXPECT_EQ(core_error_text(r.error()), "transport error: closed awaiting list pinned");
  // The frame without payload is held like any other.
  EXPECT_EQ(stash_seqs(*fx.state), (std::vector<std::uint64_t>{1, 2}));
}

// Past the cap the wait closes the link itself and returns the same error as for a link that
// ended; the diagnostics line is what tells the two apart.
TEST(RequestReply, AFloodWhileAwaitingClosesTheLinkPastTheHeldCapAndDropsOnlyUnacknowledgedFrames) {
  testing::CoreFixture fx;
  std::vector<std::string> lines;
  fx.state->diagnostics = [&](std::string_view line) { lines.emplace_back(line); };
  std::vector<testing::ScriptItem> flood;
  // With the cap at 1024 this makes 1029 pushes, and the reply is item 1030, so the wait gives up
  // before it can see the reply.
  for (std::uint64_t seq = 1; seq <= kMaxHeldFrames + 5; ++seq) flood.emplace_back(push(seq));
  flood.emplace_back(reply());
  fx.transport->on_send(std::move(flood));
  auto r = list_pinned_now(*fx.state);
  ASSERT_FALSE(r);
  EXPECT_EQ(core_error_text(r.error()), "transport error: closed awaiting list pinned");
  EXPECT_TRUE(fx.transport->is_closed());
  EXPECT_EQ(fx.transport->queued(), 0u) << "what the closed link still had is gone with it";
  EXPECT_TRUE(stash_seqs(*fx.state).empty()) << "held frames are dropped: the server sends them again";
  EXPECT_TRUE(fx.store->cursors.empty()) << "none of them was acknowledged";
  EXPECT_EQ(lines, (std::vector<std::string>{"closing the server link: more than 1024 frames arrived while "
                                             "awaiting list pinned"}));

  // Exactly at the cap the wait goes on.
  testing::CoreFixture at_cap;
  std::vector<testing::ScriptItem> most;
  // The reply is item 1025 but is not itself held, so 1024 held frames and a reply still succeed,
  // and the 1024 go to the stash.
  for (std::uint64_t seq = 1; seq <= kMaxHeldFrames; ++seq) most.emplace_back(push(seq));
  most.emplace_back(reply());
  at_cap.transport->on_send(std::move(most));
  ASSERT_TRUE(list_pinned_now(*at_cap.state));
  EXPECT_EQ(stash_seqs(*at_cap.state).size(), kMaxHeldFrames);
}

// A refusal ends the wait as a reply does. Frame 99 is consumed, push 1, read before it, goes to
// the stash, and push 2 stays on the link.
TEST(RequestReply, RefusalGivesTheReasonOrTheLabelAndIsConsumed) {
  struct Case {
    std::string reason;
    std::string text;
  };
  for (const Case& c : {Case{"channel is archived", "channel is archived"},
                        Case{"", "request refused (list pinned)"}}) {
    testing::CoreFixture fx;
    fx.transport->on_send({push(1), refusal(c.reason), push(2)});
    auto r = list_pinned_now(*fx.state);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, CoreError::Kind::Other);
    EXPECT_EQ(core_error_text(r.error()), c.text);
    EXPECT_EQ(stash_seqs(*fx.state), (std::vector<std::uint64_t>{1}));
    EXPECT_EQ(fx.transport->queued(), 1u);  // push 2 was never read
  }
}

// The send comes before the search of the stash: even a matching reply already there, frame 100,
// stays in place when the send fails.
TEST(RequestReply, SendFailureIsReturnedBeforeAnythingIsRead) {
  testing::CoreFixture fx;  // an offline start: no link
  stash(*fx.state, {reply()});
  fx.transport->fail_sends(CoreError::transport("not connected"));
  auto r = list_pinned_now(*fx.state);
  ASSERT_FALSE(r);
  EXPECT_EQ(core_error_text(r.error()), "transport error: not connected");
  EXPECT_EQ(stash_seqs(*fx.state), (std::vector<std::uint64_t>{100}));
  EXPECT_EQ(fx.transport->recv_calls(), 0u);
}

// Both frames are of the same kind, so the conversation has to decide. The flag found is set on
// the second alone and proves which one came back.
TEST(RequestReply, BackupOfAnotherConversationIsHeld) {
  testing::CoreFixture fx;
  proto::MessageBackup other;
  other.conv = "dm:y";
  proto::MessageBackup wanted;
  wanted.conv = "dm:x";
  wanted.found = true;
  fx.transport->on_send({frame_of(other, "dev-1", 7), frame_of(wanted, "dev-1", 8)});
  // The request itself does not matter here: the transport plays its script whatever is sent, and
  // the matcher picks the reply.
  auto r = run_op(api::request_reply(*fx.state, list_pinned(), "message backup get",
                                     [](const proto::Payload& p) { return match_message_backup(p, "dm:x"); }));
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->found);
  EXPECT_EQ(stash_seqs(*fx.state), (std::vector<std::uint64_t>{7}));
}

TEST(RequestReply, PutBackKeepsOrderBeforeWhatTheStashHolds) {
  testing::CoreFixture fx;
  stash(*fx.state, {push(3)});
  put_back_frames(*fx.state, {});
  EXPECT_EQ(stash_seqs(*fx.state), (std::vector<std::uint64_t>{3}));
  put_back_frames(*fx.state, {push(1), push(2)});
  EXPECT_EQ(stash_seqs(*fx.state), (std::vector<std::uint64_t>{1, 2, 3}));
}

// The actor abandons a wait at its time limit by cancelling it; here a short timer plays that part.
TEST(RequestReply, CancelledWaitPutsHeldFramesBackAndALateReplyIsFoundNext) {
  using namespace boost::asio::experimental::awaitable_operators;
  testing::CoreFixture fx;
  stash(*fx.state, {push(1)});
  // Nothing follows push 2, so the wait stays open until the timer ends it. By then push 2 is held
  // and would be lost if cancelling skipped the put-back.
  fx.transport->on_send({push(2)});

  auto abandoned = [&]() -> boost::asio::awaitable<bool> {
    boost::asio::steady_timer limit(co_await boost::asio::this_coro::executor, std::chrono::milliseconds(5));
    // The || operator cancels the side that loses and yields a variant, so index 1 means the timer
    // ended first. A failed request would also finish with a value and give index 0.
    auto winner = co_await (api::request_reply(*fx.state, list_pinned(), kLabel, match_kind<proto::PinnedMessages>) ||
                            limit.async_wait(boost::asio::use_awaitable));
    co_return winner.index() == 1;
  };
  EXPECT_TRUE(run_op(abandoned()));
  EXPECT_EQ(stash_seqs(*fx.state), (std::vector<std::uint64_t>{1, 2}));

  // The reply to the abandoned request arrives late; the next wait reads the stash first and takes it.
  fx.transport->deliver(reply());
  ASSERT_TRUE(run_op(api::await_reply(*fx.state, kLabel, [](proto::Payload& p) {
    return p.holds<proto::PinnedMessages>();
  })));
  EXPECT_EQ(stash_seqs(*fx.state), (std::vector<std::uint64_t>{1, 2}));
}

TEST(SendContentFrame, BuildsTheMlsMessageRequest) {
  testing::CoreFixture fx;
  PreparedSend send;
  send.group_id = "gdm:1";
  send.device_id = "dev-1";
  // The top bit is set, beyond the positive range of a signed 32-bit value, so the check below
  // casts to unsigned before comparing.
  send.content_type = 0x80000001u;
  send.message = {1, 2, 3};
  send.recipient_devices = {"dev-2"};
  send.added_devices = {"dev-3"};
  send.removed_devices = {"dev-4"};
  send.ephemeral = true;
  send.client_tag = "tag-1";
  fx.state->clock = [] { return std::uint64_t{1'700'000'000'123}; };
  // The same PreparedSend goes out both ways, so a difference between the two frames comes from
  // the function and not from the input.
  ASSERT_TRUE(run_op(api::send_content_frame(*fx.state, send)));
  ASSERT_TRUE(run_op(api::send_to_self_group(*fx.state, send)));

  ASSERT_EQ(fx.transport->sent_frames().size(), 2u);
  const auto* m = fx.transport->sent_frames()[0].request->get_if<proto::MlsMessage>();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->group_id, "gdm:1");
  EXPECT_EQ(m->epoch, 0u);
  EXPECT_EQ(m->sender_device, "dev-1");
  EXPECT_EQ(static_cast<std::uint32_t>(m->content_type), 0x80000001u);
  EXPECT_EQ(m->payload, (proto::Bytes{1, 2, 3}));
  EXPECT_EQ(m->recipient_devices, std::vector<std::string>{"dev-2"});
  EXPECT_EQ(m->added_devices, std::vector<std::string>{"dev-3"});
  EXPECT_EQ(m->removed_devices, std::vector<std::string>{"dev-4"});
  EXPECT_EQ(m->sender_user, "");
  EXPECT_TRUE(m->ephemeral);
  EXPECT_EQ(m->client_tag, "tag-1");
  EXPECT_EQ(m->sent_at, 1'700'000'000'123);  // the state's clock

  const auto* self = fx.transport->sent_frames()[1].request->get_if<proto::MlsMessage>();
  ASSERT_NE(self, nullptr);
  // Both were set in the send; the frame for the self group drops them.
  EXPECT_FALSE(self->ephemeral);
  EXPECT_EQ(self->client_tag, "");
  EXPECT_EQ(fx.transport->recv_calls(), 0u);  // no reply is awaited
}

TEST(SendGroupChange, CarriesTheGroupsEpochAndNoSendTime) {
  testing::CoreFixture fx;
  fx.engine->epochs["ch:1"] = 7;
  PreparedSend send;
  send.group_id = "ch:1";
  send.device_id = "dev-1";
  send.content_type = 2;
  send.message = {9};
  send.added_devices = {"dev-2"};
  ASSERT_TRUE(run_op(api::send_group_change(*fx.state, send)));
  ASSERT_EQ(fx.transport->sent_frames().size(), 1u);
  const auto* m = fx.transport->sent_frames()[0].request->get_if<proto::MlsMessage>();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->epoch, 7u);
  EXPECT_EQ(m->sent_at, 0);
  EXPECT_EQ(m->added_devices, std::vector<std::string>{"dev-2"});

  // A group the engine does not hold sends nothing.
  send.group_id = "ch:unknown";
  // The group is looked up in the engine before the send, so the failure is NotFound and the count
  // of sent frames stays at 1.
  auto failed = run_op(api::send_group_change(*fx.state, send));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, CoreError::Kind::NotFound);
  EXPECT_EQ(fx.transport->sent_frames().size(), 1u);
}

}  // namespace
}  // namespace velnor
