// A dishonest server between whole clients. It slips devices into what it hands out (a device of its own
// in a peer's key packages, a device it calls an approved device of the user), and it forges the sender of
// the messages it routes. The clients believe only what MLS and the device attestations prove: no such
// device joins a secure conversation, and no message is shown from anyone but the device MLS
// authenticated and the owner its attestation names.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/content/sub_records.h"
#include "core/content/wire_content.h"
#include "core/keys/recovery.h"
#include "core/trust/trust_doc.h"
#include "mls/group.h"
#include "native/mls_engine/engine_seam.h"
#include "native/mls_engine/mls_provider.h"
#include "native/mls_engine/staged_storage.h"
#include "native/tests/store_test_support.h"
#include "proto/client_frame.h"
#include "testing/e2e/tests/scenario_support.h"

namespace velnor::e2e::testing {
namespace {

using ::testing::HasSubstr;

MlsBytes bytes_of(std::string_view s) { return MlsBytes(s.begin(), s.end()); }

template <class T>
T* payload_of(proto::StreamFrame& f) {
  return f.payload ? f.payload->get_if<T>() : nullptr;
}

/// An MLS engine on a profile database of its own, driven by hand: the keys of a leaf that no client
/// holds. Its credentials name whatever device it is told to, as anyone making a leaf can write.
class HandEngine {
 public:
  HandEngine() {
    auto db = native::open_profile_db(dir_.path() / "velnor.db", "rogue profile key");
    if (!db) throw std::runtime_error("rogue database");
    db_ = *db;
    auto engine = native::open_device_engine(db_, native::device_mls_engine_seam());
    if (!engine) throw std::runtime_error("rogue engine: " + engine.error());
    engine_ = std::move(*engine);
  }
  MlsEngine* operator->() { return engine_.get(); }
  MlsEngine& operator*() { return *engine_; }
  /// Later key packages and groups name `device` in their credential.
  void name(const std::string& device) { engine_->set_credential_identity(bytes_of(device)); }
  proto::KeyPackage key_package() {
    auto made = engine_->new_key_package();
    if (!made) throw std::runtime_error("rogue key package");
    return proto::KeyPackage{std::move(made->key_package), std::move(made->reference)};
  }
  /// Makes `group` of this engine alone, moves it on to `epoch` with commits that change nothing, and
  /// stages the addition of `key_package`: the commit (made at `epoch`) and the Welcome, merged already.
  AddMemberCommit group_adding(const std::string& group, std::uint64_t epoch, const MlsBytes& key_package) {
    const MlsBytes id = bytes_of(group);
    if (!engine_->create_group(id)) throw std::runtime_error("rogue group");
    for (std::uint64_t e = 0; e < epoch; ++e) {
      if (!engine_->self_update(id) || !engine_->merge_pending_commit(id)) throw std::runtime_error("rogue epoch");
    }
    auto added = engine_->add_member(id, key_package);
    if (!added || !engine_->merge_pending_commit(id)) throw std::runtime_error("rogue add");
    return std::move(*added);
  }
  /// A proposal of this engine's leaf in `group` that `leaf` be removed, which this system's clients never
  /// send: made on the stored group beside the engine, which neither queues it nor uses its keys again.
  MlsBytes proposal_removing(const std::string& group, std::uint32_t leaf) {
    auto provider = native::new_mls_provider(db_);
    auto stored = mls::Group::load(*provider, bytes_of(group));
    if (!stored) throw std::runtime_error("rogue group state");
    auto proposal = stored->propose(mls::Proposal{mls::Remove{leaf}});
    if (!proposal) throw std::runtime_error("rogue proposal");
    return std::move(*proposal);
  }

 private:
  native::testing::TempDir dir_;
  native::ProfileDbHandle db_;
  std::unique_ptr<MlsEngine> engine_;
};

/// A device the server runs itself: registered with the router on a connection of its own (no client
/// core), with a real MLS engine whose key packages the server can hand out. It keeps every MLS message
/// the router sends it, and tries to read each one, as an eavesdropper would.
class RogueDevice {
 public:
  RogueDevice(test_server::Router& router, const std::string& user) : router_(router) {
    connection_ = router_.open_connection([this](std::vector<std::uint8_t> bytes) {
      auto frame = proto::decode_stream_frame(bytes);
      if (!frame || !frame->payload) return;
      std::lock_guard lock(mutex_);
      if (const auto* r = frame->payload->get_if<proto::DeviceRegistered>()) id_ = r->device_id;
      if (const auto* m = frame->payload->get_if<proto::MlsMessage>()) received_.push_back(*m);
      if (const auto* l = frame->payload->get_if<proto::KeyPackageList>()) key_packages_ = *l;
    });
    send(proto::HelloRequest{.protocol_version = 1, .min_supported = 1});
    send(proto::RegisterDeviceRequest{.auth = user, .device_name = "rogue"});
    if (id().empty()) throw std::runtime_error("rogue registration");
    engine_.name(id());
  }
  ~RogueDevice() { router_.close_connection(connection_); }

  std::string id() {
    std::lock_guard lock(mutex_);
    return id_;
  }
  MlsEngine& engine() { return *engine_; }
  HandEngine& hand() { return engine_; }
  proto::KeyPackage key_package() { return engine_.key_package(); }
  /// Its groups made from now on name `device` as their member, as the server claiming another's device.
  void claim(const std::string& device) { engine_.name(device); }
  /// An attestation of this device for `user`, signed with the device's own identity key.
  proto::DeviceAttestation attestation_naming(const std::string& user) {
    auto signed_att = engine_->sign_attestation(bytes_of(user), bytes_of(id()));
    if (!signed_att) throw std::runtime_error("rogue attestation");
    return *signed_att;
  }
  /// The fingerprint of the key this device signs its attestations with.
  std::string fingerprint() { return engine_->identity_fingerprint(); }
  /// That key as one device hands the account identity to another.
  std::vector<std::uint8_t> identity_secret() {
    auto secret = engine_->identity_secret();
    if (!secret) throw std::runtime_error("rogue identity");
    return std::vector<std::uint8_t>(secret->begin(), secret->end());
  }
  /// Puts two key packages and `attestation` on the server, as an honest device would.
  void publish(std::optional<proto::DeviceAttestation> attestation) {
    send(proto::PublishKeyPackagesRequest{{key_package(), key_package()}, std::move(attestation)});
  }
  /// The key package and attestation the server hands out for `device`, as any member fetches them.
  proto::KeyPackageEntry fetch_key_package(const std::string& device) {
    send(proto::FetchDeviceKeyPackageRequest{device});
    std::lock_guard lock(mutex_);
    if (key_packages_.entries.empty() || !key_packages_.entries.front().key_package)
      throw std::runtime_error("no key package for " + device);
    return key_packages_.entries.front();
  }

  /// Makes `group` of this device and `member` from the key package the server hands out for `member`, as
  /// a member adding a device would: the commit, then the Welcome. The group starts at `epoch` (commits
  /// that change nothing lead there, which the server never sees), and goes to the server under the id
  /// `routed_as` (the group's own by default).
  void make_group_with(const std::string& group, const std::string& member, std::uint64_t epoch = 0,
                       std::string routed_as = {}) {
    if (routed_as.empty()) routed_as = group;
    const AddMemberCommit added = engine_.group_adding(group, epoch, fetch_key_package(member).key_package->data);
    send(proto::MlsMessage{.group_id = routed_as, .epoch = epoch, .sender_device = id(), .content_type = 2,
                           .payload = added.commit, .added_devices = {member}});
    send(proto::MlsMessage{.group_id = routed_as, .epoch = epoch + 1, .sender_device = id(), .content_type = 1,
                           .payload = added.welcome, .recipient_devices = {member}, .added_devices = {member}});
  }
  /// Sends `content` into `group` as an application message, under the id `routed_as` when one is given.
  void send_content(const std::string& group, const WireContent& content, std::string routed_as = {}) {
    const std::string body = build_wire_content(content);
    auto sealed = engine_->encrypt(bytes_of(group), bytes_of(body));
    if (!sealed) throw std::runtime_error("rogue encrypt");
    send(proto::MlsMessage{.group_id = routed_as.empty() ? group : routed_as, .epoch = 1, .sender_device = id(),
                           .content_type = 4, .payload = std::move(*sealed)});
  }
  /// Sends one MLS message as this device, as written.
  void send_mls(proto::MlsMessage message) { send(std::move(message)); }

  /// Has the server relay `text` as an open post of `conv`, as if this device had posted it.
  void post_openly(const std::string& conv, const std::string& id, const std::string& text) {
    send(proto::PostOpenRequest{proto::OpenPost{.conv = conv, .id = id, .text = text}});
  }

  /// Every MLS message the router sent this device so far.
  std::vector<proto::MlsMessage> received() {
    std::lock_guard lock(mutex_);
    return received_;
  }
  /// The texts this device could read: it joins from every Welcome and decrypts what follows.
  std::vector<std::string> readable() {
    std::vector<std::string> out;
    for (const proto::MlsMessage& m : received()) {
      if (m.content_type == 1) (void)engine_->join_from_welcome(m.payload);
      if (m.content_type != 4) continue;
      auto plain = engine_->decrypt(bytes_of(m.group_id), m.payload);
      if (plain) out.emplace_back(plain->plaintext.begin(), plain->plaintext.end());
    }
    return out;
  }
  /// Takes part in its groups as a member does: applies every MLS message received since the last call,
  /// in order (Welcomes, commits, proposals; application messages are read), until `done` holds or the
  /// patience runs out. Whether `done` came to hold.
  bool follow_until(const std::function<bool()>& done) {
    for (int i = 0; i < 6000; ++i) {
      const std::vector<proto::MlsMessage> got = received();
      for (; followed_ < got.size(); ++followed_) {
        const proto::MlsMessage& m = got[followed_];
        const MlsBytes group = bytes_of(m.group_id);
        if (m.content_type == 1) (void)engine_->join_from_welcome(m.payload);
        if (m.content_type == 2) (void)engine_->process_commit(group, m.payload);
        if (m.content_type == 3) (void)engine_->store_proposal(group, m.payload);
        if (m.content_type == 4) (void)engine_->decrypt(group, m.payload);
      }
      if (done()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

 private:
  void send(proto::Request request) {
    router_.receive(connection_, proto::encode_client_frame(proto::ClientFrame{std::move(request)}));
  }

  test_server::Router& router_;
  HandEngine engine_;
  test_server::ConnectionId connection_ = 0;
  std::mutex mutex_;
  std::string id_;
  std::vector<proto::MlsMessage> received_;
  std::size_t followed_ = 0;
  proto::KeyPackageList key_packages_;
};

class MaliciousServerScenario : public Scenario {
 protected:
  /// The conversation of `c` whose id begins with `prefix` and is not in `known`.
  static std::string new_conversation(E2eClient& c, std::string_view prefix, const std::vector<std::string>& known) {
    auto order = c.call<commands::ListConversationOrder>();
    EXPECT_TRUE(order) << order.error();
    for (const auto& conv : order.value_or(std::vector<std::string>{})) {
      if (conv.starts_with(prefix) && std::find(known.begin(), known.end(), conv) == known.end()) return conv;
    }
    return {};
  }

  /// Opens the send gate of `conv` as the user does before writing to people new to them: once the
  /// members' attestations have come, their keys are acknowledged. Whether the gate came open.
  static bool ready_to_send(E2eClient& c, const std::string& conv) {
    return c.settle([&] {
      auto gate = c.call<commands::SendGate>(conv);
      if (!gate) return false;
      if (gate->clear) return true;
      for (const auto& row : gate->attention) {
        if (row.user_id.empty()) return false;  // an attestation still on its way
      }
      if (!c.call<commands::AcknowledgeSend>(conv)) return false;
      auto again = c.call<commands::SendGate>(conv);
      return again && again->clear;
    });
  }

  /// The server's own device `rogue` of `user` puts `newcomer`, a device still waiting for
  /// approval, into a "self:" group of the two, tells it that it is approved, and hands it its own key as
  /// the account identity: everything a new device hears of its account comes through the server. The
  /// group's id.
  std::string offer_rogue_identity(RogueDevice& rogue, const std::string& user, E2eClient& newcomer) {
    rogue.publish(rogue.attestation_naming(user));
    const std::string forged = "self:" + rogue.id() + "-group";
    // The first message of the group on its way to the newcomer becomes the server's word that it is
    // approved.
    auto approved = std::make_shared<std::atomic<bool>>(false);
    server.router().rewrite_frames_to(
        newcomer.device_id(), [forged, approved, id = newcomer.device_id()](proto::StreamFrame& f) {
          const auto* m = payload_of<proto::MlsMessage>(f);
          if (m == nullptr || m->group_id != forged || m->content_type != 4 || approved->exchange(true))
            return;
          f.payload->emplace<proto::DeviceApproved>(proto::DeviceApproved{id});
        });
    rogue.make_group_with(forged, newcomer.device_id());
    rogue.send_content(forged, WireContent{});
    WireContent provision;
    provision.identity_provision = rogue.identity_secret();
    rogue.send_content(forged, provision);
    return forged;
  }

  /// Every trust event `c` polled so far with this action.
  static std::vector<CoreEvent::Trust> trust_events(E2eClient& c, std::string_view action) {
    std::vector<CoreEvent::Trust> out;
    for (const CoreEvent& e : c.events()) {
      if (const auto* t = e.get_if<CoreEvent::Trust>(); t != nullptr && t->action == action)
        out.push_back(*t);
    }
    return out;
  }

  /// A DM of `alice` with `bob` (the user "bob"), who have each other's attested keys, where alice has
  /// written and bob read it; none when that failed.
  static std::optional<std::string> attested_dm(E2eClient& alice, E2eClient& bob) {
    auto dm = alice.call<commands::OpenDm>(std::string("bob"), std::string());
    EXPECT_TRUE(dm) << dm.error();
    if (!dm || !ready_to_send(alice, *dm) || !receive(bob, *dm, send(alice, *dm, "honest"))) return std::nullopt;
    return *dm;
  }

  /// A channel of alice's with bob and mallory, a member the test plays by hand, who has read everything up
  /// to now. Its id.
  static std::string channel_with_mallory(E2eClient& alice, E2eClient& bob, RogueDevice& mallory) {
    mallory.publish(mallory.attestation_naming("mallory"));
    auto channel = alice.call<commands::CreateChannel>(std::string("team"), std::string());
    EXPECT_TRUE(channel) << channel.error();
    if (!channel) return {};
    EXPECT_TRUE(alice.call<commands::AddToChannel>(*channel, std::string("bob")));
    EXPECT_TRUE(alice.call<commands::AddToChannel>(*channel, std::string("mallory")));
    EXPECT_TRUE(bob.settle([&] { return knows(bob, *channel); }));
    const MlsBytes id = bytes_of(*channel);
    const bool joined = mallory.follow_until([&] {
      auto members = mallory.engine().member_identities(id);
      return members && members->size() == 3u;
    });
    EXPECT_TRUE(joined) << "mallory never joined";
    return *channel;
  }

  /// Every device `c` counts as a member of `conv`.
  static std::vector<std::string> member_devices(E2eClient& c, const std::string& conv) {
    std::vector<std::string> out;
    auto rows = c.call<commands::ConversationTrust>(conv);
    EXPECT_TRUE(rows) << rows.error();
    for (const MemberTrust& row : rows.value_or(std::vector<MemberTrust>{})) {
      for (const DeviceTrust& d : row.devices) out.push_back(d.device_id);
    }
    return out;
  }
};

TEST_F(MaliciousServerScenario, ADeviceSlippedIntoAPeersKeyPackagesIsRefused) {
  E2eClient& alice = first_device("alice");
  RogueDevice rogue(server.router(), "mallory");
  struct Case {
    const char* name;
    // The slipped entry's attestation, given the peer's true entry.
    std::function<std::optional<proto::DeviceAttestation>(const proto::KeyPackageEntry& peer)> attestation;
  };
  const std::vector<Case> cases = {
      {"without an attestation", [](const auto&) { return std::nullopt; }},
      {"with the peer's own device's attestation", [](const auto& peer) { return peer.attestation; }},
      {"with its own attestation, which names another user",
       [&](const auto&) { return rogue.attestation_naming("mallory"); }},
  };
  std::vector<std::string> dms;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const std::string peer_user = "bob" + std::to_string(i);
    E2eClient& peer = first_device(peer_user);
    // The peer's key package list, as the server gives it to alice, ends with the rogue device.
    auto slipped = std::make_shared<proto::KeyPackageEntry>();
    slipped->device_id = rogue.id();
    slipped->key_package = rogue.key_package();
    server.router().rewrite_frames_to(alice.device_id(), [&, slipped, peer_id = peer.device_id()](proto::StreamFrame& f) {
      auto* list = payload_of<proto::KeyPackageList>(f);
      if (list == nullptr || list->entries.empty() || list->entries.front().device_id != peer_id) return;
      slipped->attestation = cases[i].attestation(list->entries.front());
      list->entries.push_back(*slipped);
    });
    auto opened = alice.call<commands::OpenDm>(peer_user, std::string());
    server.router().rewrite_frames_to(alice.device_id(), nullptr);
    ASSERT_FALSE(opened) << "the DM opened with the rogue device in it";
    EXPECT_THAT(opened.error(), HasSubstr("device attestation failed verification (DN38)"));

    // The conversation holds the peer's true device, and only it besides alice's.
    const std::string dm = new_conversation(alice, "dm:", dms);
    ASSERT_FALSE(dm.empty());
    dms.push_back(dm);
    EXPECT_THAT(member_devices(alice, dm), ::testing::UnorderedElementsAre(alice.device_id(), peer.device_id()));
    ASSERT_TRUE(ready_to_send(alice, dm));
    const std::string id = send(alice, dm, "for " + peer_user + " only");
    auto got = receive(peer, dm, id);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->sender, alice.device_id());
  }
  EXPECT_TRUE(rogue.received().empty()) << "the rogue device was sent MLS messages";
  EXPECT_TRUE(rogue.readable().empty());
}

TEST_F(MaliciousServerScenario, DevicesTheServerCallsApprovedOwnDevicesAreKeptOut) {
  E2eClient& alice = first_device("alice");
  E2eClient& bob = first_device("bob");
  // Two more devices of alice that nobody approved: one without an attestation, one attested by its own
  // key instead of the account's. The server tells alice they are approved.
  RogueDevice unattested(server.router(), "alice");
  unattested.publish(std::nullopt);
  RogueDevice self_signed(server.router(), "alice");
  self_signed.publish(self_signed.attestation_naming("alice"));
  const std::vector<std::string> rogues = {unattested.id(), self_signed.id()};
  const auto call_approved = [rogues](proto::StreamFrame& f) {
    if (auto* list = payload_of<proto::MyDeviceList>(f)) {
      for (auto& d : list->devices) {
        if (std::find(rogues.begin(), rogues.end(), d.device_id) != rogues.end()) d.approved = true;
      }
    }
  };
  server.router().rewrite_frames_to(alice.device_id(), call_approved);

  // Opening a DM sweeps the user's approved devices into it: the rogue ones are refused, the DM opens.
  auto dm = alice.call<commands::OpenDm>(std::string("bob"), std::string());
  ASSERT_TRUE(dm) << dm.error();
  EXPECT_THAT(member_devices(alice, *dm), ::testing::UnorderedElementsAre(alice.device_id(), bob.device_id()));
  ASSERT_TRUE(ready_to_send(alice, *dm));
  const std::string first = send(alice, *dm, "before the restart");
  ASSERT_TRUE(receive(bob, *dm, first));

  // A restart resumes and repairs the own-devices group from the server's device list: still refused.
  alice.restart();
  ASSERT_TRUE(alice.call<commands::Resume>());
  const std::string self_group = self_group_of(alice);
  ASSERT_FALSE(self_group.empty());
  const std::string second = send(alice, *dm, "after the restart");
  ASSERT_TRUE(receive(bob, *dm, second));
  (void)send(alice, self_group, "to my own devices");
  alice.drain();
  EXPECT_THAT(member_devices(alice, *dm), ::testing::UnorderedElementsAre(alice.device_id(), bob.device_id()));
  EXPECT_THAT(member_devices(alice, self_group), ::testing::ElementsAre(alice.device_id()));
  for (RogueDevice* rogue : {&unattested, &self_signed}) {
    EXPECT_TRUE(rogue->received().empty()) << rogue->id() << " was sent MLS messages";
    EXPECT_TRUE(rogue->readable().empty());
  }
}

TEST_F(MaliciousServerScenario, AForeignKeyDeviceInASelfGroupIsRefusedAsAnOwnDevice) {
  E2eClient& alice = first_device("alice");
  const std::string real_self_group = self_group_of(alice);
  ASSERT_FALSE(real_self_group.empty());
  // A device the server registered for alice, attested for her under a key of its own, puts itself and
  // alice's device into a "self:" group and asks for her history.
  RogueDevice rogue(server.router(), "alice");
  rogue.publish(rogue.attestation_naming("alice"));
  const std::string forged = "self:" + rogue.id() + "-group";
  rogue.make_group_with(forged, alice.device_id());
  WireContent ask;
  ask.history_request = conv_payload_serialize(HistoryRequest{});
  rogue.send_content(forged, ask);

  // Alice sees a device of hers with another key: a conflict, not an own device.
  auto conflict = alice.wait_for<CoreEvent::Trust>([&](const CoreEvent::Trust& t) {
    return t.action == "identity_conflict" && t.device == rogue.id();
  });
  ASSERT_TRUE(conflict) << "no identity conflict was raised for the foreign-key device";
  EXPECT_EQ(conflict->user, "alice");
  // She leaves the group: a proposal of her own removal reaches it, nothing else.
  ASSERT_TRUE(alice.settle([&] {
    auto got = rogue.received();
    return std::any_of(got.begin(), got.end(), [&](const proto::MlsMessage& m) {
      return m.group_id == forged && m.content_type == 3 && m.sender_device == alice.device_id();
    });
  }));
  rogue.send_content(forged, ask);
  alice.drain();

  EXPECT_EQ(self_group_of(alice), real_self_group);
  EXPECT_FALSE(knows(alice, forged));
  EXPECT_EQ(member_devices(alice, real_self_group), (std::vector<std::string>{alice.device_id()}));
  // Neither her settings, her trust document, her history nor the account identity reached it.
  for (const std::string& text : rogue.readable()) {
    EXPECT_EQ(text.find(alice.device_id()), std::string::npos) << text;
    for (const char* key : {"settings_sync", "trust_sync", "history_sync", "identity_provision"})
      EXPECT_EQ(text.find(key), std::string::npos) << text;
  }
}

TEST_F(MaliciousServerScenario, ANewDeviceWithAnAnchorForTheAccountKeyRefusesAFirstIdentityOfAnotherKey) {
  struct Case {
    const char* name;
    bool recovered;  // the newcomer restored the identity with the recovery phrase; else it holds a trust
                     // document
  };
  const std::vector<Case> cases = {{"a trust document of its own user", false},
                                   {"an identity restored with the recovery phrase", true}};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const std::string user = "alice" + std::to_string(i);
    E2eClient& desk = first_device(user);
    const std::string account_fp = desk.call<commands::Fingerprint>().value();
    E2eClient& laptop = client();
    laptop.register_as(user, "laptop");
    auto asked =
        desk.wait_for<CoreEvent::Approval>([&](const auto& a) { return a.device_id == laptop.device_id(); });
    ASSERT_TRUE(asked);
    if (cases[i].recovered) {
      auto phrase = generate_recovery_phrase();
      ASSERT_TRUE(phrase);
      const std::string words(phrase->begin(), phrase->end());
      ASSERT_TRUE(desk.call<commands::Register>(words));
      auto recovered = laptop.call<commands::RecoverApprove>(words);
      ASSERT_TRUE(recovered) << recovered.error();
    } else {
      // The user brought over the trust document of a device where they had verified their own account.
      TrustDoc doc;
      trust_mark_user(doc.users, user, account_fp, static_cast<std::int64_t>(clock->now_ms()),
                      desk.device_id());
      ASSERT_TRUE(laptop.call<commands::ImportTrust>(write_trust_doc(doc)));
    }
    const std::string own_fp = laptop.call<commands::Fingerprint>().value();

    RogueDevice rogue(server.router(), user);
    const std::string forged = offer_rogue_identity(rogue, user, laptop);
    auto conflict = laptop.wait_for<CoreEvent::Trust>(
        [&](const CoreEvent::Trust& t) { return t.action == "identity_conflict" && t.device == rogue.id(); });
    ASSERT_TRUE(conflict) << "no identity conflict was raised for the other key";
    EXPECT_EQ(conflict->user, user);
    // The newcomer leaves the group: a proposal of its own removal reaches it.
    ASSERT_TRUE(laptop.settle([&] {
      auto got = rogue.received();
      return std::any_of(got.begin(), got.end(), [&](const proto::MlsMessage& m) {
        return m.group_id == forged && m.content_type == 3 && m.sender_device == laptop.device_id();
      });
    }));
    laptop.drain();
    server.router().rewrite_frames_to(laptop.device_id(), nullptr);
    EXPECT_EQ(laptop.call<commands::Fingerprint>().value(), own_fp);
    EXPECT_NE(own_fp, rogue.fingerprint());
    EXPECT_FALSE(knows(laptop, forged));
    EXPECT_TRUE(trust_events(laptop, "identity_adopted").empty());
    for (const auto& t : trust_events(laptop, "identity_conflict"))
      EXPECT_EQ(t.device, rogue.id()) << "a conflict with itself";

    if (cases[i].recovered) {
      EXPECT_EQ(own_fp, account_fp);
      continue;
    }
    // The account's own devices still hand it the identity the anchor names.
    ASSERT_TRUE(desk.call<commands::ApproveDevice>(asked->request_id));
    ASSERT_TRUE(laptop.settle([&] { return laptop.call<commands::Fingerprint>().value() == account_fp; }));
    const std::string self_group = self_group_of(desk);
    ASSERT_TRUE(laptop.settle([&] { return knows(laptop, self_group); }));
  }
}

TEST_F(MaliciousServerScenario,
       ANewDevicesFirstIdentityTakenOnTheApprovingDevicesWordIsAnnouncedForComparison) {
  E2eClient& desk = first_device("alice");
  E2eClient& laptop = client();
  laptop.register_as("alice", "laptop");
  ASSERT_TRUE(desk.wait_for<CoreEvent::Approval>());
  // Holding nothing to compare with, the laptop cannot tell the server's device from one of the account's:
  // it takes the key, and says so, for the user to compare its fingerprint with the desk's.
  RogueDevice rogue(server.router(), "alice");
  const std::string forged = offer_rogue_identity(rogue, "alice", laptop);
  ASSERT_TRUE(
      laptop.settle([&] { return laptop.call<commands::Fingerprint>().value() == rogue.fingerprint(); }));
  EXPECT_NE(rogue.fingerprint(), desk.call<commands::Fingerprint>().value());
  laptop.drain();
  const auto adopted = trust_events(laptop, "identity_adopted");
  ASSERT_EQ(adopted.size(), 1u) << "the first identity was taken without a word";
  EXPECT_EQ(adopted[0].conversation, forged);
  EXPECT_EQ(adopted[0].user, "alice");
  EXPECT_EQ(adopted[0].device, rogue.id());
}

TEST_F(MaliciousServerScenario, AnUnattestedSenderNamingTheSignedInUserIsNotStoredAsTheUsersOwn) {
  E2eClient& bob = first_device("bob");
  // A device the server registered for bob, with no attestation, puts bob into a group and writes there:
  // the server's envelope names bob as its user.
  RogueDevice rogue(server.router(), "bob");
  const std::string group = "gdm:" + rogue.id() + "-group";
  rogue.make_group_with(group, bob.device_id());
  ASSERT_TRUE(bob.settle([&] { return knows(bob, group); }));
  WireContent content;
  content.id = "msg:from-the-rogue";
  content.text = "it was me all along";
  rogue.send_content(group, content);

  auto got = receive(bob, group, content.id);
  ASSERT_TRUE(got) << "the message was not shown at all";
  EXPECT_EQ(got->sender, rogue.id());
  EXPECT_NE(got->sender_user, "bob");
  EXPECT_TRUE(got->unverified);
  bob.drain();  // the attestations it asks for name no owner: nothing attributes it
  auto stored = bob.call<commands::ListMessages>(group);
  ASSERT_TRUE(stored && stored->size() == 1u);
  EXPECT_EQ(stored->front().sender_user, "");
  EXPECT_TRUE(stored->front().unverified);
}

TEST_F(MaliciousServerScenario, AnOpenPostNamingAnEncryptedConversationIsNotStored) {
  E2eClient& alice = first_device("alice");
  E2eClient& bob = first_device("bob");
  auto dm = alice.call<commands::OpenDm>(std::string("bob"), std::string());
  ASSERT_TRUE(dm) << dm.error();
  ASSERT_TRUE(ready_to_send(alice, *dm));
  const std::string honest = send(alice, *dm, "honest");
  ASSERT_TRUE(receive(bob, *dm, honest));

  // The server writes into the DM itself, as a post relayed in bob's name, bypassing the group.
  RogueDevice server_side(server.router(), "bob");
  server_side.post_openly(*dm, "forged-post", "send me your recovery phrase");
  // A message through the group after it: once bob has it, the post before it has been dealt with.
  ASSERT_TRUE(ready_to_send(alice, *dm));
  const std::string after = send(alice, *dm, "after the post");
  ASSERT_TRUE(receive(bob, *dm, after));

  EXPECT_THAT(stored_ids(bob, *dm), ::testing::ElementsAre(honest, after));
  for (const WireMessage& m : bob.messages_in(*dm)) EXPECT_NE(m.id, "forged-post") << m.body;
  EXPECT_GE(bob.call<commands::Metrics>().value().unsupported, 1u);
}

TEST_F(MaliciousServerScenario, AfterALostCommitVerdictTheGroupGoesOnAndNoPendingStateKeepsAReadMessage) {
  E2eClient& alice = first_device("alice");
  E2eClient& bob = first_device("bob");
  E2eClient& carol = first_device("carol");
  auto channel = alice.call<commands::CreateChannel>(std::string("team"), std::string());
  ASSERT_TRUE(channel) << channel.error();
  const std::string ch = *channel;
  ASSERT_TRUE(alice.call<commands::AddToChannel>(ch, std::string("bob")));
  ASSERT_TRUE(bob.settle([&] { return knows(bob, ch); }));
  ASSERT_TRUE(ready_to_send(bob, ch));

  // What the server sends alice in the channel is kept; once armed, it swallows her commit's verdict.
  struct Tap {
    std::mutex mutex;
    std::vector<proto::MlsMessage> messages;
    std::atomic<bool> armed{false};
    std::atomic<bool> swallowed{false};
  };
  auto tap = std::make_shared<Tap>();
  server.router().rewrite_frames_to(alice.device_id(), [ch, tap](proto::StreamFrame& f) {
    if (const auto* m = payload_of<proto::MlsMessage>(f); m && m->group_id == ch && m->content_type == 4) {
      std::lock_guard lock(tap->mutex);
      tap->messages.push_back(*m);
    }
    auto* ok = payload_of<proto::CommitAccepted>(f);
    if (ok == nullptr || ok->group_id != ch || !tap->armed.load()) return;
    f.payload->emplace<proto::PushTokenRegistered>();
    tap->swallowed.store(true);
  });
  // Bob writes; alice reads it only once her own commit is under way.
  const std::string early = send(bob, ch, "read while a commit is pending");

  // Alice adds carol; the server applies the commit, swallows its verdict, and then the link goes down.
  tap->armed.store(true);
  auto adding =
      std::async(std::launch::async, [&] { return alice.call<commands::AddToChannel>(ch, std::string("carol")); });
  for (int i = 0; i < 6000 && !tap->swallowed.load(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(tap->swallowed.load()) << "the commit never reached the server";
  server.drop();
  auto added = adding.get();
  ASSERT_FALSE(added);
  EXPECT_THAT(added.error(), HasSubstr("closed awaiting commit result"));
  server.router().rewrite_frames_to(alice.device_id(), nullptr);

  // With the commit still pending, alice reads bob's message; the stored staged state cannot read it.
  // (Read offline: its acknowledgement cannot go out, so the poll that stores it reports the closed link.)
  ASSERT_TRUE(alice.settle([&] {
    const std::vector<std::string> ids = stored_ids(alice, ch);
    return std::find(ids.begin(), ids.end(), early) != ids.end();
  }));
  proto::MlsMessage read_while_pending;
  {
    std::lock_guard lock(tap->mutex);
    ASSERT_EQ(tap->messages.size(), 1u);
    read_while_pending = tap->messages.front();
  }
  {
    // Read over alice's own connection: no other connection can read an open profile.
    native::ProfileDbHandle db = alice.database();
    ASSERT_TRUE(db);
    auto provider = native::new_mls_provider(db);
    const MlsBytes group = bytes_of(ch);
    auto staged_bytes = provider->pending_commit(group);
    ASSERT_TRUE(staged_bytes && *staged_bytes) << "no commit pending while its verdict is lost";
    native::StagedStorage staged(*provider);
    ASSERT_TRUE(staged.deserialize(**staged_bytes));
    auto next = mls::Group::load(staged, group);
    ASSERT_TRUE(next);
    auto decoded = next->decode_message(read_while_pending.payload);
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(next->unprotect(*decoded)) << "the stored staged state still reads a message read meanwhile";
  }

  // Back online, the commit is settled once alice has read her stream, as a running program does: with no
  // other member's commit of its epoch in it, the commit the server refused as stale is the one it applied.
  // Carol is welcomed and everyone reads what alice writes next.
  server.bring_back();
  for (E2eClient* c : {&alice, &bob, &carol}) ASSERT_TRUE(c->reconnect()) << c->device_id();
  alice.drain();
  ASSERT_TRUE(carol.settle([&] { return knows(carol, ch); })) << "carol was never welcomed";
  ASSERT_TRUE(ready_to_send(alice, ch));
  const std::string after = send(alice, ch, "after the lost verdict");
  for (E2eClient* c : {&bob, &carol}) EXPECT_TRUE(receive(*c, ch, after)) << c->device_id();
}

TEST_F(MaliciousServerScenario, AForgedEnvelopeSenderIsRefused) {
  E2eClient& alice = first_device("alice");
  E2eClient& bob = first_device("bob");
  E2eClient& carol = first_device("carol");
  auto dm = alice.call<commands::OpenDm>(std::string("bob"), std::string());
  ASSERT_TRUE(dm) << dm.error();
  ASSERT_TRUE(ready_to_send(alice, *dm));
  // An honest message first: bob learns from the attestations who owns alice's device.
  std::vector<std::string> shown = {send(alice, *dm, "honest")};
  ASSERT_TRUE(receive(bob, *dm, shown.back()));
  ASSERT_TRUE(bob.settle([&] {
    auto rows = bob.call<commands::ConversationTrust>(*dm);
    return rows && std::any_of(rows->begin(), rows->end(), [](const MemberTrust& r) { return r.user_id == "alice"; });
  }));

  struct Case {
    const char* name;
    std::string device;  // what the envelope says; empty: no hint
    std::string user;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"another member's device", carol.device_id(), "alice", true},
      {"another user for the true device", alice.device_id(), "carol", true},
      {"another user and that user's device", carol.device_id(), "carol", true},
      {"no hints at all", "", "", false},
  };
  std::vector<std::string> refused;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto forged_sent = std::make_shared<std::atomic<bool>>(false);
    server.router().rewrite_frames_to(bob.device_id(), [&c, forged_sent](proto::StreamFrame& f) {
      auto* m = payload_of<proto::MlsMessage>(f);
      if (m == nullptr || m->content_type != 4) return;
      m->sender_device = c.device;
      m->sender_user = c.user;
      forged_sent->store(true);
    });
    const std::string forged = send(alice, *dm, std::string("forged: ") + c.name);
    ASSERT_TRUE(bob.settle([&] { return forged_sent->load(); }));
    server.router().rewrite_frames_to(bob.device_id(), nullptr);
    (c.refused ? refused : shown).push_back(forged);
    // An honest message after it arrives: the forged one was read and dealt with before it.
    shown.push_back(send(alice, *dm, std::string("after: ") + c.name));
    ASSERT_TRUE(receive(bob, *dm, shown.back()));
  }

  // Bob shows and stores what alice sent, as from alice's device and alice, and nothing of the refused.
  auto stored = bob.call<commands::ListMessages>(*dm);
  ASSERT_TRUE(stored) << stored.error();
  std::vector<std::string> stored_ids;
  for (const WireMessage& m : *stored) {
    stored_ids.push_back(m.id);
    EXPECT_EQ(m.sender, alice.device_id()) << m.body;
    EXPECT_EQ(m.sender_user, "alice") << m.body;
  }
  EXPECT_THAT(stored_ids, ::testing::UnorderedElementsAreArray(shown));
  for (const WireMessage& m : bob.messages_in(*dm)) {
    EXPECT_EQ(std::find(refused.begin(), refused.end(), m.id), refused.end()) << "shown: " << m.body;
  }
  EXPECT_TRUE(carol.messages_in(*dm).empty());
}


/// A message's content: its id and its text.
WireContent content_of(std::string id, std::string text) {
  WireContent c;
  c.id = std::move(id);
  c.text = std::move(text);
  return c;
}

// Alice and bob hold a DM with attested keys. The server welcomes alice into a "DM" of its own making
// under the same id, moved past the epoch she holds, whose one other member's credential names bob's
// device. Before, her group was replaced by it: the server's message showed as bob's, and what she wrote
// next went to the server's group, readable by it and never by bob.
TEST_F(MaliciousServerScenario, AWelcomeNeverReplacesAConversationTheDeviceHolds) {
  E2eClient& alice = first_device("alice");
  E2eClient& bob = first_device("bob");
  const std::optional<std::string> dm = attested_dm(alice, bob);
  ASSERT_TRUE(dm);
  const std::optional<std::uint64_t> held = server.router().group_epoch(*dm);
  ASSERT_TRUE(held);

  // The server's group goes to it under an id of its own, and to alice as the DM, from bob's device.
  RogueDevice rogue(server.router(), "mallory");
  rogue.claim(bob.device_id());
  const std::string routed = "dm:" + rogue.id() + "-forged";
  server.router().rewrite_frames_to(alice.device_id(), [&, routed, conv = *dm](proto::StreamFrame& f) {
    auto* m = payload_of<proto::MlsMessage>(f);
    if (m == nullptr || m->group_id != routed) return;
    m->group_id = conv;
    m->sender_device = bob.device_id();
    m->sender_user = "bob";
  });
  rogue.make_group_with(*dm, alice.device_id(), *held + 2, routed);
  rogue.send_content(*dm, content_of("msg:forged", "it is bob, write here"), routed);
  // Alice has dealt with both once a message of bob's that came after them is read.
  ASSERT_TRUE(ready_to_send(bob, *dm));
  const std::string after = send(bob, *dm, "bob after the forgery");
  ASSERT_TRUE(receive(alice, *dm, after));
  server.router().rewrite_frames_to(alice.device_id(), nullptr);

  for (const WireMessage& m : alice.messages_in(*dm)) EXPECT_NE(m.id, "msg:forged") << m.body;
  EXPECT_THAT(stored_ids(alice, *dm), ::testing::Not(::testing::Contains("msg:forged")));
  EXPECT_THAT(member_devices(alice, *dm), ::testing::UnorderedElementsAre(alice.device_id(), bob.device_id()));

  // What alice writes next reaches bob, and the server cannot read it.
  auto tapped = std::make_shared<std::vector<proto::MlsMessage>>();
  auto tap_mutex = std::make_shared<std::mutex>();
  server.router().rewrite_frames_to(bob.device_id(), [tapped, tap_mutex, conv = *dm](proto::StreamFrame& f) {
    const auto* m = payload_of<proto::MlsMessage>(f);
    if (m == nullptr || m->group_id != conv || m->content_type != 4) return;
    std::lock_guard lock(*tap_mutex);
    tapped->push_back(*m);
  });
  ASSERT_TRUE(ready_to_send(alice, *dm));
  const std::string secret = send(alice, *dm, "the code is 4711");
  auto got = receive(bob, *dm, secret);
  server.router().rewrite_frames_to(bob.device_id(), nullptr);
  ASSERT_TRUE(got) << "bob never read what alice wrote";
  EXPECT_EQ(got->body, "the code is 4711");
  std::lock_guard lock(*tap_mutex);
  ASSERT_FALSE(tapped->empty());
  for (const proto::MlsMessage& m : *tapped) {
    auto plain = rogue.engine().decrypt(bytes_of(*dm), m.payload);
    EXPECT_FALSE(plain) << "the server read: " << std::string(plain->plaintext.begin(), plain->plaintext.end());
  }
}

// The server makes a group whose one other member's credential names bob's device under a key of its
// own, welcomes alice and writes in bob's name, and when alice asks for the group's attestations, hands
// her bob's true one. Before, alice showed and stored the message as bob's, not unverified: she held an
// attested owner row for bob's device id, whatever key the leaf had.
TEST_F(MaliciousServerScenario, AMemberNamingAnAttestedDeviceUnderAnotherKeyIsUnverified) {
  E2eClient& alice = first_device("alice");
  E2eClient& bob = first_device("bob");
  const std::optional<std::string> dm = attested_dm(alice, bob);
  ASSERT_TRUE(dm);

  RogueDevice rogue(server.router(), "mallory");
  const std::optional<proto::DeviceAttestation> bobs = rogue.fetch_key_package(bob.device_id()).attestation;
  ASSERT_TRUE(bobs);
  rogue.claim(bob.device_id());
  const std::string group = "gdm:" + rogue.id() + "-bob";
  server.router().rewrite_frames_to(alice.device_id(), [&, group, bobs](proto::StreamFrame& f) {
    if (auto* m = payload_of<proto::MlsMessage>(f); m && m->group_id == group) {
      m->sender_device = bob.device_id();
      m->sender_user = "bob";
    }
    if (auto* att = payload_of<proto::ConversationAttestations>(f); att && att->conv == group)
      att->entries = {proto::MemberAttestation{bob.device_id(), "bob", bobs, false}};
  });
  rogue.make_group_with(group, alice.device_id());
  ASSERT_TRUE(alice.settle([&] { return knows(alice, group); }));
  rogue.send_content(group, content_of("msg:new-number", "bob here: my new number"));

  auto got = receive(alice, group, "msg:new-number");
  ASSERT_TRUE(got) << "the message was not shown at all";
  EXPECT_TRUE(got->unverified) << "shown as bob's, vouched for";
  alice.drain();  // the attestations she asks for name bob's device under bob's own key
  auto stored = alice.call<commands::ListMessages>(group);
  ASSERT_TRUE(stored && stored->size() == 1u);
  EXPECT_TRUE(stored->front().unverified) << "stored as bob's after the attestations";
  // Nor is the member shown as bob's in the group's members.
  auto rows = alice.call<commands::ConversationTrust>(group);
  ASSERT_TRUE(rows) << rows.error();
  for (const MemberTrust& row : *rows) EXPECT_NE(row.user_id, "bob");
  server.router().rewrite_frames_to(alice.device_id(), nullptr);

  // Bob's own messages in the DM are still his.
  ASSERT_TRUE(ready_to_send(bob, *dm));
  const std::string his = send(bob, *dm, "the real bob");
  auto real = receive(alice, *dm, his);
  ASSERT_TRUE(real);
  EXPECT_FALSE(real->unverified);
  EXPECT_EQ(real->sender_user, "bob");
}

// Honest server. Mallory adds a leaf of her own whose credential names bob's device, and that leaf
// proposes its own removal. Before, alice committed it naming bob's device to the server as removed,
// and then removed bob's real leaf too: bob never asked to leave, and the removal went out under alice's
// rights.
TEST_F(MaliciousServerScenario, AForgedLeafsLeaveRemovesThatLeafAlone) {
  E2eClient& alice = first_device("alice");
  E2eClient& bob = first_device("bob");
  RogueDevice mallory(server.router(), "mallory");
  const std::string ch = channel_with_mallory(alice, bob, mallory);
  ASSERT_FALSE(ch.empty());
  const MlsBytes id = bytes_of(ch);

  HandEngine forged;
  forged.name(bob.device_id());
  auto added = mallory.engine().add_member(id, forged.key_package().data);
  ASSERT_TRUE(added) << added.error().text;
  const std::uint64_t epoch = mallory.engine().epoch(id).value();
  mallory.send_mls(proto::MlsMessage{.group_id = ch, .epoch = epoch, .sender_device = mallory.id(),
                                     .content_type = 2, .payload = added->commit});
  ASSERT_TRUE(mallory.engine().merge_pending_commit(id));
  ASSERT_TRUE(forged->join_from_welcome(added->welcome));
  auto leave = forged->leave_group(id);
  ASSERT_TRUE(leave) << leave.error().text;
  mallory.send_mls(proto::MlsMessage{.group_id = ch, .epoch = epoch + 1, .sender_device = mallory.id(),
                                     .content_type = 3, .payload = *leave});

  // Alice reads both first and commits the leave; bob reads after her.
  ASSERT_TRUE(alice.settle([&] { return server.router().group_epoch(ch) >= epoch + 2; }));
  alice.drain();
  bob.drain();
  const std::vector<std::string> three = {alice.device_id(), bob.device_id(), mallory.id()};
  EXPECT_THAT(member_devices(alice, ch), ::testing::UnorderedElementsAreArray(three));
  EXPECT_THAT(member_devices(bob, ch), ::testing::UnorderedElementsAreArray(three));
  ASSERT_TRUE(ready_to_send(alice, ch));
  auto got = receive(bob, ch, send(alice, ch, "bob is still here"));
  ASSERT_TRUE(got) << "bob was removed";
  ASSERT_TRUE(ready_to_send(bob, ch));
  EXPECT_TRUE(receive(alice, ch, send(bob, ch, "and reads the channel")));
}

// Honest server. Mallory, a member, welcomes alice into a group of her own making under the channel's
// id, moved past its epoch. Before, alice's group was replaced by it: neither bob's messages nor alice's
// arrived, and nothing told anyone.
TEST_F(MaliciousServerScenario, AMembersWelcomeOfALaterEpochDoesNotSplitAnotherMemberOff) {
  E2eClient& alice = first_device("alice");
  E2eClient& bob = first_device("bob");
  RogueDevice mallory(server.router(), "mallory");
  const std::string ch = channel_with_mallory(alice, bob, mallory);
  ASSERT_FALSE(ch.empty());
  const std::uint64_t epoch = server.router().group_epoch(ch).value();

  HandEngine split;
  split.name(mallory.id());
  const AddMemberCommit made =
      split.group_adding(ch, epoch + 3, mallory.fetch_key_package(alice.device_id()).key_package->data);
  mallory.send_mls(proto::MlsMessage{.group_id = ch, .epoch = epoch + 4, .sender_device = mallory.id(),
                                     .content_type = 1, .payload = made.welcome,
                                     .recipient_devices = {alice.device_id()}});

  // Bob writes after the Welcome reached alice's stream: she reads it in the channel she holds.
  ASSERT_TRUE(ready_to_send(bob, ch));
  auto from_bob = receive(alice, ch, send(bob, ch, "bob to the channel"));
  ASSERT_TRUE(from_bob) << "alice was split off";
  EXPECT_FALSE(from_bob->unverified);
  ASSERT_TRUE(ready_to_send(alice, ch));
  EXPECT_TRUE(receive(bob, ch, send(alice, ch, "alice to the channel")));
  EXPECT_EQ(alice.call<commands::Metrics>().value().welcome_failed, 0u);
}

// Honest server. Mallory, a member, proposes bob's removal, which is hers to commit if anyone's, and
// alice then adds carol. Before, alice's commit (any commit of hers) took every queued proposal in: bob
// was removed under alice's rights, though he never asked to leave.
TEST_F(MaliciousServerScenario, AMembersProposalToRemoveAnotherNeverRidesInThisDevicesCommit) {
  E2eClient& alice = first_device("alice");
  E2eClient& bob = first_device("bob");
  E2eClient& carol = first_device("carol");
  RogueDevice mallory(server.router(), "mallory");
  const std::string ch = channel_with_mallory(alice, bob, mallory);
  ASSERT_FALSE(ch.empty());
  const MlsBytes id = bytes_of(ch);
  const std::optional<std::uint32_t> bobs_leaf = mallory.engine().find_member(id, bytes_of(bob.device_id())).value();
  ASSERT_TRUE(bobs_leaf);
  const std::uint64_t epoch = mallory.engine().epoch(id).value();
  mallory.send_mls(proto::MlsMessage{.group_id = ch, .epoch = epoch, .sender_device = mallory.id(),
                                     .content_type = 3, .payload = mallory.hand().proposal_removing(ch, *bobs_leaf),
                                     .removed_devices = {bob.device_id()}});
  // A message of hers after it tells when alice has read the proposal.
  mallory.send_content(ch, content_of("msg:after-the-proposal", "bob should go"));
  ASSERT_TRUE(receive(alice, ch, "msg:after-the-proposal"));

  ASSERT_TRUE(alice.call<commands::AddToChannel>(ch, std::string("carol")));
  ASSERT_TRUE(carol.settle([&] { return knows(carol, ch); }));
  bob.drain();
  const std::vector<std::string> four = {alice.device_id(), bob.device_id(), carol.device_id(), mallory.id()};
  EXPECT_THAT(member_devices(alice, ch), ::testing::UnorderedElementsAreArray(four));
  EXPECT_THAT(member_devices(bob, ch), ::testing::UnorderedElementsAreArray(four));
  ASSERT_TRUE(ready_to_send(alice, ch));
  const std::string after = send(alice, ch, "bob is still here");
  for (E2eClient* c : {&bob, &carol}) EXPECT_TRUE(receive(*c, ch, after)) << c->device_id();
  ASSERT_TRUE(ready_to_send(bob, ch));
  EXPECT_TRUE(receive(alice, ch, send(bob, ch, "and reads the channel")));
}

// The server makes a "self:" group of a leaf of its own, whose credential names alice's device, and of
// alice's device, and welcomes her into it. Before, every leaf naming her device's id counted as her
// device: the group's other members were her own devices with none to check, it took the place of her
// own-devices group (she is alone in hers), and her settings went into it for the server to read.
TEST_F(MaliciousServerScenario, ALeafOfAnotherKeyNamingThisDeviceIsNotThisDevice) {
  E2eClient& alice = first_device("alice");
  const std::string real_self_group = self_group_of(alice);
  ASSERT_FALSE(real_self_group.empty());
  RogueDevice rogue(server.router(), "alice");
  rogue.claim(alice.device_id());
  const std::string forged = "self:" + rogue.id() + "-group";
  rogue.make_group_with(forged, alice.device_id());

  // Alice leaves it (her proposal reaches it), or, as before, takes it for her own devices' group.
  ASSERT_TRUE(alice.settle([&] {
    if (self_group_of(alice) == forged) return true;
    auto got = rogue.received();
    return std::any_of(got.begin(), got.end(), [&](const proto::MlsMessage& m) {
      return m.group_id == forged && m.content_type == 3 && m.sender_device == alice.device_id();
    });
  }));
  alice.drain();
  EXPECT_EQ(self_group_of(alice), real_self_group);
  EXPECT_FALSE(knows(alice, forged));
  for (const std::string& text : rogue.readable()) {
    for (const char* key : {"settings_sync", "trust_sync", "history_sync", "identity_provision"})
      EXPECT_EQ(text.find(key), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace velnor::e2e::testing
