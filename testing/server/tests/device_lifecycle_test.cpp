// The device lifecycle with real engines on real profile databases, through the protocol test server: a
// first device registers and founds its self group; a later device of the same user asks for approval,
// is approved and joins the self group; both resume after their databases are closed and reopened,
// online and offline; an unapproved device stays unapproved across a restart.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/api/approval.h"
#include "core/api/devices.h"
#include "core/api/handshake.h"
#include "core/api/local_state.h"
#include "core/api/registration.h"
#include "core/api/resume.h"
#include "testing/server/tests/real_device.h"

namespace velnor::test_server {
namespace {

namespace device = api::device;

TEST(DeviceLifecycle, RegisterApproveJoinAndResume) {
  Router router;
  Device first(router);
  auto first_id = first.run(device::register_device(first.state(), "alice", "desk"));
  ASSERT_TRUE(first_id) << err(first_id.error());
  EXPECT_TRUE(core_is_approved(first.state()));
  EXPECT_TRUE(core_is_first_device(first.state()));
  const std::optional<std::string> self_group = first.state().self_group_id.get();
  ASSERT_TRUE(self_group);
  EXPECT_EQ(first.members(*self_group), std::vector<std::string>{*first_id});

  Device later(router);
  auto later_id = later.run(device::register_device(later.state(), "alice", "laptop"));
  ASSERT_TRUE(later_id) << err(later_id.error());
  EXPECT_FALSE(core_is_approved(later.state()));
  const std::string later_fp = later.fingerprint();
  EXPECT_NE(later_fp, first.fingerprint());  // its own identity key until it takes the account's

  // The first device sees the request and approves it.
  const auto asked = approval_in(first.poll());
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->device_id, *later_id);
  EXPECT_EQ(asked->fingerprint, later_fp);
  auto approved = first.run(device::approve(first.state(), asked->request_id));
  ASSERT_TRUE(approved) << err(approved.error());
  EXPECT_EQ(first.members(*self_group), (std::vector<std::string>{*first_id, *later_id}));

  // The later device joins the self group (once its members' attestations prove them its own) and
  // learns it is approved.
  later.poll();
  EXPECT_TRUE(core_is_approved(later.state()));
  EXPECT_EQ(later.state().self_group_id.get(), self_group);
  EXPECT_EQ(later.members(*self_group), (std::vector<std::string>{*first_id, *later_id}));
  // The identity the first device handed over with its Welcome, before the attestations came, is taken.
  EXPECT_EQ(later.fingerprint(), first.fingerprint());

  // Both restart: the first online, the later one offline until its next reconnect.
  first.close();
  later.close();
  first.open(true);
  later.open(false);
  auto first_again = first.run(device::resume(first.state()));
  ASSERT_TRUE(first_again) << err(first_again.error());
  EXPECT_EQ(*first_again, first_id);
  EXPECT_EQ(first.state().self_group_id.get(), self_group);
  EXPECT_EQ(first.members(*self_group), (std::vector<std::string>{*first_id, *later_id}));

  auto later_again = later.run(device::resume(later.state()));
  ASSERT_TRUE(later_again) << err(later_again.error());
  EXPECT_EQ(*later_again, later_id);
  EXPECT_TRUE(core_is_approved(later.state()));
  EXPECT_TRUE(later.state().resume_on_reconnect.load());
  EXPECT_EQ(later.state().self_group_id.get(), self_group);
  later.link().set_online(true);
  const ReconnectDeviceSteps steps = device::reconnect_device_steps();
  auto caught_up = later.run(reconnect_and_resume(later.state(), steps));
  ASSERT_TRUE(caught_up) << err(caught_up.error());
  EXPECT_FALSE(later.state().resume_on_reconnect.load());
  EXPECT_EQ(later.state().self_group_id.get(), self_group);

  // The group still works after the restart: a message of one is read by the other.
  auto sealed = first.state().engine.with([&](std::unique_ptr<MlsEngine>& e) { return e->encrypt(text_bytes(*self_group), text_bytes("hi")); });
  ASSERT_TRUE(sealed);
  auto opened = later.state().engine.with([&](std::unique_ptr<MlsEngine>& e) { return e->decrypt(text_bytes(*self_group), *sealed); });
  ASSERT_TRUE(opened) << err(opened.error());
  EXPECT_EQ(opened->sender, *first_id);
}

TEST(DeviceLifecycle, AnUnapprovedDeviceStaysUnapprovedAcrossARestart) {
  Router router;
  Device first(router);
  ASSERT_TRUE(first.run(device::register_device(first.state(), "bob", "desk")));
  Device later(router);
  auto later_id = later.run(device::register_device(later.state(), "bob", "phone"));
  ASSERT_TRUE(later_id);
  EXPECT_FALSE(core_is_approved(later.state()));
  for (bool online : {true, false}) {
    SCOPED_TRACE(online ? "online" : "offline");
    later.close();
    later.open(online);
    auto resumed = later.run(device::resume(later.state()));
    ASSERT_TRUE(resumed) << err(resumed.error());
    EXPECT_EQ(*resumed, later_id);
    EXPECT_FALSE(core_is_approved(later.state()));
    EXPECT_FALSE(later.state().self_group_id.get());  // the repair founds no group for an unapproved device
  }
}

}  // namespace
}  // namespace velnor::test_server
