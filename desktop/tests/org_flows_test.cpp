// The organisation and custom emoji commands end to end: programs of an organisation admin (alice, one
// the server's configuration names) and a user (bob) over real cores, invoked by name as the page invokes
// them, against the protocol test server; and what reaches the page when the server refuses a request
// without a reason, puts an error in its answer, or ends the connection in place of its answer.

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "desktop/tests/real_core_shell.h"

// A namespace of its own: the test files of a batch share one anonymous namespace, and the flows of the
// other areas have helpers of these names.
namespace velnor::desktop::org_flows {
namespace {

using platform::ReplyOutcome;
using testing::args;
using testing::json_at;
using testing::json_of;
using testing::kind_of;
using testing::member;
using testing::RealCoreShells;
using testing::RealDevice;
using testing::text_of;

const ReplyOutcome kNull{true, "null"};
const ReplyOutcome kNotOrgAdmin{false, "not_org_admin"};

test_server::RouterOptions alice_administers() {
  test_server::RouterOptions options;
  options.org_admins = {"alice"};
  return options;
}

/// The element of the array `list` whose `key` is `value`, or null.
const json::Value* entry_with(const json::Value& list, std::string_view key, const std::string& value) {
  if (!list.is_array()) return nullptr;
  for (const json::Value& e : list.as_array()) {
    if (text_of(e, key) == value) return &e;
  }
  return nullptr;
}

/// The ten arguments of set_org_settings with these values.
std::string settings_args(bool flags, std::uint32_t days, const char* reason) {
  return args({{"giphyEnabled", flags}, {"reportingEnabled", !flags}, {"blobRetentionDays", days},
               {"linkPreviewsEnabled", flags}, {"privatePresenceEnabled", !flags}, {"readReceiptsEnabled", flags},
               {"typingIndicatorsEnabled", !flags}, {"isReadOnly", flags}, {"readOnlyReason", reason},
               {"messageBackupEnabled", flags}});
}

/// Raised from a rewrite, once however often it runs; waited on by the test.
class Signal {
 public:
  void raise() {
    std::call_once(once_, [this] { raised_.set_value(); });
  }
  bool wait() { return seen_.wait_for(testing::kRealCorePatience) == std::future_status::ready; }

 private:
  std::once_flag once_;
  std::promise<void> raised_;
  std::future<void> seen_ = raised_.get_future();
};

/// A reply of the server's (on the stream "control"), the greeting aside.
bool is_reply(const proto::StreamFrame& f) {
  return f.stream_id == "control" && f.payload && f.payload->get_if<proto::ServerHello>() == nullptr;
}

/// The answer to `command` when every reply the server sends `d` meanwhile becomes what `change` makes of it.
ReplyOutcome answer_with_replies_changed(RealCoreShells& net, RealDevice& d, const std::string& command,
                                         const std::string& arguments, std::function<void(proto::StreamFrame&)> change) {
  net.server().router().rewrite_frames_to(d.device_id(), [change](proto::StreamFrame& f) {
    if (is_reply(f)) change(f);
  });
  ReplyOutcome got = d.invoke(command, arguments);
  net.server().router().rewrite_frames_to(d.device_id(), nullptr);
  return got;
}

/// The answer to `command` when the server ends the connection in place of its reply; `d` is connected
/// again afterwards.
ReplyOutcome answer_when_the_connection_ends(RealCoreShells& net, RealDevice& d, const std::string& command,
                                             const std::string& arguments) {
  ReplyOutcome got = answer_with_replies_changed(net, d, command, arguments, [](proto::StreamFrame& f) { f.payload.reset(); });
  EXPECT_EQ(d.invoke("reconnect"), kNull) << "after " << command;
  return got;
}

TEST(OrgCommandsEndToEnd, AdminsDevicesAndOneUser) {
  RealCoreShells net(alice_administers());
  RealDevice& alice = net.first_device("alice");
  RealDevice& bob = net.first_device("bob");
  RealDevice& laptop = net.device();  // a later device of bob's, not yet approved
  const std::string laptop_id = laptop.register_as("bob", "laptop");

  // The seeded admin lists both lists; bob is no admin and may neither list nor change them.
  EXPECT_EQ(alice.invoke("list_org_admins"), (ReplyOutcome{true, R"({"userIds":["alice"],"envSeededUserIds":["alice"]})"}));
  EXPECT_EQ(bob.invoke("list_org_admins"), kNotOrgAdmin);
  EXPECT_EQ(bob.invoke("set_org_admin", args({{"userId", "bob"}, {"grant", true}})), kNotOrgAdmin);

  // Granted, bob is an admin until the grant is taken back; a seeded admin is never revoked.
  EXPECT_EQ(alice.invoke("set_org_admin", args({{"userId", "bob"}, {"grant", true}})), kNull);
  EXPECT_EQ(bob.invoke("list_org_admins"), (ReplyOutcome{true, R"({"userIds":["alice","bob"],"envSeededUserIds":["alice"]})"}));
  EXPECT_EQ(bob.invoke("set_org_admin", args({{"userId", "alice"}, {"grant", false}})), (ReplyOutcome{false, "seeded_admin"}));
  EXPECT_EQ(alice.invoke("set_org_admin", args({{"userId", "carol"}, {"grant", true}})), (ReplyOutcome{false, "unknown_user"}));
  EXPECT_EQ(alice.invoke("set_org_admin", args({{"userId", "bob"}, {"grant", false}})), kNull);
  EXPECT_EQ(alice.invoke("list_org_admins"), (ReplyOutcome{true, R"({"userIds":["alice"],"envSeededUserIds":["alice"]})"}));
  EXPECT_EQ(bob.invoke("list_org_devices"), kNotOrgAdmin);

  // Every user with their devices, in the server's order.
  json::Value users = json_of(alice.invoke("list_org_devices"));
  ASSERT_TRUE(users.is_array() && users.as_array().size() == 2u) << json::to_text(users);
  EXPECT_EQ(text_of(users.as_array()[0], "userId"), "alice");
  const json::Value& bobs = member(users.as_array()[1], "devices");
  ASSERT_TRUE(bobs.is_array() && bobs.as_array().size() == 2u) << json::to_text(users);
  const json::Value& desk = bobs.as_array()[0];
  EXPECT_EQ(text_of(desk, "deviceId"), bob.device_id());
  EXPECT_EQ(text_of(desk, "name"), "desk");
  EXPECT_EQ(json_at(desk, "protocolVersion"), "1");
  EXPECT_TRUE(member(desk, "lastSeenMs").is_number() && member(desk, "registeredMs").is_number()) << json::to_text(desk);
  EXPECT_EQ(json_at(desk, "online"), "true");
  EXPECT_EQ(json_at(desk, "approved"), "true");
  EXPECT_EQ(json_at(bobs.as_array()[1], "approved"), "false") << "the laptop awaits approval";

  // One action on the laptop; the server's words are its own.
  EXPECT_EQ(alice.invoke("org_device_action", args({{"deviceId", laptop_id}, {"action", "revoke"}})), kNull);
  EXPECT_EQ(alice.invoke("org_device_action", args({{"deviceId", laptop_id}, {"action", ""}})),
            (ReplyOutcome{false, "unknown_action"}));
  users = json_of(alice.invoke("list_org_devices"));
  const json::Value* revoked = entry_with(member(users.as_array()[1], "devices"), "deviceId", laptop_id);
  ASSERT_NE(revoked, nullptr) << json::to_text(users);
  EXPECT_EQ(json_at(*revoked, "revoked"), "true");

  // The organisation's view of bob, who administers a workspace of alice's.
  auto workspace = alice.call<commands::CreateWorkspace>(std::string("eng"), std::string("Engineering"), std::string());
  ASSERT_TRUE(workspace) << workspace.error();
  net.server().router().grant_workspace_role(*workspace, "bob", "admin");
  EXPECT_EQ(bob.invoke("get_org_user", args({{"userId", "alice"}})), kNotOrgAdmin);
  EXPECT_EQ(bob.invoke("set_display_name", args({{"displayName", "Bob B"}})), kNull);
  const json::Value detail = json_of(alice.invoke("get_org_user", args({{"userId", "bob"}})));
  EXPECT_EQ(text_of(detail, "userId"), "bob");
  EXPECT_EQ(text_of(detail, "displayName"), "Bob B");
  const json::Value& stats = member(detail, "stats");
  EXPECT_EQ(json_at(stats, "devicesTotal"), "2") << json::to_text(detail);
  EXPECT_EQ(json_at(stats, "devicesActive"), "1");
  EXPECT_EQ(json_at(stats, "devicesRevoked"), "1");
  EXPECT_EQ(json_at(stats, "online"), "true");
  EXPECT_EQ(json_at(stats, "isOrgAdmin"), "false");
  EXPECT_EQ(json_at(stats, "workspaces"), "1");
  EXPECT_EQ(json_at(stats, "workspacesAdminOf"), "1");
  ASSERT_TRUE(member(detail, "devices").is_array()) << json::to_text(detail);
  EXPECT_EQ(member(detail, "devices").as_array().size(), 2u);
  EXPECT_EQ(json_at(detail, "workspaces"),
            R"([{"archived":false,"channelCount":0,"icon":"","name":"Engineering","ownedCount":0,"role":"admin",)"
            R"("secureCount":0,"slug":"eng","workspaceId":")" + *workspace + R"("}])")
      << "keys sorted as read back";
  EXPECT_EQ(json_at(member(json_of(alice.invoke("get_org_user", args({{"userId", "alice"}}))), "stats"), "isEnvAdmin"),
            "true");

  // Purging takes the revoked laptop out; a second purge finds none.
  EXPECT_EQ(alice.invoke("purge_revoked_devices", args({{"userId", "bob"}})), (ReplyOutcome{true, "1"}));
  EXPECT_EQ(alice.invoke("purge_revoked_devices", args({{"userId", "bob"}})), (ReplyOutcome{true, "0"}));
  users = json_of(alice.invoke("list_org_devices"));
  EXPECT_EQ(member(users.as_array()[1], "devices").as_array().size(), 1u) << json::to_text(users);
}

TEST(OrgCommandsEndToEnd, SettingsAndTheGifKey) {
  RealCoreShells net(alice_administers());
  RealDevice& alice = net.first_device("alice");
  RealDevice& bob = net.first_device("bob");

  // As an organisation that never changed them has them: read receipts, typing notices and link previews on.
  const ReplyOutcome defaults = alice.invoke("get_org_settings");
  EXPECT_EQ(defaults, (ReplyOutcome{true, R"({"giphyEnabled":false,"reportingEnabled":false,"linkPreviewsEnabled":true,)"
                                          R"("giphyKeyed":false,"blobRetentionDays":0,"privatePresenceEnabled":false,)"
                                          R"("readReceiptsEnabled":true,"typingIndicatorsEnabled":true,"isReadOnly":false,)"
                                          R"("readOnlyReason":"","messageBackupEnabled":false})"}));
  EXPECT_EQ(bob.invoke("get_org_settings"), defaults) << "anyone reads them";
  EXPECT_EQ(bob.invoke("set_org_settings", settings_args(true, 30, "x")), kNotOrgAdmin);

  // Written, answered as the server holds them, read by bob and told to his device.
  const ReplyOutcome written = alice.invoke("set_org_settings", settings_args(true, 4294967295u, " audit "));
  EXPECT_EQ(written, (ReplyOutcome{true, R"({"giphyEnabled":true,"reportingEnabled":false,"linkPreviewsEnabled":true,)"
                                         R"("giphyKeyed":false,"blobRetentionDays":4294967295,"privatePresenceEnabled":false,)"
                                         R"("readReceiptsEnabled":true,"typingIndicatorsEnabled":false,"isReadOnly":true,)"
                                         R"("readOnlyReason":" audit ","messageBackupEnabled":true})"}));
  EXPECT_EQ(bob.invoke("get_org_settings"), written);
  auto told = bob.poll_until([](const json::Value& e) { return kind_of(e) == "orgSettings"; });
  ASSERT_TRUE(told) << "bob's device was not told of the new settings";
  EXPECT_EQ(json_at(*told, "settings"), json::to_text(json_of(written))) << "the same record";

  // The key reaches the server; the page learns only that one is held, and no line of this side names it.
  const std::string key = "gk-3f9a-secret";
  ::testing::internal::CaptureStderr();
  const ReplyOutcome keyed = alice.invoke("set_giphy_key", args({{"apiKey", key}}));
  const ReplyOutcome refused = bob.invoke("set_giphy_key", args({{"apiKey", key}}));
  const std::string lines = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(keyed.ok) << keyed.body;
  EXPECT_EQ(json_at(json_of(keyed), "giphyKeyed"), "true");
  EXPECT_EQ(keyed.body.find(key), std::string::npos) << keyed.body;
  EXPECT_EQ(refused, kNotOrgAdmin);
  EXPECT_EQ(lines.find(key), std::string::npos) << lines;
  EXPECT_EQ(json_at(json_of(bob.invoke("get_org_settings")), "giphyKeyed"), "true");
  // An empty key takes it away.
  EXPECT_EQ(json_at(json_of(alice.invoke("set_giphy_key", args({{"apiKey", ""}}))), "giphyKeyed"), "false");
}

TEST(OrgCommandsEndToEnd, EmojiSetListedAndDeleted) {
  RealCoreShells net(alice_administers());
  RealDevice& alice = net.first_device("alice");
  RealDevice& bob = net.first_device("bob");
  auto workspace = alice.call<commands::CreateWorkspace>(std::string("eng"), std::string("Engineering"), std::string());
  ASSERT_TRUE(workspace) << workspace.error();
  const std::string ws = *workspace;
  net.server().router().grant_workspace_role(ws, "bob", "member");

  EXPECT_EQ(alice.invoke("list_custom_emojis", args({{"workspaceId", ws}})), (ReplyOutcome{true, "[]"}));
  const std::string image = "data:image/png;base64,iVBORw0KGgo=";
  EXPECT_EQ(alice.invoke("set_custom_emoji", args({{"workspaceId", ws}, {"name", "parrot"}, {"image", image}})), kNull);
  EXPECT_EQ(alice.invoke("set_custom_emoji", args({{"workspaceId", ws}, {"name", "blank"}, {"image", ""}})), kNull);
  EXPECT_EQ(bob.invoke("set_custom_emoji", args({{"workspaceId", ws}, {"name", "mine"}, {"image", "x"}})),
            (ReplyOutcome{false, "not_authorized"}));

  // A member lists them, in the server's order, each as it was stored.
  const json::Value listed = json_of(bob.invoke("list_custom_emojis", args({{"workspaceId", ws}})));
  ASSERT_TRUE(listed.is_array() && listed.as_array().size() == 2u) << json::to_text(listed);
  EXPECT_EQ(text_of(listed.as_array()[0], "name"), "blank");
  const json::Value& parrot = listed.as_array()[1];
  EXPECT_EQ(text_of(parrot, "image"), image);
  EXPECT_EQ(text_of(parrot, "createdBy"), "alice");
  EXPECT_TRUE(member(parrot, "createdAt").is_number()) << json::to_text(parrot);
  EXPECT_EQ(text_of(parrot, "workspaceId"), ws);
  EXPECT_EQ(alice.invoke("list_custom_emojis", args({{"workspaceId", "ws-none"}})), (ReplyOutcome{false, "unknown workspace"}));

  EXPECT_EQ(alice.invoke("delete_custom_emoji", args({{"workspaceId", ws}, {"name", "parrot"}})), kNull);
  EXPECT_EQ(alice.invoke("delete_custom_emoji", args({{"workspaceId", ws}, {"name", "parrot"}})),
            (ReplyOutcome{false, "unknown_emoji"}));
  EXPECT_EQ(alice.invoke("delete_custom_emoji", args({{"workspaceId", ws}, {"name", "blank"}})), kNull);
  EXPECT_EQ(bob.invoke("list_custom_emojis", args({{"workspaceId", ws}})), (ReplyOutcome{true, "[]"}));
}

TEST(OrgCommandsEndToEnd, RefusalsErrorsAndClosedConnectionsReachThePageByLabel) {
  RealCoreShells net(alice_administers());
  RealDevice& alice = net.first_device("alice");
  auto workspace = alice.call<commands::CreateWorkspace>(std::string("eng"), std::string("Engineering"), std::string());
  ASSERT_TRUE(workspace) << workspace.error();
  const std::string ws = *workspace;
  ASSERT_EQ(alice.invoke("set_custom_emoji", args({{"workspaceId", ws}, {"name", "parrot"}, {"image", "p"}})), kNull);
  struct Case {
    const char* command;
    std::string args;
    const char* label;
  };
  const Case cases[] = {
      {"list_org_admins", "{}", "list org admins"},
      {"set_org_admin", args({{"userId", "alice"}, {"grant", true}}), "set org admin"},
      {"list_org_devices", "{}", "list org devices"},
      {"org_device_action", args({{"deviceId", alice.device_id()}, {"action", "approve"}}), "org device action"},
      {"purge_revoked_devices", args({{"userId", "alice"}}), "purge revoked devices"},
      {"get_org_user", args({{"userId", "alice"}}), "get org user"},
      {"get_org_settings", "{}", "get org settings"},
      {"set_org_settings", settings_args(false, 0, ""), "set org settings"},
      {"set_giphy_key", args({{"apiKey", "k"}}), "set giphy key"},
      {"list_custom_emojis", args({{"workspaceId", ws}}), "list custom emojis"},
      {"set_custom_emoji", args({{"workspaceId", ws}, {"name", "n"}, {"image", "i"}}), "set custom emoji"},
      {"delete_custom_emoji", args({{"workspaceId", ws}, {"name", "n"}}), "delete custom emoji"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(answer_with_replies_changed(net, alice, c.command, c.args,
                                          [](proto::StreamFrame& f) { f.payload->emplace<proto::RequestRejected>(); }),
              (ReplyOutcome{false, std::string("request refused (") + c.label + ")"}));
    EXPECT_EQ(answer_when_the_connection_ends(net, alice, c.command, c.args),
              (ReplyOutcome{false, std::string("transport error: closed awaiting ") + c.label}));
  }

  // An error in an answer fails the command and drops the rest, except for the settings read, which keeps
  // the settings and ignores the error.
  const auto with_error = [](proto::StreamFrame& f) {
    if (auto* list = f.payload->get_if<proto::OrgDeviceList>()) list->error = "org «suspended»";
    if (auto* settings = f.payload->get_if<proto::OrgSettingsResult>()) {
      settings->settings.emplace().giphy_enabled = true;
      settings->error = "org «suspended»";
    }
  };
  EXPECT_EQ(answer_with_replies_changed(net, alice, "list_org_devices", "{}", with_error),
            (ReplyOutcome{false, "org «suspended»"}));
  EXPECT_EQ(json_at(json_of(answer_with_replies_changed(net, alice, "get_org_settings", "{}", with_error)), "giphyEnabled"),
            "true");
  EXPECT_EQ(answer_with_replies_changed(net, alice, "set_giphy_key", args({{"apiKey", "k"}}), with_error),
            (ReplyOutcome{false, "org «suspended»"}));

  // An emoji list naming another workspace is no answer to this workspace's listing: the core waits on, and
  // the frame the server sends next (bob's new settings pushed to alice, made into this workspace's list)
  // answers it.
  RealDevice& bob = net.first_device("bob");
  ASSERT_EQ(alice.invoke("set_org_admin", args({{"userId", "bob"}, {"grant", true}})), kNull);
  auto replied = std::make_shared<Signal>();
  net.server().router().rewrite_frames_to(alice.device_id(), [ws, replied](proto::StreamFrame& f) {
    if (!f.payload) return;
    if (auto* list = f.payload->get_if<proto::CustomEmojiList>()) {
      for (proto::CustomEmoji& e : list->emojis) e.workspace_id = "ws-elsewhere";
      replied->raise();
    } else if (f.payload->get_if<proto::OrgSettingsUpdate>() != nullptr) {
      f.payload->emplace<proto::CustomEmojiList>(
          proto::CustomEmojiList{{proto::CustomEmoji{.name = "pushed", .created_at = -1, .workspace_id = ws}}});
    }
  });
  auto listing = alice.shell().start("list_custom_emojis", shell::testing::TestShell::payload(args({{"workspaceId", ws}})));
  ASSERT_TRUE(replied->wait()) << "the listing never reached the server";
  EXPECT_TRUE(bob.invoke("set_org_settings", settings_args(false, 0, "")).ok);
  EXPECT_EQ(shell::testing::wait_answer(listing),
            (ReplyOutcome{true, R"([{"name":"pushed","image":"","createdBy":"","createdAt":-1,"workspaceId":")" + ws +
                                    R"("}])"}));
  net.server().router().rewrite_frames_to(alice.device_id(), nullptr);
}

}  // namespace
}  // namespace velnor::desktop::org_flows
