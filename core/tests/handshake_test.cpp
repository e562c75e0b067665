/*
 * Runs the handshake, its retrying wrapper and the reconnect sequence against a fixture with a
 * scripted transport and store. Each test queues server replies with on_send, one entry for each
 * frame the core will send, drives the coroutine to its end with run_op, and then looks at the
 * sent bytes, the calls and the state left behind. Replies are used up in the order they were
 * queued, so a script has to follow the order of the sends.
 */
#include "core/api/handshake.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/api/request.h"
#include "testing/core/core_fixture.h"
#include "testing/core/run_op.h"

namespace velnor {
namespace {

using testing::end_of_stream;
using testing::frame_of;
using testing::run_op;

InboundFrame server_hello(bool accepted, std::string posture = "", std::uint32_t version = 1) {
  proto::ServerHello h;
  h.protocol_version = version;
  h.min_supported = 1;
  h.accepted = accepted;
  h.posture = std::move(posture);
  return frame_of(std::move(h), "control", 0);
}

// Each part ends at its first zero byte, because a literal becomes a string_view by its
// terminator, so no part may hold \x00. Text after an escape is a part of its own: within one
// literal, \x05 followed by dev-1 would take d and e as further hex digits.
std::vector<std::uint8_t> bytes(std::initializer_list<std::string_view> parts) {
  std::vector<std::uint8_t> out;
  for (std::string_view p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct HandshakeTest : ::testing::Test {
  testing::CoreFixture fx;
  HandshakeTest() { set_client_info(*fx.state, "velnor-desktop", "desktop"); }
  void know_device() { fx.state->device_id.set(std::string("dev-1")); }
};

TEST_F(HandshakeTest, HelloBeforeRegistrationHasNoDeviceAndSkipsTheStore) {
  fx.transport->on_send({server_hello(true)});
  ASSERT_TRUE(run_op(handshake(*fx.state)));
  // The outer length 0x1d is 29: 4 bytes of versions, 2 + 14 for the client name and 2 + 7 for the
  // platform.
  ASSERT_EQ(fx.transport->sent_bytes().size(), 1u);
  // Request 1: versions 1 and 1, no device id, no position, client name and platform.
  EXPECT_EQ(fx.transport->sent_bytes()[0],
            bytes({"\x0a\x1d", "\x08\x01\x10\x01", "\x2a\x0e", "velnor-desktop", "\x32\x07", "desktop"}));
  EXPECT_TRUE(fx.store->calls.empty());
}

TEST_F(HandshakeTest, HelloCarriesTheStoredCursorOnlyWhenNotZero) {
  know_device();
  // A stored 0 is left out of the hello: its length 0x24 is 36, the 29 of a hello without a device
  // plus 7 for dev-1.
  fx.store->cursors["dev-1"] = 0;
  fx.transport->on_send({server_hello(true)});
  ASSERT_TRUE(run_op(handshake(*fx.state)));
  EXPECT_EQ(fx.transport->sent_bytes().back(),
            bytes({"\x0a\x24", "\x08\x01\x10\x01", "\x1a\x05", "dev-1", "\x2a\x0e", "velnor-desktop", "\x32\x07",
                   "desktop"}));

  // Now the position goes in as a nested field of 9 bytes, 7 for the stream name and 2 for the
  // value 42 (0x2a), so the length grows by 11 to 47, or 0x2f.
  fx.store->cursors["dev-1"] = 42;
  fx.transport->on_send({server_hello(true)});
  ASSERT_TRUE(run_op(handshake(*fx.state)));
  EXPECT_EQ(fx.transport->sent_bytes().back(),
            bytes({"\x0a\x2f", "\x08\x01\x10\x01", "\x1a\x05", "dev-1", "\x22\x09", "\x0a\x05", "dev-1",
                   "\x10\x2a", "\x2a\x0e", "velnor-desktop", "\x32\x07", "desktop"}));
  // One read for each handshake: the position is fetched anew every time, and a 0 is found by
  // reading it.
  EXPECT_EQ(fx.store->calls, (std::vector<std::string>{"get_stream_cursor", "get_stream_cursor"}));
}

TEST_F(HandshakeTest, StoreFailureEndsTheHandshakeBeforeSending) {
  know_device();
  fx.store->failures.emplace("get_stream_cursor", CoreError::storage("disk I/O error"));
  auto r = run_op(handshake(*fx.state));
  ASSERT_FALSE(r);
  EXPECT_EQ(core_error_text(r.error()), "storage error: disk I/O error");
  EXPECT_TRUE(fx.transport->sent_frames().empty());
}

// The posture is taken from the hello although the hello is refused. The 3 in the error is the
// server's protocol_version.
TEST_F(HandshakeTest, RejectedHelloStillStoresItsPosture) {
  fx.transport->on_send({server_hello(false, "compliance", 3)});
  auto r = run_op(handshake(*fx.state));
  ASSERT_FALSE(r);
  EXPECT_EQ(core_error_text(r.error()), "protocol version not supported: 3");
  EXPECT_EQ(fx.state->posture.get(), "compliance");

  fx.transport->on_send({server_hello(true, "")});
  ASSERT_TRUE(run_op(handshake(*fx.state)));
  EXPECT_EQ(fx.state->posture.get(), "compliance");  // an empty posture changes nothing
}

TEST_F(HandshakeTest, ClosedLinkIsReopenedBeforeTheFirstHello) {
  fx.transport->set_closed(true);
  fx.transport->on_send({server_hello(true)});
  ASSERT_TRUE(run_op(api::ensure_handshake(*fx.state)));
  const auto& calls = fx.transport->calls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_STREQ(calls[0], "is_closed");
  EXPECT_STREQ(calls[1], "reconnect");
  EXPECT_STREQ(calls[2], "send");
}

// The first send meets the end of the stream, which leads to one reconnect and a second hello that
// takes the second reply.
TEST_F(HandshakeTest, EnsureRetriesOnceWhenTheLinkEnds) {
  fx.transport->on_send({end_of_stream()});
  fx.transport->on_send({server_hello(true)});
  ASSERT_TRUE(run_op(api::ensure_handshake(*fx.state)));
  EXPECT_EQ(fx.transport->reconnects(), 1u);
  EXPECT_EQ(fx.transport->sent_frames().size(), 2u);
}

TEST_F(HandshakeTest, EnsureGivesUpAfterTheSecondTransportFailure) {
  fx.transport->on_send({end_of_stream()});
  fx.transport->on_send({end_of_stream()});
  auto r = run_op(api::ensure_handshake(*fx.state));
  ASSERT_FALSE(r);
  EXPECT_EQ(core_error_text(r.error()), "transport error: closed awaiting handshake");
  // Two sends with one reconnect between them: the second failure is returned without another try.
  EXPECT_EQ(fx.transport->reconnects(), 1u);
  EXPECT_EQ(fx.transport->sent_frames().size(), 2u);
}

// A refusal is an answer over a working link, so it is returned at once; the retry is for
// transport failures.
TEST_F(HandshakeTest, EnsureDoesNotRetryARefusal) {
  fx.transport->on_send({frame_of(proto::RequestRejected{""})});
  auto r = run_op(api::ensure_handshake(*fx.state));
  ASSERT_FALSE(r);
  EXPECT_EQ(core_error_text(r.error()), "request refused (handshake)");
  EXPECT_EQ(fx.transport->reconnects(), 0u);
}

TEST_F(HandshakeTest, EnsureReturnsTheReconnectErrorInPlaceOfTheHandshakeError) {
  fx.transport->on_send({end_of_stream()});
  fx.transport->on_reconnect(unexpected(CoreError::transport("websocket connect timed out")));
  auto r = run_op(api::ensure_handshake(*fx.state));
  ASSERT_FALSE(r);
  EXPECT_EQ(core_error_text(r.error()), "transport error: websocket connect timed out");
  EXPECT_EQ(fx.transport->sent_frames().size(), 1u);
}

// Records which device steps run, and in what order. The lambdas hold a pointer to this object, so
// it must outlive the steps made from it and must stay where it is.
struct StepLog {
  std::vector<std::string> steps;
  ReconnectDeviceSteps make() {
    ReconnectDeviceSteps s;
    s.publish_attestation = [this](CoreState&) -> boost::asio::awaitable<CoreResult<void>> {
      steps.push_back("attestation");
      // Logged first and then failed, so the log proves that the step ran and the failure tests
      // that the later steps still follow.
      co_return unexpected(CoreError::other("refused"));
    };
    s.publish_key_packages = [this](CoreState&, std::uint32_t n) -> boost::asio::awaitable<CoreResult<void>> {
      steps.push_back("key packages " + std::to_string(n));
      co_return unexpected(CoreError::other("refused"));
    };
    s.resume_device = [this](CoreState&) -> boost::asio::awaitable<void> {
      steps.push_back("resume");
      co_return;
    };
    return s;
  }
};

TEST_F(HandshakeTest, ReconnectRunsTheDeviceResumeOnceAfterAResume) {
  StepLog log;
  const ReconnectDeviceSteps steps = log.make();
  // The first reconnect uses the flag up: the second run below does not set it again and gets the
  // first two steps without the resume.
  fx.state->resume_on_reconnect.store(true);
  fx.transport->on_send({server_hello(true)});
  ASSERT_TRUE(run_op(reconnect_and_resume(*fx.state, steps)));  // step failures are ignored
  EXPECT_EQ(log.steps, (std::vector<std::string>{"attestation", "key packages 5", "resume"}));

  log.steps.clear();
  fx.transport->on_send({server_hello(true)});
  ASSERT_TRUE(run_op(reconnect_and_resume(*fx.state, steps)));
  EXPECT_EQ(log.steps, (std::vector<std::string>{"attestation", "key packages 5"}));
  EXPECT_EQ(fx.transport->reconnects(), 2u);
}

TEST_F(HandshakeTest, ReconnectStopsAtAFailedHandshake) {
  StepLog log;
  fx.transport->on_send({server_hello(false, "", 9)});
  auto r = run_op(reconnect_and_resume(*fx.state, log.make()));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), CoreError::protocol_version(9));
  EXPECT_TRUE(log.steps.empty());
}

TEST_F(HandshakeTest, StashedFramesSurviveAReconnect) {
  // Frame 5 is stashed before the link is replaced and must be the first one read afterwards, so a
  // reconnect may not clear the stash.
  put_back_frames(*fx.state, {testing::empty_frame("dev-1", 5)});
  fx.transport->on_send({server_hello(true)});
  ASSERT_TRUE(run_op(reconnect_and_resume(*fx.state, ReconnectDeviceSteps{})));
  auto first = run_op(api::next_inbound_frame(*fx.state));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->seq, 5u);
}

}  // namespace
}  // namespace velnor
