// The test server between devices of two users, over each front door: registration, key packages, a group
// made by commit and Welcome, application messages stamped by the server, commits sequenced by epoch, and
// frames queued for a device that was away.

#include <gtest/gtest.h>

#include "testing/server/tests/door_fixture.h"

namespace velnor::test_server::testing {
namespace {

constexpr std::int32_t kWelcome = 1;
constexpr std::int32_t kCommit = 2;
constexpr std::int32_t kApplication = 4;
const std::string kGroup = "gdm:00112233445566778899aabbccddeeff";

proto::Bytes bytes_of(std::string_view s) { return proto::Bytes(s.begin(), s.end()); }

proto::PublishKeyPackagesRequest key_packages(const std::string& owner, const std::string& device, int count) {
  proto::PublishKeyPackagesRequest r;
  for (int i = 1; i <= count; ++i) {
    r.key_packages.push_back(proto::KeyPackage{bytes_of(owner + "-kp-" + std::to_string(i)), bytes_of("ref")});
  }
  r.attestation = proto::DeviceAttestation{.identity_key = bytes_of(owner + "-identity"),
                                           .user_id = owner,
                                           .device_id = device,
                                           .leaf_key = bytes_of(owner + "-leaf")};
  return r;
}

class Scenario : public ::testing::TestWithParam<DoorKind> {
 protected:
  void SetUp() override {
    door = make_door(GetParam());
    alice = door->connect();
    bob = door->connect();
    register_as(*alice, "alice");
    register_as(*bob, "bob");
  }

  // Alice makes the group with Bob's device in it: commit at epoch 0, then the Welcome, which Bob takes.
  void make_group() {
    alice->send(proto::CreateConversationRequest{.id = kGroup, .kind = "gdm", .members = {"bob"}});
    auto add = mls(kGroup, kCommit, "commit adding bob", 0);
    add.added_devices = {bob->device_id};
    alice->send(add);
    const auto accepted = expect_reply<proto::CommitAccepted>(*alice);
    EXPECT_EQ(accepted.group_id, kGroup);
    EXPECT_EQ(accepted.new_epoch, 1u);
    auto welcome = mls(kGroup, kWelcome, "welcome for bob");
    welcome.recipient_devices = {bob->device_id};
    welcome.added_devices = {bob->device_id};
    alice->send(welcome);
    const auto got = expect_push<proto::MlsMessage>(*bob, &last_bob_seq);
    EXPECT_EQ(got.content_type, kWelcome);
    EXPECT_EQ(got.payload, bytes_of("welcome for bob"));
    EXPECT_EQ(got.sender_device, alice->device_id);
    EXPECT_EQ(expect_push<proto::MessageSent>(*alice).conv, kGroup);  // Alice hears the Welcome went
  }

  proto::MlsMessage text(std::string body, std::string tag) {
    auto m = mls(kGroup, kApplication, std::move(body));
    m.client_tag = std::move(tag);
    return m;
  }

  std::unique_ptr<Door> door;
  std::unique_ptr<Client> alice;
  std::unique_ptr<Client> bob;
  std::uint64_t last_bob_seq = 0;
};

TEST_P(Scenario, TwoUsersMakeAGroupAndExchangeAMessageStampedByTheServer) {
  EXPECT_NE(alice->device_id, bob->device_id);
  EXPECT_EQ(door->router().devices_of("alice"), std::vector<std::string>{alice->device_id});
  alice->send(key_packages("alice", alice->device_id, 1));
  bob->send(key_packages("bob", bob->device_id, 2));
  // A publication has no reply and each connection is served on its own: one answered request on each
  // makes sure both are in before Alice asks.
  expect_quiet(*alice);
  expect_quiet(*bob);

  // Bob's key packages are handed out one at a time, then the entry has none left.
  for (const char* expected : {"bob-kp-1", "bob-kp-2", ""}) {
    alice->send(proto::FetchKeyPackagesRequest{"bob"});
    const auto list = expect_reply<proto::KeyPackageList>(*alice);
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_EQ(list.entries[0].device_id, bob->device_id);
    ASSERT_TRUE(list.entries[0].attestation.has_value());
    EXPECT_EQ(list.entries[0].attestation->leaf_key, bytes_of("bob-leaf"));
    if (*expected == '\0') {
      EXPECT_FALSE(list.entries[0].key_package.has_value());
    } else {
      ASSERT_TRUE(list.entries[0].key_package.has_value());
      EXPECT_EQ(list.entries[0].key_package->data, bytes_of(expected));
    }
  }

  make_group();
  EXPECT_EQ(door->router().group_epoch(kGroup), 1u);
  // The epoch bob joins at is the one the commit adding him began; the group's creator was added by none.
  EXPECT_EQ(door->router().joined_epoch(kGroup, bob->device_id), 1u);
  EXPECT_EQ(door->router().joined_epoch(kGroup, alice->device_id), std::nullopt);
  EXPECT_EQ(door->router().joined_epoch("gdm:none", bob->device_id), std::nullopt);

  // Whatever the client writes as sender and time, the server's own go out.
  door->clock().set(1'800'000'000'123);
  auto m = text("hello bob", "tag:1");
  m.sender_device = "dev-forged";
  m.sender_user = "mallory";
  m.sent_at = 5;
  alice->send(m);
  const auto got = expect_push<proto::MlsMessage>(*bob);
  EXPECT_EQ(got.content_type, kApplication);
  EXPECT_EQ(got.group_id, kGroup);
  EXPECT_EQ(got.payload, bytes_of("hello bob"));
  EXPECT_EQ(got.sender_device, alice->device_id);
  EXPECT_EQ(got.sender_user, "alice");
  EXPECT_EQ(got.sent_at, 1'800'000'000'123);
  const auto sent = expect_push<proto::MessageSent>(*alice);
  EXPECT_EQ(sent.conv, kGroup);
  EXPECT_EQ(sent.client_tag, "tag:1");
  EXPECT_EQ(sent.at_ms, 1'800'000'000'123);
  // Bob's device acknowledged the message (expect_push does): alice hears that bob has it.
  const auto delivered = expect_push<proto::DeliveryReceipt>(*alice);
  EXPECT_EQ(delivered.conv, kGroup);
  EXPECT_EQ(delivered.client_tag, "tag:1");
  EXPECT_EQ(delivered.user, "bob");
  expect_quiet(*alice);  // the sender gets no copy of its own message
  expect_quiet(*bob);
}

TEST_P(Scenario, AStaleCommitIsRejectedAndTheEpochStays) {
  make_group();
  bob->send(mls(kGroup, kCommit, "bob's commit at the old epoch", 0));
  const auto rejected = expect_reply<proto::CommitRejected>(*bob);
  EXPECT_EQ(rejected.group_id, kGroup);
  EXPECT_EQ(rejected.current_epoch, 1u);
  EXPECT_EQ(rejected.reason, "stale_epoch");
  EXPECT_EQ(door->router().group_epoch(kGroup), 1u);
  expect_quiet(*alice);  // a rejected commit reaches nobody

  bob->send(mls(kGroup, kCommit, "bob's commit at the current epoch", 1));
  EXPECT_EQ(expect_reply<proto::CommitAccepted>(*bob).new_epoch, 2u);
  const auto applied = expect_push<proto::MlsMessage>(*alice);
  EXPECT_EQ(applied.content_type, kCommit);
  EXPECT_EQ(applied.sender_device, bob->device_id);
}

TEST_P(Scenario, AnOfflineDeviceGetsItsQueuedFramesInOrderOnResumeOnce) {
  make_group();
  const std::string bob_device = bob->device_id;
  bob.reset();  // Bob's connection ends
  for (int i = 1; i <= 3; ++i) {
    alice->send(text("message " + std::to_string(i), "tag:" + std::to_string(i)));
    EXPECT_EQ(expect_push<proto::MessageSent>(*alice).client_tag, "tag:" + std::to_string(i));
  }
  EXPECT_EQ(door->router().queued_frames(bob_device), 3u);

  bob = door->connect();
  hello(*bob, bob_device, last_bob_seq);
  for (int i = 1; i <= 3; ++i) {
    std::uint64_t seq = 0;
    const auto got = expect_push<proto::MlsMessage>(*bob, &seq);
    EXPECT_EQ(got.payload, bytes_of("message " + std::to_string(i)));
    EXPECT_EQ(seq, last_bob_seq + 1) << "frame " << i;
    last_bob_seq = seq;
  }
  expect_quiet(*bob);
  EXPECT_EQ(door->router().queued_frames(bob_device), 0u);

  // Resuming again delivers nothing twice.
  bob = door->connect();
  hello(*bob, bob_device, last_bob_seq);
  expect_quiet(*bob);
}

INSTANTIATE_TEST_SUITE_P(Doors, Scenario, ::testing::Values(DoorKind::in_process, DoorKind::ws, DoorKind::wss),
                         [](const auto& info) { return door_name(info.param); });

}  // namespace
}  // namespace velnor::test_server::testing
