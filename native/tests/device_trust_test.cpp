// Devices and trust with two real engines on two profile databases: a device's key package and
// attestation verify and it joins a group; an attestation naming another user, another identity key or
// another device is refused and no commit is made.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/api/devices.h"
#include "native/tests/engine_peer.h"
#include "testing/core/run_op.h"

namespace velnor::native {
namespace {

using testing::text_bytes;
using velnor::testing::frame_of;
using velnor::testing::run_op;
namespace device = api::device;

using Peer = testing::EnginePeer;

const std::string kGroup = "dm:alice-bob";

CoreResult<void> add(Peer& owner, const std::string& device_id, const proto::PublishKeyPackagesRequest& up,
                     device::ExpectedOwner expected) {
  return run_op(device::add_device_to_group(owner.state(), kGroup, device_id, up.key_packages.at(0), up.attestation,
                                            std::move(expected)));
}

TEST(DeviceTrust, AttestedDeviceJoinsAndEveryOtherIsRefused) {
  Peer alice("a-dev", "alice"), bob("b-dev", "bob"), mallory("m-dev", "mallory");
  ASSERT_TRUE(alice.engine().create_group(text_bytes(kGroup)));
  const proto::PublishKeyPackagesRequest from_bob = bob.published();
  ASSERT_TRUE(from_bob.attestation);
  EXPECT_TRUE(alice.engine().verify_key_package_attestation(text_bytes("b-dev"), from_bob.key_packages[0].data,
                                                           *from_bob.attestation));

  // Refused before the group is touched: another user, another device, another identity key.
  proto::PublishKeyPackagesRequest other_key = from_bob;  // bob's statement under mallory's identity key
  other_key.attestation->identity_key = mallory.engine().cross_signing_public_key();
  proto::PublishKeyPackagesRequest forged = from_bob;  // mallory vouching for bob's device with her own leaf
  forged.attestation = *mallory.engine().sign_attestation(text_bytes("bob"), text_bytes("b-dev"));
  struct Case {
    const char* name;
    std::string device;
    proto::PublishKeyPackagesRequest up;
    device::ExpectedOwner owner;
  };
  const std::vector<Case> refused = {
      {"another user", "b-dev", from_bob, device::peer_owner("carol")},
      {"another device", "x-dev", from_bob, device::peer_owner("bob")},
      {"another identity key", "b-dev", other_key, device::peer_owner("bob")},
      {"another signer's statement", "b-dev", forged, device::peer_owner("bob")},
      {"not the account's identity key", "b-dev", from_bob, device::ExpectedOwner{"bob", {alice.engine().identity_fingerprint()}}},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    auto r = add(alice, c.device, c.up, c.owner);
    ASSERT_FALSE(r);
    EXPECT_EQ(core_error_text(r.error()), "crypto error: device attestation failed verification (DN38)");
    EXPECT_TRUE(alice.link().sent_frames().empty());  // no commit was made or sent
    EXPECT_EQ(*alice.engine().epoch(text_bytes(kGroup)), 0u);
    EXPECT_EQ(*alice.engine().member_identities(text_bytes(kGroup)), std::vector<std::string>{"a-dev"});
  }

  // Bob's own attestation: recorded as his, committed once the server accepts, Welcome sent to him alone.
  alice.link().on_send({frame_of(proto::CommitAccepted{kGroup, 1}, "a-dev", 1)});
  auto added = add(alice, "b-dev", from_bob, device::peer_owner("bob"));
  ASSERT_TRUE(added) << core_error_text(added.error());
  EXPECT_EQ(*alice.engine().epoch(text_bytes(kGroup)), 1u);
  auto owners = run_op(alice.state().store->list_device_owners());
  ASSERT_TRUE(owners);
  ASSERT_EQ(owners->size(), 1u);
  const MlsBytes bob_leaf_key = from_bob.attestation->leaf_key;
  ASSERT_FALSE(bob_leaf_key.empty());
  EXPECT_EQ((*owners)[0],
            (DeviceOwnerRow{"b-dev", "bob", bob.engine().identity_fingerprint(), true, false, bob_leaf_key}));
  ASSERT_EQ(alice.link().sent_frames().size(), 2u);
  const auto* welcome = alice.link().sent_frames()[1].request->get_if<proto::MlsMessage>();
  ASSERT_NE(welcome, nullptr);
  EXPECT_EQ(welcome->recipient_devices, std::vector<std::string>{"b-dev"});
  auto joined = bob.engine().join_from_welcome(welcome->payload);
  ASSERT_TRUE(joined) << core_error_text(joined.error());
  EXPECT_EQ(*joined, (JoinedGroup{kGroup, "a-dev"}));

  // The group works, and MLS tells who sent what.
  auto sealed = bob.engine().encrypt(text_bytes(kGroup), text_bytes("hello alice"));
  ASSERT_TRUE(sealed);
  EXPECT_EQ(*alice.engine().decrypt(text_bytes(kGroup), *sealed),
            (DecryptedMessage{text_bytes("hello alice"), "b-dev", bob_leaf_key}));
}

TEST(DeviceTrust, OwnDeviceJoinsOnlyOnceItSignsWithTheAccountKey) {
  Peer first("a-dev", "alice"), second("a-dev2", "alice");
  ASSERT_TRUE(first.engine().create_group(text_bytes(kGroup)));
  const auto expected = run_op(device::own_device_owner(first.state(), "a-dev2"));

  // Before it holds the account identity, the new device signs with a key of its own.
  auto early = add(first, "a-dev2", second.published(), expected);
  ASSERT_FALSE(early);
  EXPECT_EQ(core_error_text(early.error()), "crypto error: device attestation failed verification (DN38)");
  EXPECT_TRUE(first.link().sent_frames().empty());

  auto secret = first.engine().identity_secret();
  ASSERT_TRUE(secret);
  ASSERT_TRUE(second.engine().load_identity_backup(*secret));
  first.link().on_send({frame_of(proto::CommitAccepted{kGroup, 1}, "a-dev", 1)});
  auto added = add(first, "a-dev2", second.published(), expected);
  ASSERT_TRUE(added) << core_error_text(added.error());
  EXPECT_EQ(*first.engine().member_identities(text_bytes(kGroup)), (std::vector<std::string>{"a-dev", "a-dev2"}));
}

}  // namespace
}  // namespace velnor::native
