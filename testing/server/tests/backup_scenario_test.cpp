// Backups and history with real engines on real profile databases, through the protocol test server: a
// device backs up a conversation and a new device of the same user recovers with the phrase, approves
// itself, restores the backup and reads the messages; a device approved by another asks its own devices
// for history and gets it.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/api/approval.h"
#include "core/api/backup.h"
#include "core/api/history_transfer.h"
#include "core/api/identity_backup.h"
#include "core/api/messaging.h"
#include "core/api/registration.h"
#include "core/api/resume.h"
#include "core/api/trust.h"
#include "core/keys/recovery.h"
#include "testing/server/tests/real_device.h"

namespace velnor::test_server {
namespace {

namespace device = api::device;
const std::string kConv = "ch:team";

/// A conversation of `d` alone, with two messages sent in it.
void start_conversation(Device& d) {
  auto created = d.state().engine.with([](std::unique_ptr<MlsEngine>& e) { return e->create_group(text_bytes(kConv)); });
  ASSERT_TRUE(created) << err(created.error());
  ASSERT_TRUE(d.run(d.state().store->add_conversation(kConv)));
  // It knows its own device as its own, and has nobody else to acknowledge.
  const std::string device = *d.state().device_id.get();
  auto own = d.state().engine.with([&](std::unique_ptr<MlsEngine>& e) {
    return e->sign_attestation(text_bytes(d.state().self_user_id.get()), text_bytes(device));
  });
  ASSERT_TRUE(own) << err(own.error());
  ASSERT_TRUE(d.run(api::trust_api::check_identity_change(d.state(), device, *own)));
  ASSERT_TRUE(d.run(api::trust_api::acknowledge_send(d.state(), kConv)));
  for (const char* text : {"one", "two"}) {
    auto sent = d.run(api::messaging::send_message(d.state(), kConv, text));
    ASSERT_TRUE(sent) << err(sent.error());
  }
  d.poll();
}

std::vector<std::string> bodies(Device& d) {
  auto stored = d.run(d.state().store->list_messages(kConv, 0));
  EXPECT_TRUE(stored);
  std::vector<std::string> out;
  if (stored) {
    for (const WireMessage& m : *stored) out.push_back(m.body);
  }
  return out;
}

TEST(BackupScenario, ANewDeviceRecoversWithThePhraseAndRestoresTheBackup) {
  Router router;
  Device first(router);
  ASSERT_TRUE(first.run(device::register_device(first.state(), "alice", "desk")));
  auto phrase = generate_recovery_phrase();
  ASSERT_TRUE(phrase);
  const std::string words(phrase->begin(), phrase->end());
  ASSERT_TRUE(first.run(device::finish_registration(first.state(), words)));
  start_conversation(first);
  auto usage = first.run(api::backup::backup_messages_now(first.state()));
  ASSERT_TRUE(usage) << err(usage.error());
  EXPECT_EQ(usage->conversations, 1u);
  auto status = first.run(api::backup::message_backup_status(first.state()));
  ASSERT_TRUE(status) << err(status.error());
  EXPECT_EQ(status->conversations, 1u);
  EXPECT_EQ(status->bytes, usage->bytes);

  // A new device with no other device online to approve it.
  Device later(router);
  ASSERT_TRUE(later.run(device::register_device(later.state(), "alice", "laptop")));
  EXPECT_FALSE(core_is_approved(later.state()));
  const auto wrong = later.run(device::recover_approve(later.state(), "not the phrase"));
  EXPECT_EQ(wrong ? std::string() : err(wrong.error()),
            "crypto error: blob decryption failed (wrong key or tampered ciphertext)");
  EXPECT_FALSE(core_is_approved(later.state()));

  auto recovered = later.run(device::recover_approve(later.state(), words));
  ASSERT_TRUE(recovered) << err(recovered.error());
  EXPECT_TRUE(core_is_approved(later.state()));
  EXPECT_EQ(later.fingerprint(), first.fingerprint());
  EXPECT_TRUE(later.state().self_group_id.get());
  EXPECT_EQ(bodies(later), (std::vector<std::string>{"one", "two"}));

  // Restarted, it is still approved and still holds the account identity.
  later.close();
  later.open(true);
  ASSERT_TRUE(later.run(device::resume(later.state())));
  EXPECT_TRUE(core_is_approved(later.state()));
  EXPECT_EQ(later.fingerprint(), first.fingerprint());
  auto again = later.run(api::backup::restore_message_backup(later.state(), kConv));
  ASSERT_TRUE(again) << err(again.error());
  EXPECT_EQ(again->messages, 0u);  // nothing new: the messages are there already
}

TEST(BackupScenario, HistoryMovesBetweenTwoOwnDevices) {
  Router router;
  Device first(router);
  ASSERT_TRUE(first.run(device::register_device(first.state(), "bob", "desk")));
  start_conversation(first);

  Device later(router);
  auto later_id = later.run(device::register_device(later.state(), "bob", "laptop"));
  ASSERT_TRUE(later_id) << err(later_id.error());
  const auto asked = approval_in(first.poll());
  ASSERT_TRUE(asked);
  ASSERT_TRUE(first.run(device::approve(first.state(), asked->request_id)));
  later.poll();
  ASSERT_TRUE(core_is_approved(later.state()));
  // In the conversation from now on, without its earlier messages.
  EXPECT_EQ(later.members(kConv).size(), 2u);
  EXPECT_TRUE(bodies(later).empty());

  // No server backup holds it: the request goes to the own devices, which answer from their poll.
  ASSERT_TRUE(later.run(api::messaging::request_history(later.state(), std::nullopt)));
  first.poll();
  later.poll();
  EXPECT_EQ(bodies(later), (std::vector<std::string>{"one", "two"}));

  // A transfer to the device sends the same history again; nothing is stored twice.
  ASSERT_TRUE(first.run(api::messaging::transfer_history(first.state(), *later_id, 0, 0)));
  later.poll();
  EXPECT_EQ(bodies(later), (std::vector<std::string>{"one", "two"}));
}

}  // namespace
}  // namespace velnor::test_server
