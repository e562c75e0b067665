// A new device of the same account with real engines on two profile databases: it joins the group of
// the account's devices from a Welcome, adopts it once the members' attestations prove them the
// account's, and takes over the account identity only with the key those attestations carry; what the
// own devices synchronise is taken only from them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/api/devices.h"
#include "core/api/inbound.h"
#include "core/api/self_group_content.h"
#include "core/content/signature_key_pair.h"
#include "core/content/wire_content.h"
#include "core/events/server_push.h"
#include "native/tests/engine_peer.h"
#include "testing/core/run_op.h"

namespace velnor::native {
namespace {

using velnor::testing::frame_of;
using velnor::testing::run_op;
using Peer = testing::EnginePeer;
using testing::text_bytes;
namespace messaging = api::messaging;

const std::string kSelfGroup = "self:alice";

CoreResult<std::optional<CoreEvent::Message>> deliver(Peer& to, proto::MlsMessage m) {
  return run_op(messaging::process_inbound_message(to.state(), std::move(m)));
}

/// Sends `content` from `from` through the own-devices group and delivers it to `to`.
void hand_over(Peer& from, Peer& to, WireContent content) {
  auto sent = run_op(api::send_self_group_content(from.state(), kSelfGroup, *from.state().device_id.get(),
                                                  build_wire_content(content)));
  ASSERT_TRUE(sent) << core_error_text(sent.error());
  auto got = deliver(to, from.relayed("alice"));
  ASSERT_TRUE(got) << core_error_text(got.error());
  EXPECT_FALSE(*got);
}

struct NewOwnDevice {
  Peer first{"a-dev1", "alice"};
  Peer second{"a-dev2", "alice"};

  NewOwnDevice() {
    first.state().first_device.store(true);
    EXPECT_TRUE(first.engine().create_group(text_bytes(kSelfGroup)));
    first.state().self_group_id.set(kSelfGroup);
    // The new device signs with a key of its own until it takes over the account's; its approval made
    // the first device trust that key for it.
    const proto::PublishKeyPackagesRequest up = second.published();
    EXPECT_TRUE(run_op(first.state().store->set_verified("a-dev2", second.engine().identity_fingerprint())));
    const auto owner = run_op(api::device::own_device_owner(first.state(), "a-dev2"));
    first.link().on_send({frame_of(proto::CommitAccepted{kSelfGroup, 1}, "a-dev1", 1)});
    auto added = run_op(api::device::add_device_to_group(first.state(), kSelfGroup, "a-dev2", up.key_packages.at(0),
                                                         up.attestation, owner));
    EXPECT_TRUE(added) << core_error_text(added.error());
  }

  /// The server's answer to the new device's request for the group's attestations.
  void attestations_arrive() {
    auto att = first.engine().sign_attestation(text_bytes("alice"), text_bytes("a-dev1"));
    ASSERT_TRUE(att);
    proto::ConversationAttestations push{kSelfGroup, {proto::MemberAttestation{"a-dev1", "alice", *att, false}}};
    auto applied = run_op(api::apply_server_event(second.state(), frame_of(std::move(push), "control")));
    ASSERT_TRUE(applied) << core_error_text(applied.error());
  }
};

TEST(OwnDevicesMessaging, NewDeviceAdoptsTheGroupOnceAttestedAndTakesOverOnlyTheAttestedIdentity) {
  NewOwnDevice d;
  ASSERT_TRUE(deliver(d.second, d.first.relayed("alice")));
  EXPECT_FALSE(d.second.state().self_group_id.get());  // not before the members are proven
  const auto& asked = d.second.link().sent_frames().back();
  ASSERT_TRUE(asked.request->get_if<proto::ConversationAttestationsRequest>());

  // Before adoption, what the first device synchronises is not taken.
  WireContent settings;
  settings.settings_sync = "{}";
  hand_over(d.first, d.second, settings);
  EXPECT_FALSE(take_flag(d.second.state().settings_event_pending));

  d.attestations_arrive();
  EXPECT_EQ(d.second.state().self_group_id.get(), kSelfGroup);
  EXPECT_EQ(run_op(d.second.state().store->get_self_group()).value(), kSelfGroup);
  EXPECT_EQ(run_op(d.second.state().store->list_conversations()).value(), std::vector<std::string>{kSelfGroup});

  hand_over(d.first, d.second, settings);
  EXPECT_TRUE(take_flag(d.second.state().settings_event_pending));

  // Another key pair is not the account's: refused, nothing stored.
  const SignatureKeyPair other{std::vector<std::uint8_t>(32, 1), std::vector<std::uint8_t>(32, 2),
                               SignatureScheme::Ed25519};
  const std::string other_text = write_signature_key_pair(other);
  WireContent forged;
  forged.identity_provision = std::vector<std::uint8_t>(other_text.begin(), other_text.end());
  hand_over(d.first, d.second, forged);
  EXPECT_FALSE(run_op(d.second.state().store->get_identity_secret()).value());

  // The account's own: taken over, and the new device now signs as the account.
  auto secret = d.first.engine().identity_secret();
  ASSERT_TRUE(secret);
  WireContent provision;
  provision.identity_provision.emplace(secret->begin(), secret->end());
  hand_over(d.first, d.second, provision);
  EXPECT_EQ(run_op(d.second.state().store->get_identity_secret()).value(), provision.identity_provision);
  EXPECT_EQ(d.second.engine().identity_fingerprint(), d.first.engine().identity_fingerprint());
  EXPECT_TRUE(take_flag(d.second.state().backup_restore_pending));
}

TEST(OwnDevicesMessaging, AttestationsOfAnotherAccountLeaveTheGroupAnOrdinaryConversation) {
  NewOwnDevice d;
  ASSERT_TRUE(deliver(d.second, d.first.relayed("alice")));
  Peer mallory("m-dev", "mallory");
  // An attestation of the member's device signed with another account's key does not verify against
  // the member's leaf key.
  auto att = mallory.engine().sign_attestation(text_bytes("alice"), text_bytes("a-dev1"));
  ASSERT_TRUE(att);
  proto::ConversationAttestations push{kSelfGroup, {proto::MemberAttestation{"a-dev1", "alice", *att, false}}};
  ASSERT_TRUE(run_op(api::apply_server_event(d.second.state(), frame_of(std::move(push), "control"))));
  EXPECT_FALSE(d.second.state().self_group_id.get());
  EXPECT_EQ(run_op(d.second.state().store->list_conversations()).value(), std::vector<std::string>{kSelfGroup});

  auto secret = d.first.engine().identity_secret();
  ASSERT_TRUE(secret);
  WireContent provision;
  provision.identity_provision.emplace(secret->begin(), secret->end());
  hand_over(d.first, d.second, provision);
  EXPECT_FALSE(run_op(d.second.state().store->get_identity_secret()).value());
}

}  // namespace
}  // namespace velnor::native
