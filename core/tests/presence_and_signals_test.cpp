// Presence requests and the signals that leave no message behind (typing, plugin signals, huddle rings)
// against the scripted transport: request bytes with defaults left out, which frame is the answer, and
// what a Secure signal encrypts and sends.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/api/peer_signals.h"
#include "core/api/presence.h"
#include "crypto/tests/test_hex.h"
#include "core/tests/op_test_support.h"
#include "testing/core/core_fixture.h"
#include "testing/core/run_op.h"

namespace velnor {
namespace {

using testing::CoreFixture;
using testing::end_of_stream;
using testing::frame_of;
using testing::run_op;
namespace oc = api::open_channel;
using crypto::testing::hex;

using testing::op;
using testing::Operation;
using testing::outcome;
using testing::stash_seqs;

// The expected bytes are written with spaces between tag, length and fields, which hex() does not
// produce, so they are dropped before comparing.
std::string unspaced(std::string s) {
  std::erase(s, ' ');
  return s;
}
std::string text_of(const MlsBytes& b) { return std::string(b.begin(), b.end()); }

TEST(PresenceRequests, ExactBytesWithDefaultsLeftOut) {
  struct Case {
    const char* name;
    Operation run;
    InboundFrame reply;
    std::string bytes;
  };
  // Each string is the frame's tag, the body length, then the fields. For "c1" that is d202,
  // length 04, then 0a 02 6331: field 1, two bytes, the text. A timeout of 300 becomes 08 ac02,
  // because 0x2c + 2 * 128 = 300. Fields holding a default value are absent, so a request made
  // only of defaults has length 00.
  const std::vector<Case> cases = {
      {"list presence", op([](CoreState& s) { return oc::list_presence(s, "c1"); }), frame_of(proto::PresenceList{}),
       "d202 04 0a026331"},
      {"user presence in the order given",
       op([](CoreState& s) { return oc::list_user_presence(s, {"u2", "u1"}); }), frame_of(proto::UserPresenceList{}),
       "8a05 08 0a027532 0a027531"},
      {"user presence of nobody: empty body", op([](CoreState& s) { return oc::list_user_presence(s, {}); }),
       frame_of(proto::UserPresenceList{}), "8a05 00"},
      {"get settings", op([](CoreState& s) { return oc::get_presence_settings(s); }),
       frame_of(proto::PresenceSettings{}), "9205 00"},
      {"set mode", op([](CoreState& s) { return oc::set_presence_mode(s, "away"); }),
       frame_of(proto::PresenceSettings{}), "ba05 06 0a0461776179"},
      {"empty mode goes out as an empty body", op([](CoreState& s) { return oc::set_presence_mode(s, ""); }),
       frame_of(proto::PresenceSettings{}), "ba05 00"},
      {"away timeout 300", op([](CoreState& s) { return oc::set_away_timeout(s, 300); }),
       frame_of(proto::PresenceSettings{}), "c205 03 08ac02"},
      {"away timeout 0: empty body", op([](CoreState& s) { return oc::set_away_timeout(s, 0); }),
       frame_of(proto::PresenceSettings{}), "c205 00"},
      {"self presence, both false: empty body", op([](CoreState& s) { return oc::self_presence(s, false, false); }),
       frame_of(proto::SelfPresenceResult{}), "d203 00"},
      {"self presence, snoozed only", op([](CoreState& s) { return oc::self_presence(s, false, true); }),
       frame_of(proto::SelfPresenceResult{}), "d203 02 1001"},
      {"self presence, both", op([](CoreState& s) { return oc::self_presence(s, true, true); }),
       frame_of(proto::SelfPresenceResult{}), "d203 04 0801 1001"},
  };
  for (const Case& c : cases) {
    CoreFixture fx;
    // The reply is scripted to follow the send, so the operation finds its answer waiting once the
    // request is out.
    fx.transport->on_send({c.reply});
    EXPECT_EQ(c.run(*fx.state), "") << c.name;
    ASSERT_EQ(fx.transport->sent_bytes().size(), 1u) << c.name;
    EXPECT_EQ(hex(fx.transport->sent_bytes()[0]), unspaced(c.bytes)) << c.name;
    // An empty queue shows that the reply was read, and the empty stash below shows that it was
    // taken as the answer and not put aside as an unrelated frame.
    EXPECT_EQ(fx.transport->queued(), 0u) << c.name;
    EXPECT_TRUE(stash_seqs(*fx.state).empty()) << c.name;
  }
}

TEST(PresenceReplies, TheFirstReplyOfItsKindAnswersAndTheRestStayInOrder) {
  CoreFixture fx;
  proto::UserPresenceList users;
  // The second user has an empty mode and a false flag, so entries made of defaults have to come
  // through the listing as well.
  users.entries = {{"u2", "away", true}, {"u1", "", false}};
  // The wanted presence list comes last, behind a settings frame and a typing notice, so the
  // request has to put two frames aside before it finds its answer.
  fx.transport->on_send({frame_of(proto::PresenceSettings{"dnd", 5}, "s", 1), frame_of(proto::TypingNotice{}, "s", 2),
                         frame_of(proto::PresenceList{{"u3", "u1"}}, "s", 3)});
  fx.transport->on_send({frame_of(proto::PresenceList{{"x"}}, "s", 4), frame_of(proto::PresenceSettings{"away", 0})});
  fx.transport->on_send({frame_of(users)});
  fx.transport->on_send({frame_of(proto::SelfPresenceResult{true})});

  auto online = run_op(oc::list_presence(*fx.state, "c1"));
  ASSERT_TRUE(online);
  EXPECT_EQ(*online, (std::vector<std::string>{"u3", "u1"})) << "in the server's order";
  EXPECT_EQ(stash_seqs(*fx.state), (std::vector<std::uint64_t>{1, 2})) << "a pushed settings frame is no answer";

  // The stash is read first: the settings pushed earlier answer the next settings request.
  auto mode = run_op(oc::set_presence_mode(*fx.state, "away"));
  // The answer is {"dnd", 5}, the frame with seq 1 stashed by the first request, although the mode
  // asked for was "away". Replies are matched by kind and not by the request that caused them.
  ASSERT_TRUE(mode);
  EXPECT_EQ(*mode, (proto::PresenceSettings{"dnd", 5}));
  // With seq 1 used up, the stash holds only the typing notice. The wait goes on to the queue,
  // puts the presence list with seq 4 aside and takes the "away" settings behind it.
  auto timeout = run_op(oc::set_away_timeout(*fx.state, 0));
  ASSERT_TRUE(timeout);
  EXPECT_EQ(*timeout, (proto::PresenceSettings{"away", 0})) << "a presence list is no settings answer";
  EXPECT_EQ(stash_seqs(*fx.state), (std::vector<std::uint64_t>{2, 4}));

  auto entries = run_op(oc::list_user_presence(*fx.state, {"u2", "u1"}));
  ASSERT_TRUE(entries);
  EXPECT_EQ(*entries, users.entries);
  auto other_active = run_op(oc::self_presence(*fx.state, true, false));
  ASSERT_TRUE(other_active);
  EXPECT_TRUE(*other_active);
  EXPECT_TRUE(fx.store->calls.empty()) << "presence stores nothing";
}

TEST(PresenceReplies, RefusalsTheEndOfTheLinkAndFailedSends) {
  struct Case {
    const char* name;
    Operation run;
    std::vector<testing::ScriptItem> replies;
    std::string text;
  };
  // Kept apart from the table because it serves two of the cases and the failed send at the end.
  const Operation settings = op([](CoreState& s) { return oc::get_presence_settings(s); });
  // A reason given by the server is passed on word for word. Without one, the text is built from
  // the operation's own label, and the same kind of label names what was awaited when the stream
  // closes, so renaming a label changes these texts.
  const std::vector<Case> cases = {
      {"refusal with reason", settings, {frame_of(proto::RequestRejected{"rate limited"})}, "rate limited"},
      {"refusal without reason", op([](CoreState& s) { return oc::set_away_timeout(s, 1); }),
       {frame_of(proto::RequestRejected{})}, "request refused (set away timeout)"},
      {"refused listing", op([](CoreState& s) { return oc::list_presence(s, "c"); }),
       {frame_of(proto::RequestRejected{})}, "request refused (list presence)"},
      {"link ends: user presence", op([](CoreState& s) { return oc::list_user_presence(s, {}); }), {end_of_stream()},
       "transport error: closed awaiting list user presence"},
      {"link ends: self presence", op([](CoreState& s) { return oc::self_presence(s, true, false); }),
       {end_of_stream()}, "transport error: closed awaiting self presence"},
      {"link ends: set mode", op([](CoreState& s) { return oc::set_presence_mode(s, "x"); }), {end_of_stream()},
       "transport error: closed awaiting set presence mode"},
      {"link ends: get settings", settings, {end_of_stream()},
       "transport error: closed awaiting get presence settings"},
  };
  for (const Case& c : cases) {
    CoreFixture fx;
    fx.transport->on_send(c.replies);
    EXPECT_EQ(c.run(*fx.state), c.text) << c.name;
  }

  CoreFixture fx;
  fx.transport->fail_sends(CoreError::transport("not connected"));
  EXPECT_EQ(settings(*fx.state), "transport error: not connected");
  EXPECT_EQ(fx.transport->recv_calls(), 0u) << "nothing is read after a failed send";
}

/// A registered device with a known own-devices group.
struct SignalFixture : CoreFixture {
  // Both ids matter to the tests below: "me-1" is expected as the sender device of encrypted
  // signals, and "self:me" is the conversation for which signals and rings are refused. Tests that
  // need one of them missing reset it to nullopt after construction.
  SignalFixture() {
    state->device_id.set(std::string("me-1"));
    state->self_group_id.set(std::string("self:me"));
  }
  // Gives null when the frame holds another kind of request, so callers check the pointer before
  // using it. An index past the sent frames throws from at().
  const proto::MlsMessage* mls(std::size_t i) {
    return transport->sent_frames().at(i).request->get_if<proto::MlsMessage>();
  }
};

TEST(ServerVisibleSignals, AreRelayedRequestsThatAwaitNothing) {
  struct Case {
    const char* name;
    Operation run;
    std::string bytes;
  };
  // The conversation id's prefix picks the route for typing and plugin signals: "open:" and "udm:"
  // go out as plain requests, while "dm:" and "ch:" are encrypted, as the next test shows. Rings
  // take the plain route even for "dm:" and "ch:". In the full plugin signal the length 0x11 is
  // 17, from 8 bytes of conversation and three fields of 3 bytes each.
  const std::vector<Case> cases = {
      {"typing in an open channel", op([](CoreState& s) { return oc::send_typing(s, "open:1"); }),
       "8204 08 0a066f70656e3a31"},
      {"typing in an unsecured DM", op([](CoreState& s) { return oc::send_typing(s, "udm:1"); }),
       "8204 07 0a0575646d3a31"},
      {"plugin signal, fields in order", op([](CoreState& s) { return oc::send_plugin_signal(s, "open:1", "p", "u", "x"); }),
       "b206 11 0a066f70656e3a31 120170 1a0175 220178"},
      {"plugin signal with empty payload and addressee",
       op([](CoreState& s) { return oc::send_plugin_signal(s, "udm:1", "p", "", ""); }), "b206 0a 0a0575646d3a31 120170"},
      {"ring in an open channel", op([](CoreState& s) { return oc::huddle_ring(s, "open:1"); }),
       "c208 08 0a066f70656e3a31"},
      {"ring in a channel", op([](CoreState& s) { return oc::huddle_ring(s, "ch:1"); }), "c208 06 0a0463683a31"},
      {"ring in a DM", op([](CoreState& s) { return oc::huddle_ring(s, "dm:1"); }), "c208 06 0a04646d3a31"},
  };
  for (const Case& c : cases) {
    SignalFixture fx;
    fx.state->device_id.set(std::nullopt);  // server-visible signals need no device id
    EXPECT_EQ(c.run(*fx.state), "") << c.name;
    ASSERT_EQ(fx.transport->sent_bytes().size(), 1u) << c.name;
    EXPECT_EQ(hex(fx.transport->sent_bytes()[0]), unspaced(c.bytes)) << c.name;
    EXPECT_EQ(fx.transport->recv_calls(), 0u) << c.name << ": no answer is awaited";
    // The engine records what it is asked to encrypt, so an empty list proves that these signals
    // bypass encryption.
    EXPECT_TRUE(fx.engine->plaintexts.empty()) << c.name;
  }

  SignalFixture fx;
  // No answer is awaited, but the send itself is still checked: a transport failure reaches the
  // caller for typing and for rings.
  fx.transport->fail_sends(CoreError::transport("not connected"));
  EXPECT_EQ(outcome(run_op(oc::send_typing(*fx.state, "open:1"))), "transport error: not connected");
  EXPECT_EQ(outcome(run_op(oc::huddle_ring(*fx.state, "dm:1"))), "transport error: not connected");
}

TEST(SecureSignals, TypingAndPluginSignalsAreEphemeralContentOfTheGroup) {
  SignalFixture fx;
  ASSERT_EQ(outcome(run_op(oc::send_typing(*fx.state, "dm:1"))), "");
  ASSERT_EQ(outcome(run_op(oc::send_plugin_signal(*fx.state, "ch:1", "poker", "", "{\"bid\":3}"))), "");

  // The engine keeps the group id and the plaintext of each encryption, in call order, which lets
  // the test read content that the frames carry only in encrypted form.
  ASSERT_EQ(fx.engine->plaintexts.size(), 2u);
  EXPECT_EQ(fx.engine->plaintexts[0].first, "dm:1");
  const std::string typing = text_of(fx.engine->plaintexts[0].second);
  EXPECT_NE(typing.find("\"typing\":true"), std::string::npos) << typing;
  EXPECT_EQ(typing.find("plugin"), std::string::npos) << typing;
  EXPECT_EQ(fx.engine->plaintexts[1].first, "ch:1");
  const std::string signal = text_of(fx.engine->plaintexts[1].second);
  // The JSON is nested as text: the plugin member is a string holding an object, whose payload is
  // again a string. That is why the quotes around id have one backslash and those around bid have
  // three. The empty addressee is still written as "to", unlike the empty fields of the plain
  // request.
  EXPECT_NE(signal.find(R"("plugin":"{\"id\":\"poker\",\"payload\":\"{\\\"bid\\\":3}\",\"to\":\"\"}")"),
            std::string::npos)
      << "the envelope as text, members id, payload, to: " << signal;
  // Only a true typing flag is ruled out here; the text may still carry the member with another
  // value.
  EXPECT_EQ(signal.find("typing\":true"), std::string::npos) << signal;

  ASSERT_EQ(fx.transport->sent_frames().size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const proto::MlsMessage* m = fx.mls(i);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->group_id, i == 0 ? "dm:1" : "ch:1");
    EXPECT_EQ(m->sender_device, "me-1");
    EXPECT_EQ(m->content_type, 4);
    // The frame must carry the engine's output and not the plaintext recorded above.
    EXPECT_EQ(m->payload, fx.engine->encrypted);
    // Being ephemeral goes together with the empty client tag and the empty device lists checked
    // next, so the frame asks for no membership change and names no recipients.
    EXPECT_TRUE(m->ephemeral);
    EXPECT_TRUE(m->client_tag.empty());
    EXPECT_TRUE(m->recipient_devices.empty() && m->added_devices.empty() && m->removed_devices.empty());
  }
  EXPECT_EQ(fx.transport->recv_calls(), 0u);
  EXPECT_TRUE(fx.store->calls.empty()) << "signals are never stored";
}

TEST(SecureSignals, TypingIsBestEffortWhereSignalsFail) {
  struct Case {
    const char* name;
    std::function<void(SignalFixture&)> setup;
    std::string conv;
    std::string signal_error;  // the plugin signal's outcome in the same situation
  };
  // Each case runs both signals in the same state. Typing reports success although nothing is
  // sent, while the plugin signal returns its error. The encrypt failure has to hold for both
  // calls, since neither may send a frame.
  const std::vector<Case> cases = {
      {"not registered", [](SignalFixture& f) { f.state->device_id.set(std::nullopt); }, "dm:1", "unauthorized"},
      {"own-devices group", [](SignalFixture&) {}, "self:me", "plugin signals are peer-conversation only"},
      {"no group to encrypt for",
       [](SignalFixture& f) { f.engine->failures.emplace("encrypt", CoreError::not_found()); }, "dm:1", "not found"},
  };
  for (const Case& c : cases) {
    SignalFixture fx;
    c.setup(fx);
    EXPECT_EQ(outcome(run_op(oc::send_typing(*fx.state, c.conv))), "") << c.name;
    EXPECT_EQ(outcome(run_op(oc::send_plugin_signal(*fx.state, c.conv, "p", "u", "x"))), c.signal_error) << c.name;
    EXPECT_TRUE(fx.transport->sent_frames().empty()) << c.name;
  }

  SignalFixture unregistered;
  unregistered.state->device_id.set(std::nullopt);
  (void)run_op(oc::send_plugin_signal(*unregistered.state, "dm:1", "p", "u", "x"));
  EXPECT_TRUE(unregistered.engine->plaintexts.empty()) << "refused before anything is encrypted";

  SignalFixture no_self_group;
  // The refusal compares the conversation with the stored own-devices id. With no id stored
  // nothing matches, so "self:me" is treated like any other group and its typing signal is sent.
  no_self_group.state->self_group_id.set(std::nullopt);
  EXPECT_EQ(outcome(run_op(oc::send_typing(*no_self_group.state, "self:me"))), "");
  EXPECT_EQ(no_self_group.transport->sent_frames().size(), 1u) << "an unknown own-devices group refuses nothing";

  SignalFixture failing;
  // Typing hides only the failures that come before sending. Once the signal is encrypted, a
  // failed send is returned like that of any other request.
  failing.transport->fail_sends(CoreError::transport("not connected"));
  EXPECT_EQ(outcome(run_op(oc::send_typing(*failing.state, "dm:1"))), "transport error: not connected");
}

TEST(SignalArguments, EmptyIdsAndTheOwnDevicesGroupAreRefused) {
  struct Case {
    const char* name;
    Operation run;
    std::string text;
  };
  // Arguments are checked before the route is chosen or anything is sent: an open channel needs no
  // encryption, yet an empty plugin id is still refused there. Rings are refused for the
  // own-devices group even though they would travel as plain requests.
  const std::vector<Case> cases = {
      {"plugin id required even in an open channel",
       op([](CoreState& s) { return oc::send_plugin_signal(s, "open:1", "", "u", "x"); }), "plugin id required"},
      {"ring without conversation", op([](CoreState& s) { return oc::huddle_ring(s, ""); }), "conversation required"},
      {"ring in the own-devices group", op([](CoreState& s) { return oc::huddle_ring(s, "self:me"); }),
       "huddle rings are peer-conversation only"},
  };
  for (const Case& c : cases) {
    SignalFixture fx;
    EXPECT_EQ(c.run(*fx.state), c.text) << c.name;
    EXPECT_TRUE(fx.transport->sent_frames().empty()) << c.name;
  }
}

}  // namespace
}  // namespace velnor
