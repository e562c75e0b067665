#pragma once
// Two users' devices over real engines in one Secure group: Alice's group with Bob in it, Bob having
// joined from the Welcome as an inbound message, each knowing the other's device from its attestation,
// and each having acknowledged the other, so that sending is open both ways. Frames are relayed by the
// test as the server would.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/api/devices.h"
#include "core/api/inbound.h"
#include "core/api/trust.h"
#include "core/events/device_pushes.h"
#include "native/tests/engine_peer.h"
#include "testing/core/run_op.h"

namespace velnor::native::testing {

/// Hands `m` to `to` as an inbound message; the message event it raised, if any.
inline CoreResult<std::optional<CoreEvent::Message>> deliver_message(EnginePeer& to, proto::MlsMessage m) {
  return velnor::testing::run_op(api::messaging::process_inbound_message(to.state(), std::move(m)));
}

struct TwoDevices {
  std::string group;
  EnginePeer alice{"a-dev", "alice"};
  EnginePeer bob{"b-dev", "bob"};

  explicit TwoDevices(std::string group_id = "dm:alice-bob") : group(std::move(group_id)) {
    using velnor::testing::frame_of;
    using velnor::testing::run_op;
    EXPECT_TRUE(alice.engine().create_group(text_bytes(group)));
    const proto::PublishKeyPackagesRequest from_bob = bob.published();
    alice.link().on_send({frame_of(proto::CommitAccepted{group, 1}, "a-dev", 1)});
    auto added = run_op(api::device::add_device_to_group(alice.state(), group, "b-dev", from_bob.key_packages.at(0),
                                                         from_bob.attestation, api::device::peer_owner("bob")));
    EXPECT_TRUE(added) << core_error_text(added.error());
    auto welcome = deliver_message(bob, alice.relayed("alice", 10));
    EXPECT_TRUE(welcome);
    EXPECT_EQ(run_op(bob.state().store->list_conversations()).value(), std::vector<std::string>{group});

    // The server answers Bob's request for the group's attestations with Alice's.
    auto att = alice.engine().sign_attestation(text_bytes("alice"), text_bytes("a-dev"));
    EXPECT_TRUE(att);
    const auto apply = [](CoreState& s, proto::ConversationAttestations push) -> boost::asio::awaitable<bool> {
      co_await apply_conversation_attestations(s, std::move(push));
      co_return true;
    };
    run_op(apply(bob.state(),
                 proto::ConversationAttestations{group, {proto::MemberAttestation{"a-dev", "alice", *att, false}}}));
    // Each knows its own device as its own.
    for (EnginePeer* p : {&alice, &bob}) {
      const std::string device = *p->state().device_id.get();
      auto own = p->engine().sign_attestation(text_bytes(p->state().self_user_id.get()), text_bytes(device));
      EXPECT_TRUE(own && run_op(api::trust_api::check_identity_change(p->state(), device, *own)));
    }
    EXPECT_TRUE(run_op(api::trust_api::acknowledge_send(alice.state(), group)));
    EXPECT_TRUE(run_op(api::trust_api::acknowledge_send(bob.state(), group)));
  }
};

}  // namespace velnor::native::testing
