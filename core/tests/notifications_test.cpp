// Push registration and the settings sync against the scripted transport and the recording engine; the
// synced document merged by a second device.

#include "core/api/notifications.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/api/core_services_impl.h"
#include "core/api/settings_ops.h"
#include "core/content/wire_content.h"
#include "core/settings/settings_changes.h"
#include "crypto/tests/test_hex.h"
#include "testing/core/core_fixture.h"
#include "testing/core/run_op.h"

namespace velnor {
namespace {

using testing::CoreFixture;
using testing::end_of_stream;
using testing::frame_of;
using testing::run_op;
namespace notify = api::notifications;
using crypto::testing::hex;

// Success maps to an empty string, so a table row can state success or the exact error in one
// field.
std::string error_text(const CoreResult<void>& r) { return r ? std::string() : core_error_text(r.error()); }

TEST(PushRequests, ExactBodiesAndReplies) {
  // Each row scripts the replies handed out once the request is sent, then gives the bytes
  // expected on the wire and the resulting error text. An empty text means the call succeeded.
  struct Case {
    const char* name;
    bool test_push;
    std::string platform, token;
    std::vector<testing::ScriptItem> replies;
    std::string bytes;
    std::string text;
  };
  // A reply of the expected type can still be a failure: when it carries a message, that message
  // becomes the error text with no prefix. A refusal or a closed link instead produces text naming
  // the request that was being awaited.
  const std::vector<Case> cases = {
      {"token registered", false, "fcm", "tok", {frame_of(proto::PushTokenRegistered{})}, "9a040a0a0366636d1203746f6b", ""},
      {"empty platform and token: body of length 0", false, "", "", {frame_of(proto::PushTokenRegistered{})},
       "9a0400", ""},
      {"registration error", false, "apns", "t", {frame_of(proto::PushTokenRegistered{"unknown platform"})},
       "9a04090a046170 6e731201 74", "unknown platform"},
      {"registration refused", false, "", "", {frame_of(proto::RequestRejected{})}, "9a0400",
       "request refused (register push token)"},
      {"test push sent", true, "", "", {frame_of(proto::TestPushResult{})}, "a20400", ""},
      {"test push error", true, "", "", {frame_of(proto::TestPushResult{"no token registered"})}, "a20400",
       "no token registered"},
      {"link ends", true, "", "", {end_of_stream()}, "a20400", "transport error: closed awaiting test push"},
  };
  for (const Case& c : cases) {
    // A new fixture for each row keeps sent_bytes to that row's single request.
    CoreFixture fx;
    fx.transport->on_send(c.replies);
    auto r = c.test_push ? run_op(notify::test_push(*fx.state))
                         : run_op(notify::register_push_token(*fx.state, c.platform, c.token));
    EXPECT_EQ(error_text(r), c.text) << c.name;
    // Has to be an ASSERT, because the code below indexes element 0.
    ASSERT_EQ(fx.transport->sent_bytes().size(), 1u) << c.name;
    std::string want = c.bytes;
    // Expected bytes may be spaced for reading; the spaces are removed before the comparison with
    // the hex output.
    std::erase(want, ' ');
    EXPECT_EQ(hex(fx.transport->sent_bytes()[0]), want) << c.name;
  }
}

TEST(PushRequests, FailedSendReadsNothing) {
  CoreFixture fx;
  fx.transport->fail_sends(CoreError::transport("not connected"));
  EXPECT_EQ(error_text(run_op(notify::register_push_token(*fx.state, "fcm", "tok"))), "transport error: not connected");
  // The operation must return as soon as the send fails; going on to read would mean waiting for
  // an answer to a request that never left.
  EXPECT_EQ(fx.transport->recv_calls(), 0u);
}

/// A device with a device id, its own-devices group and one changed setting.
struct SyncingDevice {
  CoreFixture fx;
  // The clock captures now by value, so it outlives the constructor argument. It stands still,
  // giving every change the same time until a test installs another clock.
  explicit SyncingDevice(std::uint64_t now = 1'000) {
    fx.state->clock = [now] { return now; };
    fx.state->device_id.set("dev-a");
    fx.state->self_group_id.set("self:ab12");
  }
};

// Each row takes away one precondition. Lacking a group or a change, the sync succeeds and does
// nothing; lacking a device id, it is an error. The empty engine call list shows that all three
// are settled before any encryption.
TEST(SettingsSync, SendsNothingOrFailsBeforeEncrypting) {
  struct Case {
    const char* name;
    bool self_group, changed, device_id;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"no own-devices group yet", false, true, true, ""},
      {"settings never changed", true, false, true, ""},
      {"before registration", true, true, false, "unauthorized"},
  };
  for (const Case& c : cases) {
    CoreFixture fx;
    if (c.self_group) fx.state->self_group_id.set("self:ab12");
    if (c.changed) run_op(core_set_default_level(*fx.state, "mentions"));
    if (c.device_id) fx.state->device_id.set("dev-a");
    EXPECT_EQ(error_text(run_op(notify::sync_settings(*fx.state))), c.text) << c.name;
    EXPECT_TRUE(fx.engine->calls.empty()) << c.name;
    EXPECT_TRUE(fx.transport->sent_frames().empty()) << c.name;
  }
}

TEST(SettingsSync, EngineAndSendFailuresAreTheResult) {
  SyncingDevice a;
  // A change has to exist first, or the sync would succeed early and never reach the engine.
  run_op(core_set_default_level(*a.fx.state, "mentions"));
  a.fx.engine->failures.emplace("encrypt", CoreError::crypto("no group"));
  EXPECT_EQ(error_text(run_op(notify::sync_settings(*a.fx.state))), "crypto error: no group");
  EXPECT_TRUE(a.fx.transport->sent_frames().empty());

  // The scripted encrypt failure stays in place until cleared, and the send failure can be reached
  // only once encryption succeeds.
  a.fx.engine->failures.clear();
  a.fx.transport->fail_sends(CoreError::transport("not connected"));
  EXPECT_EQ(error_text(run_op(notify::sync_settings(*a.fx.state))), "transport error: not connected");
}

TEST(SettingsSync, SendsTheWholeDocumentToTheOwnDevicesGroup) {
  SyncingDevice a(5'000);
  run_op(core_set_sound_prefs(*a.fx.state, false, "bell"));
  // Scripted ciphertext lets the payload check below tell the engine's output apart from the
  // plaintext that went in.
  a.fx.engine->encrypted = {9, 8, 7};
  ASSERT_TRUE(run_op(notify::sync_settings(*a.fx.state)));

  // The engine records each plaintext as a pair of group id and bytes, so the content can be
  // examined as it was before encryption.
  ASSERT_EQ(a.fx.engine->plaintexts.size(), 1u);
  EXPECT_EQ(a.fx.engine->plaintexts[0].first, "self:ab12");
  const auto& plain = a.fx.engine->plaintexts[0].second;
  // The view borrows the engine's recorded bytes without copying, so that record must stay
  // untouched while parsing runs.
  auto content = parse_wire_content_json(std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()));
  ASSERT_TRUE(content);
  EXPECT_EQ(content->id, "");
  EXPECT_EQ(content->text, "");
  ASSERT_TRUE(content->settings_sync);
  EXPECT_EQ(*content->settings_sync, core_export_user_settings(*a.fx.state)) << "unchanged registers included";
  // Comparing against content that holds nothing but the settings catches stray fields without
  // naming each one.
  WireContent only_settings;
  only_settings.settings_sync = content->settings_sync;
  EXPECT_EQ(*content, only_settings) << "no other field";

  ASSERT_EQ(a.fx.transport->sent_frames().size(), 1u);
  // get_if gives null when the frame holds another kind of request, so the pointer is checked
  // before the fields are read.
  const auto* m = a.fx.transport->sent_frames()[0].request->get_if<proto::MlsMessage>();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->group_id, "self:ab12");
  EXPECT_EQ(m->sender_device, "dev-a");
  EXPECT_EQ(m->content_type, 4);
  EXPECT_EQ(m->payload, (proto::Bytes{9, 8, 7}));
  EXPECT_EQ(m->epoch, 0u);
  // The send time comes from the device clock, fixed at 5'000 above.
  EXPECT_EQ(m->sent_at, 5'000);
  EXPECT_TRUE(m->recipient_devices.empty() && m->added_devices.empty() && m->removed_devices.empty());
  EXPECT_EQ(m->client_tag, "");
  EXPECT_FALSE(m->ephemeral);
  EXPECT_EQ(a.fx.transport->recv_calls(), 0u) << "no reply is awaited";
}

TEST(SettingsSync, TheReceivingDeviceMergesRegisterByRegister) {
  // Device A changes the sound at t=2000; device B changed the default level later, at t=3000, and the
  // sound earlier, at t=1000.
  SyncingDevice a(2'000);
  run_op(core_set_sound_prefs(*a.fx.state, false, "bell"));
  SyncingDevice b(1'000);
  // Replaces the id given by the constructor, and must come before the changes: each register
  // keeps the device that wrote it, and the last checks look for dev-b there.
  b.fx.state->device_id.set("dev-b");
  run_op(core_set_sound_prefs(*b.fx.state, true, "ding"));
  // Moving the clock forward stamps only the level change with 3'000; the sound registers keep
  // 1'000.
  b.fx.state->clock = [] { return std::uint64_t{3'000}; };
  run_op(core_set_default_level(*b.fx.state, "nothing"));

  ASSERT_TRUE(run_op(new_core_services()->sync_settings(*a.fx.state))) << "the product's services sync";
  // B is handed the plaintext recorded by A's engine, so the test covers the merge and not the
  // delivery. Using at() throws if nothing was encrypted.
  const auto& plain = a.fx.engine->plaintexts.at(0).second;
  const DecodedContent received = parse_wire_content(plain);
  ASSERT_TRUE(received.settings_sync);

  // The merge goes one way: B takes A's sound because 2'000 beats 1'000, and keeps its own level
  // because A never changed that register.
  core_merge_received_settings(b.fx.state->user_settings, *received.settings_sync);
  // A copy, not a reference, so it still holds the first result when the second merge is compared
  // with it.
  const UserSettings merged = b.fx.state->user_settings.get();
  const UserSettings from_a = a.fx.state->user_settings.get();
  EXPECT_EQ(merged.play_sound, from_a.play_sound) << "the later sound change wins";
  EXPECT_EQ(merged.sound_choice, from_a.sound_choice);
  EXPECT_EQ(merged.default_level.device, "dev-b") << "the later level change stays";

  // The same document arriving again changes nothing.
  core_merge_received_settings(b.fx.state->user_settings, *received.settings_sync);
  EXPECT_TRUE(user_settings_equal(b.fx.state->user_settings.get(), merged));
}

}  // namespace
}  // namespace velnor
