// The account identity under the recovery phrase against the scripted server: its upload, the end of a
// first device's registration, and a new device's approval of itself with the phrase.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/api/identity_backup.h"
#include "core/api/local_state.h"
#include "core/keys/recovery.h"
#include "core/tests/lifecycle_fixture.h"
#include "core/tests/op_test_support.h"
#include "proto/client_frame.h"
#include "testing/core/run_op.h"

namespace velnor {
namespace {

using testing::end_of_stream;
using testing::frame_of;
using testing::run_op;
namespace device = api::device;
using Bytes = std::vector<std::uint8_t>;

// The leading blanks and the line end belong to the phrase as the functions get it; sealing and
// opening both receive this same string.
constexpr const char* kPhrase = "  abandon ability able about above absent absorb abstract absurd abuse access accident\n";
const Bytes kAccountSecret = {'{', '"', 'a', '"', '}'};

using testing::err;
using testing::outcome;

/// The account's identity sealed under kPhrase, made once: every sealing costs a key derivation.
const std::string& sealed_account_identity() {
  // A local static is initialised on the first call and then shared by the tests in this file. It
  // is handed out by const reference, and identity_backup takes its own copy.
  static const std::string sealed = *seal_recovery_sidecar(kPhrase, kAccountSecret);
  return sealed;
}

InboundFrame identity_backup(std::string sealed, bool found = true) {
  return frame_of(proto::IdentityBackup{std::move(sealed), found}, "control");
}
// An empty error means that the server approved the device.
InboundFrame self_approved(std::string error = {}) {
  return frame_of(proto::SelfApproveResult{std::move(error)}, "control");
}

TEST(BackupIdentity, SealsTheEnginesIdentityUnderThePhrase) {
  testing::LifecycleFixture fx;
  fx.registered();
  fx.engine->secret = kAccountSecret;
  ASSERT_TRUE(run_op(device::backup_identity(*fx.state, kPhrase)));
  ASSERT_EQ(fx.sent_tags(), std::vector<std::uint32_t>{60});
  const std::string& sealed = fx.sent<proto::BackupIdentityRequest>(0)->sealed_identity;
  // The upload is opened again with the phrase instead of being compared with a sealed text, so
  // the test does not count on two sealings giving the same output.
  auto opened = open_recovery_sidecar(kPhrase, sealed);
  ASSERT_TRUE(opened) << err(opened.error());
  EXPECT_EQ(Bytes(opened->begin(), opened->end()), kAccountSecret);

  // Nothing is sent when the secret cannot be read or the upload fails to go.
  fx.engine->failures.emplace("identity_secret", CoreError::crypto("engine"));
  EXPECT_EQ(outcome(run_op(device::backup_identity(*fx.state, kPhrase))), "crypto error: engine");
  fx.engine->failures.clear();
  // The total still holds just the upload from above: the secret is read before anything goes out.
  EXPECT_EQ(fx.sent_tags().size(), 1u);
}

TEST(FinishRegistration, BacksUpTheIdentityOnTheFirstDeviceOnly) {
  for (bool first : {false, true}) {
    // A new fixture for each pass keeps the frames of one out of the other's count. A device that
    // is not the first succeeds without sending.
    testing::LifecycleFixture fx;
    fx.registered();
    fx.state->first_device = first;
    ASSERT_TRUE(run_op(device::finish_registration(*fx.state, kPhrase)));
    EXPECT_EQ(fx.sent_tags(), first ? std::vector<std::uint32_t>{60} : std::vector<std::uint32_t>{});
  }
}

struct RecoverFixture : testing::LifecycleFixture {
  RecoverFixture() {
    registered("d2", "u1");
    // Approval is kept both in the state and in the store, so both start out false and the tests
    // check both.
    state->device_approved = false;
    store->device_approved = false;
  }
  /// The server's answers of a recovery that succeeds, up to the restore's list of backups.
  void script_success() {
    transport->on_send({identity_backup(sealed_account_identity())});
    transport->on_send({self_approved()});
    // An empty reply still takes up a send. Without it the list would answer the key packages, and
    // the restore's request would get no reply.
    transport->on_send({});  // the key packages
    transport->on_send({frame_of(proto::MessageBackupList{}, "control")});
  }
};

TEST(RecoverApprove, TakesTheIdentityOverApprovesItselfAndBringsItselfUp) {
  RecoverFixture fx;
  fx.script_success();
  auto done = run_op(device::recover_approve(*fx.state, kPhrase));
  ASSERT_TRUE(done) << err(done.error());
  // Fetch, self-approval with the identity's signature, key packages, the restore's list.
  EXPECT_EQ(fx.sent_tags(), (std::vector<std::uint32_t>{61, 62, 3, 132}));
  // 0xea 0x03 is the varint 490, which is field 61 with wire type 2, and 0x00 is its length: the
  // fetch carries no data.
  EXPECT_EQ(fx.transport->sent_bytes().at(0), (Bytes{0xea, 0x03, 0x00}));
  EXPECT_EQ(fx.sent<proto::SelfApproveRequest>(1)->signature, Bytes(64, 0x5A));
  EXPECT_EQ(fx.engine->secret, kAccountSecret);
  EXPECT_EQ(fx.store->identity_secret, kAccountSecret);
  EXPECT_TRUE(core_is_approved(*fx.state));
  EXPECT_EQ(fx.store->device_approved, true);
  EXPECT_EQ(fx.sent<proto::PublishKeyPackagesRequest>(2)->key_packages.size(), 5u);
  // A self group of its own, since it had none.
  const auto group = fx.state->self_group_id.get();
  ASSERT_TRUE(group);
  EXPECT_TRUE(group->starts_with("self:"));
  // The identity is stored before the device counts as approved.
  const auto& calls = fx.store->calls;
  const auto stored = std::find(calls.begin(), calls.end(), "set_identity_secret");
  const auto approved = std::find(calls.begin(), calls.end(), "set_device_approved");
  // Compares positions in the call log. A missing set_identity_secret would give end() and fail
  // here; a missing set_device_approved would pass, and the check of the store's flag above covers
  // that case.
  EXPECT_LT(stored, approved);
}

TEST(RecoverApprove, KeepsAnExistingSelfGroupAndIgnoresAFailedRestore) {
  RecoverFixture fx;
  fx.state->self_group_id.set(std::string("self:g"));
  fx.transport->on_send({identity_backup(sealed_account_identity())});
  fx.transport->on_send({self_approved()});
  fx.transport->on_send({});
  // The link ends at the fourth send, the restore's list request. The device is approved all the
  // same, and the recovery counts as done.
  fx.transport->on_send({end_of_stream()});
  ASSERT_TRUE(run_op(device::recover_approve(*fx.state, kPhrase)));
  EXPECT_EQ(fx.state->self_group_id.get(), "self:g");
  EXPECT_EQ(std::count(fx.engine->calls.begin(), fx.engine->calls.end(), "create_group"), 0);
  EXPECT_TRUE(core_is_approved(*fx.state));
}

TEST(RecoverApprove, FailuresLeaveTheDeviceUnapprovedWithoutTheIdentity) {
  struct Case {
    const char* name;
    std::vector<testing::ScriptItem> fetch_reply;
    std::vector<testing::ScriptItem> approve_reply;
    std::string phrase;
    bool registered;
    std::string error;
  };
  const std::string sealed = sealed_account_identity();
  // The first two rows show that a false found flag and an empty text each count as no backup,
  // even when a good blob comes with the false flag. The replies of a row answer the first and the
  // second send.
  const std::vector<Case> cases = {
      {"no backup", {identity_backup(sealed, false)}, {}, kPhrase, true,
       "no recovery backup on the server for this account"},
      {"found but empty", {identity_backup("", true)}, {}, kPhrase, true,
       "no recovery backup on the server for this account"},
      {"wrong phrase", {identity_backup(sealed)}, {}, "zoo zoo zoo", true,
       "crypto error: blob decryption failed (wrong key or tampered ciphertext)"},
      {"not registered", {identity_backup(sealed)}, {}, kPhrase, false, "unauthorized"},
      {"server refuses the signature", {identity_backup(sealed)}, {self_approved("bad_signature")}, kPhrase, true,
       "bad_signature"},
      {"link ends awaiting the backup", {end_of_stream()}, {}, kPhrase, true,
       "transport error: closed awaiting identity backup"},
      {"self-approval refused without a reason", {identity_backup(sealed)},
       {frame_of(proto::RequestRejected{}, "control")}, kPhrase, true, "request refused (self-approve)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecoverFixture fx;
    if (!c.registered) fx.state->device_id.set(std::nullopt);
    fx.transport->on_send(c.fetch_reply);
    fx.transport->on_send(c.approve_reply);
    EXPECT_EQ(outcome(run_op(device::recover_approve(*fx.state, c.phrase))), c.error);
    EXPECT_FALSE(core_is_approved(*fx.state));
    EXPECT_EQ(fx.store->device_approved, false);
    // This also holds for the rows the server refuses, where the phrase has already opened the
    // identity: it is stored after the self-approval succeeds, not before.
    EXPECT_FALSE(fx.store->identity_secret);
  }
}

TEST(RecoverApprove, AnIdentityTheStoreRefusesLeavesTheDeviceUnapproved) {
  RecoverFixture fx;
  fx.script_success();
  fx.store->failures.emplace("set_identity_secret", CoreError::storage("disk full"));
  EXPECT_EQ(outcome(run_op(device::recover_approve(*fx.state, kPhrase))), "storage error: disk full");
  EXPECT_FALSE(core_is_approved(*fx.state));
  EXPECT_EQ(fx.store->device_approved, false);
  // The server has approved by now, but the failed write ends the run before the local approval
  // and the key packages, so the last two scripted replies stay unused.
  EXPECT_EQ(fx.sent_tags(), (std::vector<std::uint32_t>{61, 62}));
}

}  // namespace
}  // namespace velnor
