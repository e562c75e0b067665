// The device operations against the scripted transport: exact requests, reply matching and the commit
// exchange, and adding devices only with an attestation that proves their owner.

#include "base/gcc_false_alarm.h"
#include "core/api/devices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/api/core_services_impl.h"
#include "core/api/request.h"
#include "core/events/event_poll.h"
#include "core/events/server_push.h"
#include "core/tests/op_test_support.h"
#include "proto/client_frame.h"
#include "testing/core/core_fixture.h"
#include "testing/core/run_op.h"

namespace velnor {
namespace {

using testing::CoreFixture;
using testing::end_of_stream;
using testing::frame_of;
using testing::run_op;
namespace device = api::device;

using Bytes = std::vector<std::uint8_t>;

struct DeviceFixture : CoreFixture {
  DeviceFixture() {
    state->device_id.set(std::string("d1"));
    state->self_user_id.set(std::string("u1"));
    state->clock = [] { return std::uint64_t{5000}; };
  }
  const proto::MlsMessage* sent_mls(std::size_t i) const {
    return transport->sent_frames().at(i).request->get_if<proto::MlsMessage>();
  }
  std::vector<std::uint64_t> stash_seqs() {
    return state->inbound_stash.with([](const std::deque<InboundFrame>& q) {
      std::vector<std::uint64_t> out;
      for (const auto& f : q) out.push_back(f.seq);
      return out;
    });
  }
};

using testing::err;

TEST(PublishKeyPackages, UploadsTheKeyPackagesAndTheAttestationAsOneRequest) {
  DeviceFixture fx;
  ASSERT_TRUE(run_op(device::publish_key_packages(*fx.state, 1)));
  // Request 3: one KeyPackage {data 4B 50, key_ref 52}, then the attestation {identity_key AA BB, "u1", "d1"}.
  const Bytes expected = {0x1a, 0x17, 0x0a, 0x07, 0x0a, 0x02, 0x4b, 0x50, 0x12, 0x01, 0x52, 0x12, 0x0c,
                          0x0a, 0x02, 0xaa, 0xbb, 0x12, 0x02, 'u',  '1',  0x1a, 0x02, 'd',  '1'};
  ASSERT_EQ(fx.transport->sent_bytes().size(), 1u);
  EXPECT_EQ(fx.transport->sent_bytes()[0], expected);
  EXPECT_EQ(fx.transport->recv_calls(), 0u);  // no reply is awaited

  // A count of 0 sends exactly what publishing the attestation alone sends.
  ASSERT_TRUE(run_op(device::publish_key_packages(*fx.state, 0)));
  ASSERT_TRUE(run_op(device::publish_attestation(*fx.state)));
  ASSERT_EQ(fx.transport->sent_bytes().size(), 3u);
  EXPECT_EQ(fx.transport->sent_bytes()[1], fx.transport->sent_bytes()[2]);
}

TEST(PublishKeyPackages, WhatIsNotKnownYetAndWhatFails) {
  DeviceFixture fx;
  fx.state->self_user_id.set(std::string());
  ASSERT_TRUE(run_op(device::publish_attestation(*fx.state)));  // no self user yet: nothing sent
  EXPECT_TRUE(fx.transport->sent_frames().empty());
  ASSERT_TRUE(run_op(device::publish_key_packages(*fx.state, 2)));  // signed for an empty user id
  const auto* up = fx.transport->sent_frames().at(0).request->get_if<proto::PublishKeyPackagesRequest>();
  ASSERT_NE(up, nullptr);
  EXPECT_EQ(up->key_packages.size(), 2u);
  ASSERT_TRUE(up->attestation);
  EXPECT_EQ(up->attestation->user_id, "");

  fx.state->device_id.set(std::nullopt);  // before registration: key packages without an attestation
  ASSERT_TRUE(run_op(device::publish_key_packages(*fx.state, 1)));
  EXPECT_FALSE(fx.transport->sent_frames().at(1).request->get_if<proto::PublishKeyPackagesRequest>()->attestation);

  fx.engine->failures.emplace("new_key_package", CoreError::crypto("no entropy"));
  auto failed = run_op(device::publish_key_packages(*fx.state, 5));
  ASSERT_FALSE(failed);
  EXPECT_EQ(err(failed.error()), "crypto error: no entropy");
  EXPECT_EQ(fx.transport->sent_frames().size(), 2u);  // nothing sent
}

proto::KeyPackageEntry device_entry(std::string device, bool with_key_package = true) {
  proto::KeyPackageEntry e;
  e.device_id = device;
  if (with_key_package) e.key_package = proto::KeyPackage{{0x4B}, {}};
  e.attestation = proto::DeviceAttestation{{0x01}, "u2", device, {0x02}, {0x03}};
  return e;
}

TEST(FetchKeyPackages, RequestsLabelsAndWhichListIsTheAnswer) {
  DeviceFixture fx;
  fx.transport->on_send({frame_of(proto::KeyPackageList{{device_entry("d7")}}, "dev-1", 1)});
  auto all = run_op(device::key_packages(*fx.state, "u2"));
  ASSERT_TRUE(all) << err(all.error());
  EXPECT_EQ(*all, std::vector<proto::KeyPackageEntry>{device_entry("d7")});
  EXPECT_EQ(fx.transport->sent_bytes()[0], (Bytes{0x22, 0x04, 0x0a, 0x02, 'u', '2'}));  // request 4

  // A list naming another device is not the answer to a device's request: it stays stashed, in place.
  fx.transport->on_send({frame_of(proto::KeyPackageList{{device_entry("d8")}}, "dev-1", 2),
                         frame_of(proto::KeyPackageList{{device_entry("d9", false)}}, "dev-1", 3)});
  auto one = run_op(device::fetch_device_key_package(*fx.state, "d9"));
  ASSERT_TRUE(one) << err(one.error());
  EXPECT_EQ(*one, std::vector<proto::KeyPackageEntry>{device_entry("d9", false)});
  EXPECT_EQ(fx.transport->sent_bytes()[1], (Bytes{0x4a, 0x04, 0x0a, 0x02, 'd', '9'}));  // request 9
  EXPECT_EQ(fx.stash_seqs(), std::vector<std::uint64_t>{2});

  fx.state->inbound_stash.with([](auto& q) { q.clear(); });
  fx.transport->on_send({frame_of(proto::RequestRejected{""}, "dev-1", 4)});
  EXPECT_EQ(err(run_op(device::fetch_device_key_package(*fx.state, "d9")).error()),
            "request refused (device key package)");
  fx.transport->on_send({end_of_stream()});
  EXPECT_EQ(err(run_op(device::fetch_device_key_package(*fx.state, "d9")).error()),
            "transport error: closed awaiting device key package");
  fx.transport->on_reconnect({});
  ASSERT_TRUE(run_op(fx.transport->reconnect()));
  fx.transport->on_send({frame_of(proto::KeyPackageList{}, "dev-1", 5)});
  auto none = run_op(device::key_packages(*fx.state, "u3"));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST(SendCommit, CarriesTheEpochAndWaitsForItsGroupsVerdict) {
  DeviceFixture fx;
  fx.engine->epochs["ch:1"] = 4;
  fx.transport->on_send({frame_of(proto::CommitAccepted{"ch:other", 9}, "dev-1", 1),
                         frame_of(proto::TypingNotice{}, "dev-1", 2),
                         frame_of(proto::CommitAccepted{"ch:1", 5}, "dev-1", 3)});
  auto accepted = run_op(device::send_commit(*fx.state, "ch:1", {0x43}, {"d2"}, {"d3"}));
  ASSERT_TRUE(accepted) << err(accepted.error());
  EXPECT_TRUE(*accepted);
  // The verdict about another group and the push stay stashed, in their order.
  EXPECT_EQ(fx.stash_seqs(), (std::vector<std::uint64_t>{1, 2}));
  const auto* m = fx.sent_mls(0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->group_id, "ch:1");
  EXPECT_EQ(m->epoch, 4u);
  EXPECT_EQ(m->sender_device, "d1");
  EXPECT_EQ(m->content_type, 2);
  EXPECT_EQ(m->sent_at, 0);
  EXPECT_EQ(m->added_devices, std::vector<std::string>{"d2"});
  EXPECT_EQ(m->removed_devices, std::vector<std::string>{"d3"});
  EXPECT_EQ(fx.engine->epochs["ch:1"], 5u);  // merged
  fx.state->inbound_stash.with([](auto& q) { q.clear(); });

  struct Case {
    std::string reason;
    std::string error;  // empty: the result is false
  };
  for (const Case& c : {Case{"", ""}, Case{"epoch_mismatch", ""},
                        Case{"not_authorized",
                             "you don't have permission to remove another member's device from this conversation"}}) {
    SCOPED_TRACE(c.reason);
    fx.engine->calls.clear();
    fx.transport->on_send({frame_of(proto::CommitRejected{"ch:1", 5, c.reason}, "dev-1", 4)});
    auto rejected = run_op(device::send_commit(*fx.state, "ch:1", {0x43}, {}, {}));
    EXPECT_EQ(fx.engine->calls, (std::vector<std::string>{"epoch", "clear_pending_commit"}));
    if (c.error.empty()) {
      ASSERT_TRUE(rejected);
      EXPECT_FALSE(*rejected);
    } else {
      ASSERT_FALSE(rejected);
      EXPECT_EQ(err(rejected.error()), c.error);
    }
  }

  // A refusal or the end of the link leaves the pending commit alone.
  fx.engine->calls.clear();
  fx.transport->on_send({frame_of(proto::RequestRejected{""}, "dev-1", 6)});
  EXPECT_EQ(err(run_op(device::send_commit(*fx.state, "ch:1", {0x43}, {}, {})).error()),
            "request refused (commit result)");
  EXPECT_EQ(fx.engine->calls, std::vector<std::string>{"epoch"});
  fx.state->device_id.set(std::nullopt);
  EXPECT_EQ(run_op(device::send_commit(*fx.state, "ch:1", {0x43}, {}, {})).error().kind, CoreError::Kind::Unauthorized);
}

// A commit is in the store as in flight from the write that stages it to the one that settles it, so that
// a program stopped in between resolves it at its next start.
TEST(SendCommit, IsStoredInFlightUntilSettledAndARecordTheStoreRefusesSendsNothing) {
  DeviceFixture fx;
  fx.engine->epochs["ch:1"] = 4;
  fx.transport->on_send({end_of_stream()});
  auto cut = run_op(device::send_commit(*fx.state, "ch:1", {0x43}, {"d2"}, {"d3"}, {0x57}));
  ASSERT_FALSE(cut);
  const CommitInFlight recorded{4, {0x43}, {"d2"}, {"d3"}, {0x57}, false};
  EXPECT_EQ(fx.store->commits_in_flight, (std::map<std::string, CommitInFlight>{{"ch:1", recorded}}));
  EXPECT_EQ(fx.state->commits_in_flight.get().at("ch:1"), recorded);

  // Accepted after the reconnect: merged, and the record goes once the server confirms the Welcome.
  fx.transport->on_reconnect({});
  ASSERT_TRUE(run_op(fx.transport->reconnect()));
  fx.transport->on_send({frame_of(proto::CommitAccepted{"ch:1", 5}, "dev-1", 1)});
  run_op(device::resolve_commits_in_flight(*fx.state));
  EXPECT_EQ(fx.engine->epochs["ch:1"], 5u);
  const auto* welcome = fx.sent_mls(fx.transport->sent_frames().size() - 1);
  ASSERT_NE(welcome, nullptr);
  EXPECT_EQ(welcome->content_type, 1);
  CommitInFlight merged = recorded;
  merged.merged = true;
  EXPECT_EQ(fx.store->commits_in_flight, (std::map<std::string, CommitInFlight>{{"ch:1", merged}}));
  ASSERT_TRUE(run_op(api::apply_server_event(*fx.state, frame_of(proto::MessageSent{"ch:1", welcome->client_tag, 9}))));
  EXPECT_TRUE(fx.store->commits_in_flight.empty());
  EXPECT_TRUE(fx.state->commits_in_flight.get().empty());

  // The record and the staging are one write: a record the store refuses leaves nothing staged or sent.
  fx.engine->calls.clear();
  fx.store->failures.emplace("put_commit_in_flight", CoreError::storage("disk full"));
  const std::size_t sent = fx.transport->sent_frames().size();
  auto refused = run_op(device::send_commit(*fx.state, "ch:1", {0x43}, {}, {}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(err(refused.error()), "storage error: disk full");
  EXPECT_EQ(fx.engine->calls, (std::vector<std::string>{"epoch", "clear_pending_commit"}));
  EXPECT_EQ(fx.transport->sent_frames().size(), sent);
  EXPECT_TRUE(fx.state->commits_in_flight.get().empty());
}

// The clear header of an MLS PrivateMessage of `group` at `epoch`: version 1, wire format 2, the group id
// with its one-byte length, the epoch.
Bytes private_message_header(const std::string& group, std::uint64_t epoch) {
  Bytes out = {0x00, 0x01, 0x00, 0x02, static_cast<std::uint8_t>(group.size())};
  // GCC 12's false -Warray-bounds and -Wstringop-overread on a byte vector of known size
  // (base/gcc_false_alarm.h).
  VELNOR_GCC_FALSE_ALARM("-Warray-bounds")
  VELNOR_GCC_FALSE_ALARM("-Wstringop-overread")
  out.insert(out.end(), group.begin(), group.end());
  VELNOR_GCC_FALSE_ALARM_END
  VELNOR_GCC_FALSE_ALARM_END
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(epoch >> shift));
  out.push_back(0x01);  // the content type, and the rest of the message
  return out;
}

// A core started again takes the commits the store kept in flight and sends each again; refused as stale,
// the server applied a commit of its epoch, and the device's stream, in the server's order, tells whose:
// another member's commit of that epoch (ours is dropped) or a frame of a later epoch (ours held, merged),
// or, read to its end with neither, ours. A server may send the backlog before the verdict or after it:
// before, the verdict was read as applied whenever nothing stashed said otherwise, and a device whose commit
// had lost merged it and forked off its group.
TEST(ResolveCommits, AStaleRefusalIsReadAsAppliedOnlyOnceTheStreamSaysSo) {
  struct Case {
    const char* name;
    std::uint64_t server_epoch;
    std::vector<std::pair<std::uint64_t, std::int32_t>> before;  // another member's frames (epoch, content type)
    std::vector<std::pair<std::uint64_t, std::int32_t>> after;   // stashed before the verdict, or sent after it
    bool merged;
  };
  constexpr std::int32_t kCommit = 2;
  constexpr std::int32_t kMessage = 4;
  for (const Case& c : {
           Case{"applied, the stream read to its end", 5, {}, {}, true},
           Case{"applied, then another member's next commit", 6, {{5, kCommit}}, {}, true},
           Case{"another member's commit of its epoch won", 5, {{4, kCommit}}, {}, false},
           Case{"another member's commit of its epoch comes after the verdict", 5, {}, {{4, kCommit}}, false},
           Case{"a message of its own epoch tells nothing", 5, {{4, kMessage}}, {{4, kCommit}}, false},
           Case{"a message of the next epoch comes after the verdict", 5, {}, {{5, kMessage}}, true},
       }) {
    SCOPED_TRACE(c.name);
    DeviceFixture fx;
    fx.state->services = new_core_services();
    fx.engine->epochs["ch:1"] = 4;
    fx.store->commits_in_flight["ch:1"] = CommitInFlight{4, {0x43}, {}, {"d3"}, {}, false};
    ASSERT_TRUE(run_op(device::load_commits_in_flight(*fx.state)));
    std::uint64_t seq = 0;
    auto other = [&](std::uint64_t epoch, std::int32_t type) {
      proto::MlsMessage m;
      m.group_id = "ch:1";
      m.sender_device = "d9";
      m.content_type = type;
      // The epoch an application message was sealed at is in its MLS header alone.
      if (type == kCommit) m.epoch = epoch;
      m.payload = private_message_header("ch:1", epoch);
      return frame_of(m, "d1", ++seq);
    };
    std::vector<testing::ScriptItem> replies;
    for (const auto& [epoch, type] : c.before) replies.push_back(other(epoch, type));
    replies.push_back(frame_of(proto::CommitRejected{"ch:1", c.server_epoch, "stale_epoch"}, "control"));
    for (const auto& [epoch, type] : c.after) replies.push_back(other(epoch, type));
    fx.transport->on_send(replies);
    run_op(device::resolve_commits_in_flight(*fx.state));
    const auto* resent = fx.sent_mls(0);
    ASSERT_NE(resent, nullptr);
    EXPECT_EQ(resent->epoch, 4u);
    EXPECT_EQ(resent->payload, (Bytes{0x43}));

    // The stream read to its end, as the program's polling does.
    for (int i = 0; i < 8; ++i) (void)run_op(api::poll_events(*fx.state));
    const auto& calls = fx.engine->calls;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "merge_pending_commit"), c.merged ? 1 : 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "clear_pending_commit"), c.merged ? 0 : 1);
    if (c.merged) {
      // Merged before any frame of the epoch it began was read.
      const auto merge = std::find(calls.begin(), calls.end(), "merge_pending_commit");
      EXPECT_EQ(std::find(calls.begin(), merge, "process_commit"), merge);
    }
    EXPECT_TRUE(fx.store->commits_in_flight.empty());
    EXPECT_TRUE(fx.state->commits_in_flight.get().empty());
    EXPECT_TRUE(fx.state->commits_undecided.get().empty());
  }
}

// A commit whose verdict the link lost (its exchange cut, or a start that found it recorded and whose ask
// was cut again) is still staged when the frames the server sent meanwhile are read: a frame that tells
// whose commit of its epoch the server applied decides it as for a stale refusal, before the frame is
// read. Before, a message of the epoch ours began was read at the epoch before it and shown as
// undecryptable. A stream that tells nothing leaves the commit to the next reconnect: the server may never
// have had it.
TEST(ResolveCommits, ACommitWhoseVerdictTheLinkLostIsDecidedByWhatTheStreamTells) {
  struct Case {
    const char* name;
    std::uint64_t epoch;
    std::int32_t type;
    bool merged;
    bool cleared;
  };
  constexpr std::int32_t kCommit = 2;
  constexpr std::int32_t kMessage = 4;
  for (const bool at_start : {false, true}) {
    for (const Case& c : {
             Case{"a message of the epoch ours began: ours was applied", 5, kMessage, true, false},
             Case{"another member's commit of our epoch: ours lost", 4, kCommit, false, true},
             Case{"a message of our own epoch tells nothing", 4, kMessage, false, false},
         }) {
      SCOPED_TRACE(std::string(c.name) + (at_start ? ", asked again after a start" : ", cut at its sending"));
      DeviceFixture fx;
      fx.state->services = new_core_services();
      fx.engine->epochs["ch:1"] = 4;
      proto::MlsMessage m;
      m.group_id = "ch:1";
      m.sender_device = "d9";
      m.content_type = c.type;
      if (c.type == kCommit) m.epoch = c.epoch;
      m.payload = private_message_header("ch:1", c.epoch);
      // The frame arrives while the verdict is awaited, and the link ends before the verdict.
      fx.transport->on_send({frame_of(m, "d1", 1), end_of_stream()});
      if (at_start) {
        fx.store->commits_in_flight["ch:1"] = CommitInFlight{4, {0x43}, {}, {"d3"}, {}, false};
        ASSERT_TRUE(run_op(device::load_commits_in_flight(*fx.state)));
        run_op(device::resolve_commits_in_flight(*fx.state));
      } else {
        ASSERT_FALSE(run_op(device::send_commit(*fx.state, "ch:1", {0x43}, {}, {"d3"})));
      }
      fx.engine->calls.clear();

      // The stream read to its end, as the program's polling does, with the link still down.
      for (int i = 0; i < 4; ++i) (void)run_op(api::poll_events(*fx.state));
      const auto& calls = fx.engine->calls;
      EXPECT_EQ(std::count(calls.begin(), calls.end(), "merge_pending_commit"), c.merged ? 1 : 0);
      EXPECT_EQ(std::count(calls.begin(), calls.end(), "clear_pending_commit"), c.cleared ? 1 : 0);
      const char* read = c.type == kCommit ? "process_commit" : "decrypt";
      const auto frame_read = std::find(calls.begin(), calls.end(), read);
      EXPECT_NE(frame_read, calls.end());
      if (c.merged) {
        EXPECT_LT(std::find(calls.begin(), calls.end(), "merge_pending_commit"), frame_read);
      }
      if (c.cleared) {
        EXPECT_LT(std::find(calls.begin(), calls.end(), "clear_pending_commit"), frame_read);
      }
      const bool decided = c.merged || c.cleared;
      EXPECT_EQ(fx.state->commits_in_flight.get().contains("ch:1"), !decided);
      EXPECT_EQ(fx.store->commits_in_flight.contains("ch:1"), !decided);
      EXPECT_EQ(fx.state->commits_verdict_lost.get().contains("ch:1"), !decided);
      EXPECT_TRUE(fx.state->commits_undecided.get().empty());
    }
  }
}

// A merged add whose Welcome could not go yet stays recorded, merged, and the next resolution sends it.
TEST(ResolveCommits, AMergedAddSendsItsWelcomeWhenTheLinkIsBack) {
  DeviceFixture fx;
  fx.engine->epochs["ch:1"] = 5;
  fx.store->commits_in_flight["ch:1"] = CommitInFlight{4, {0x43}, {"d2"}, {}, {0x57}, true};
  ASSERT_TRUE(run_op(device::load_commits_in_flight(*fx.state)));
  run_op(device::resolve_commits_in_flight(*fx.state));
  ASSERT_EQ(fx.transport->sent_frames().size(), 1u);
  const auto* welcome = fx.sent_mls(0);
  ASSERT_NE(welcome, nullptr);
  EXPECT_EQ(welcome->content_type, 1);
  EXPECT_EQ(welcome->recipient_devices, std::vector<std::string>{"d2"});
  EXPECT_EQ(welcome->payload, (Bytes{0x57}));
  EXPECT_EQ(fx.engine->calls, std::vector<std::string>{"epoch"});  // nothing merged twice
}

// A Welcome written to a link the server had already closed goes nowhere, and its write still succeeds:
// the merged add stays recorded until the server's MessageSent for the Welcome's own tag, and every
// reconnect before then sends the Welcome again.
TEST(ResolveCommits, AWelcomeTheLinkLostIsSentAgainAtTheReconnect) {
  DeviceFixture fx;
  fx.engine->epochs["ch:1"] = 4;
  fx.transport->on_send({frame_of(proto::CommitAccepted{"ch:1", 5}, "dev-1", 1)});
  auto added = run_op(device::send_commit(*fx.state, "ch:1", {0x43}, {"d2"}, {}, {0x57}));
  ASSERT_TRUE(added && *added);
  const CommitInFlight merged{4, {0x43}, {"d2"}, {}, {0x57}, true};
  EXPECT_EQ(fx.store->commits_in_flight, (std::map<std::string, CommitInFlight>{{"ch:1", merged}}));
  EXPECT_EQ(fx.state->commits_in_flight.get().at("ch:1"), merged);
  ASSERT_EQ(fx.transport->sent_frames().size(), 2u);
  const auto* first = fx.sent_mls(1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->content_type, 1);
  const std::string tag = first->client_tag;
  EXPECT_FALSE(tag.empty());

  fx.transport->on_reconnect({});
  ASSERT_TRUE(run_op(fx.transport->reconnect()));
  run_op(device::resolve_commits_in_flight(*fx.state));
  ASSERT_EQ(fx.transport->sent_frames().size(), 3u);
  const auto* again = fx.sent_mls(2);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->content_type, 1);
  EXPECT_EQ(again->recipient_devices, std::vector<std::string>{"d2"});
  EXPECT_EQ(again->payload, (Bytes{0x57}));
  EXPECT_EQ(again->client_tag, tag);
  EXPECT_EQ(fx.engine->epochs["ch:1"], 5u);  // merged once

  // Only the Welcome's own tag ends the record, and its MessageSent queues no sent event.
  auto confirm = [&](std::string t) {
    ASSERT_TRUE(run_op(api::apply_server_event(*fx.state, frame_of(proto::MessageSent{"ch:1", std::move(t), 9}))));
  };
  confirm("tag:other");
  EXPECT_EQ(fx.store->commits_in_flight.size(), 1u);
  confirm(tag);
  EXPECT_TRUE(fx.store->commits_in_flight.empty());
  EXPECT_TRUE(fx.state->commits_in_flight.get().empty());
  EXPECT_FALSE(fx.state->sent_queue.pop().has_value());
  const std::size_t sent = fx.transport->sent_frames().size();
  run_op(device::resolve_commits_in_flight(*fx.state));
  EXPECT_EQ(fx.transport->sent_frames().size(), sent);
}

// An attestation of user u2's device d2 as the recording engine accepts it.
proto::DeviceAttestation att_of(std::string user, std::string device, Bytes identity_key = {0x01, 0x02}) {
  return proto::DeviceAttestation{std::move(identity_key), std::move(user), std::move(device), {0x02}, {0x03}};
}

TEST(AddDeviceToGroup, CommitsTheAddAndSendsTheWelcomeOnceAccepted) {
  DeviceFixture fx;
  fx.engine->epochs["dm:1"] = 0;
  fx.transport->on_send({frame_of(proto::CommitAccepted{"dm:1", 1}, "dev-1", 1)});
  auto added = run_op(device::add_device_to_group(*fx.state, "dm:1", "d2", proto::KeyPackage{{0x4B}, {}},
                                                  att_of("u2", "d2"), device::peer_owner("u2")));
  ASSERT_TRUE(added) << err(added.error());
  EXPECT_EQ(fx.engine->calls, (std::vector<std::string>{"verify_key_package_attestation", "add_member", "epoch",
                                                        "merge_pending_commit"}));
  EXPECT_EQ(fx.store->owners.at("d2"), (DeviceOwnerRow{"d2", "u2", "0102", true, false, {0x02}}));  // its leaf key
  ASSERT_EQ(fx.transport->sent_frames().size(), 2u);
  const auto* welcome = fx.sent_mls(1);
  ASSERT_NE(welcome, nullptr);
  EXPECT_EQ(welcome->content_type, 1);
  EXPECT_EQ(welcome->epoch, 0u);
  EXPECT_EQ(welcome->sent_at, 5000);
  EXPECT_EQ(welcome->payload, (Bytes{0x57}));
  EXPECT_EQ(welcome->recipient_devices, std::vector<std::string>{"d2"});
  EXPECT_EQ(welcome->added_devices, std::vector<std::string>{"d2"});

  fx.transport->on_send({frame_of(proto::CommitRejected{"dm:1", 1, "epoch"}, "dev-1", 2)});
  auto rejected = run_op(device::add_device_to_group(*fx.state, "dm:1", "d2", proto::KeyPackage{{0x4B}, {}},
                                                     att_of("u2", "d2"), device::peer_owner("u2")));
  ASSERT_FALSE(rejected);
  EXPECT_EQ(err(rejected.error()), "transport error: add commit rejected (concurrent commit)");
  EXPECT_EQ(fx.transport->sent_frames().size(), 3u);  // no Welcome
}

// A device joins a secure group only on an attestation that verifies and names the owner expected: no
// attestation, one the engine refuses, one for another user, or for an own device one signed by another
// identity key, are all refused before the group is touched (no attestation used to be let through).
TEST(AddDeviceToGroup, RefusesEveryAttestationThatDoesNotProveTheExpectedOwner) {
  const device::ExpectedOwner own{"u1", {"0123456789abcdef"}};
  struct Case {
    const char* name;
    std::optional<proto::DeviceAttestation> att;
    bool engine_accepts;
    device::ExpectedOwner owner;
  };
  const std::vector<Case> cases = {
      {"no attestation", std::nullopt, true, device::peer_owner("u2")},
      {"refused by the engine", att_of("u2", "d2"), false, device::peer_owner("u2")},
      {"another user", att_of("mallory", "d2"), true, device::peer_owner("u2")},
      {"own device, another identity key", att_of("u1", "d2", {0xee, 0xee}), true, own},
      {"own device, another user", att_of("u2", "d2", {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}), true, own},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceFixture fx;
    fx.engine->epochs["dm:1"] = 0;
    fx.engine->attestations_valid = c.engine_accepts;
    auto added = run_op(device::add_device_to_group(*fx.state, "dm:1", "d2", proto::KeyPackage{{0x4B}, {}}, c.att,
                                                    c.owner));
    ASSERT_FALSE(added);
    EXPECT_EQ(err(added.error()), "crypto error: device attestation failed verification (DN38)");
    EXPECT_TRUE(std::find(fx.engine->calls.begin(), fx.engine->calls.end(), "add_member") == fx.engine->calls.end());
    EXPECT_TRUE(fx.transport->sent_frames().empty());
    EXPECT_TRUE(fx.store->owners.empty());
  }
  // The account's own key passes.
  DeviceFixture fx;
  fx.engine->epochs["dm:1"] = 0;
  fx.transport->on_send({frame_of(proto::CommitAccepted{"dm:1", 1}, "dev-1", 1)});
  EXPECT_TRUE(run_op(device::add_device_to_group(*fx.state, "dm:1", "d2", proto::KeyPackage{{0x4B}, {}},
                                                 att_of("u1", "d2", {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}),
                                                 own)));
}

TEST(AddDeviceToGroup, OwnDeviceOwnerIsTheAccountKeyOrTheOneVerifiedAtApproval) {
  DeviceFixture fx;
  fx.store->verified.emplace("d2", "fedcba9876543210");
  EXPECT_EQ(run_op(device::own_device_owner(*fx.state, "d2")),
            (device::ExpectedOwner{"u1", {"0123456789abcdef", "fedcba9876543210"}}));
  EXPECT_EQ(run_op(device::own_device_owner(*fx.state, "d3")), (device::ExpectedOwner{"u1", {"0123456789abcdef"}}));
}

TEST(AddMyDevices, SweepsOnlyTheSecureConversationsThatLackTheDevice) {
  DeviceFixture fx;
  fx.store->conversations = {"self:s", "open:o", "udm:u", "dm:not-mine", "dm:has-it", "dm:target"};
  fx.engine->identities = {{"self:s", {"d1"}}, {"dm:not-mine", {"x"}}, {"dm:has-it", {"d1", "d2"}}, {"dm:target", {"d1"}}};
  fx.engine->epochs["dm:target"] = 0;
  const Bytes account = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
  proto::KeyPackageEntry d2{"d2", proto::KeyPackage{{0x4B}, {}}, att_of("u1", "d2", account)};
  fx.transport->on_send({frame_of(proto::MyDeviceList{{proto::DeviceInfo{"d1", "me", true, 0, true, true, "", "", 0},
                                                       proto::DeviceInfo{"d2", "", false, 0, true, true, "", "", 0},
                                                       proto::DeviceInfo{"d3", "", false, 0, true, false, "", "", 0}},
                                                      false},
                                  "dev-1", 1)});
  fx.transport->on_send({frame_of(proto::KeyPackageList{{d2}}, "dev-1", 2)});
  fx.transport->on_send({frame_of(proto::CommitAccepted{"dm:target", 1}, "dev-1", 3)});
  run_op([&]() -> boost::asio::awaitable<bool> {
    co_await device::add_my_devices_to_conversations(*fx.state);
    co_return true;
  }());
  // The list, one fetch for d2, its commit and its Welcome: nothing for d3 (not approved) or this device.
  ASSERT_EQ(fx.transport->sent_frames().size(), 4u);
  EXPECT_TRUE(fx.transport->sent_frames()[0].request->holds<proto::ListMyDevicesRequest>());
  EXPECT_EQ(fx.transport->sent_frames()[1].request->get_if<proto::FetchDeviceKeyPackageRequest>()->device_id, "d2");
  EXPECT_EQ(fx.sent_mls(2)->group_id, "dm:target");
  EXPECT_EQ(fx.sent_mls(3)->recipient_devices, std::vector<std::string>{"d2"});

  // The conversation to leave out is left out, and a fetched entry without a key package skips one.
  DeviceFixture again;
  again.store->conversations = {"dm:leave", "dm:target"};
  again.engine->identities = {{"dm:leave", {"d1"}}, {"dm:target", {"d1"}}};
  again.transport->on_send({frame_of(proto::KeyPackageList{{proto::KeyPackageEntry{"d2", std::nullopt, std::nullopt}}},
                                     "dev-1", 1)});
  run_op([&]() -> boost::asio::awaitable<bool> {
    co_await device::add_device_to_my_conversations(*again.state, "d2", "dm:leave");
    co_return true;
  }());
  EXPECT_EQ(again.transport->sent_frames().size(), 1u);
}

TEST(ListMyDevices, GivesEveryDeviceAndTheFlag) {
  DeviceFixture fx;
  const proto::DeviceInfo d{"d2", "laptop", false, 7, true, true, "linux", "self:s", 2};
  fx.transport->on_send({frame_of(proto::MyDeviceList{{d}, false}, "dev-1", 1)});
  auto listed = run_op(device::list_my_devices(*fx.state));
  ASSERT_TRUE(listed) << err(listed.error());
  EXPECT_EQ(listed->devices, std::vector<proto::DeviceInfo>{d});
  EXPECT_FALSE(listed->self_groups_known);
  EXPECT_EQ(fx.transport->sent_bytes()[0], (Bytes{0xaa, 0x02, 0x00}));  // request 37, empty body
  fx.transport->on_send({frame_of(proto::MyDeviceList{}, "dev-1", 2)});
  auto ids = run_op(device::my_device_ids(*fx.state));
  ASSERT_TRUE(ids);
  EXPECT_TRUE(ids->empty());
  fx.transport->on_send({frame_of(proto::RequestRejected{""}, "dev-1", 3)});
  EXPECT_EQ(err(run_op(device::list_my_devices(*fx.state)).error()), "request refused (list my devices)");
}

}  // namespace
}  // namespace velnor
