// The backup and history arms: each carries its payload into its operation and the operation's result
// (or error text) into its reply.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/api/local_state.h"
#include "core/api/settings_ops.h"
#include "core/content/wire_content.h"
#include "native/tests/dispatch_test_support.h"
#include "testing/core/core_fixture.h"

namespace velnor {
namespace {

using testing::CoreFixture;
using testing::frame_of;
using testing::serve;
using std::string;

struct Registered : CoreFixture {
  Registered() {
    state->device_id.set(string("d1"));
    state->self_user_id.set(string("u1"));
    state->self_group_id.set(string("self:g"));
    store->identity_secret = std::vector<std::uint8_t>{'s'};
  }
};

TEST(BackupArms, MessageBackupCommands) {
  Registered f;
  f.transport->on_send({frame_of(proto::MessageBackupDeleted{2})});
  const auto settings = serve<commands::SetMessageBackup>(*f.state, false);
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_EQ(*settings, core_export_user_settings(*f.state));
  EXPECT_FALSE(core_is_message_backup_enabled(*f.state));

  // No stored conversation: nothing to upload.
  EXPECT_EQ(serve<commands::BackupMessagesNow>(*f.state).value(), (commands::BackupUsage{0, 0}));
  f.transport->on_send({frame_of(proto::MessageBackupList{{{"dm:a", 9, 4}}, true, 100, 10})});
  EXPECT_EQ(serve<commands::MessageBackupStatus>(*f.state).value(), (commands::BackupStatus{false, true, 1, 9, 4, 100, "", 0}));
  f.transport->on_send({frame_of(proto::IdentityBackup{"", false})});
  EXPECT_EQ(serve<commands::RecoverApprove>(*f.state, string("words")).error(),
            "no recovery backup on the server for this account");
  EXPECT_EQ(f.transport->sent_frames().size(), 3u);
}

TEST(BackupArms, RegistrationEndAndIdentityBackup) {
  Registered f;
  // Not the account's first device: nothing to back up.
  EXPECT_TRUE(serve<commands::Register>(*f.state, string("words")));
  EXPECT_TRUE(f.transport->sent_frames().empty());
  f.state->first_device = true;
  EXPECT_TRUE(serve<commands::Register>(*f.state, string("words")));
  EXPECT_TRUE(serve<commands::BackupIdentity>(*f.state, string("words")));
  ASSERT_EQ(f.transport->sent_frames().size(), 2u);
  EXPECT_TRUE(f.transport->sent_frames()[1].request->get_if<proto::BackupIdentityRequest>());
}

TEST(BackupArms, HistoryCommands) {
  Registered f;
  f.store->identity_secret.reset();  // the restore fails quietly
  // An empty conversation asks for all of them: the own devices are refreshed first.
  f.transport->on_send({frame_of(proto::MyDeviceList{})});
  EXPECT_TRUE(serve<commands::RequestHistory>(*f.state, string("")));
  const auto& sent = f.transport->sent_frames();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_TRUE(sent[0].request->get_if<proto::ListMyDevicesRequest>());
  ASSERT_TRUE(sent[1].request->get_if<proto::MlsMessage>());
  EXPECT_TRUE(serve<commands::TransferHistory>(*f.state, string("d2"), std::uint32_t{5}, std::int64_t{0}));
  f.state->device_id.set(std::nullopt);
  EXPECT_EQ(serve<commands::TransferHistory>(*f.state, string("d2"), std::uint32_t{5}, std::int64_t{0}).error(),
            "unauthorized");
}

}  // namespace
}  // namespace velnor
