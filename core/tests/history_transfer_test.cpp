// History between the account's own devices against the scripted server: asking (the server's backup
// first, then the own devices) and sending one bundle per shared conversation.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/api/history_transfer.h"
#include "core/content/sub_records.h"
#include "core/content/wire_content.h"
#include "core/keys/backup_blob.h"
#include "core/tests/lifecycle_fixture.h"
#include "core/tests/op_test_support.h"
#include "proto/client_frame.h"
#include "testing/core/run_op.h"

namespace velnor {
namespace {

using testing::frame_of;
using testing::run_op;
namespace messaging = api::messaging;
using Bytes = std::vector<std::uint8_t>;

using testing::err;
using testing::outcome;

WireMessage message_at(std::string id, std::int64_t sent_at) {
  WireMessage m;
  m.id = std::move(id);
  m.sender = "d1";
  m.sent_at = sent_at;
  return m;
}

struct HistoryFixture : testing::LifecycleFixture {
  HistoryFixture() {
    registered("d1", "u1");
    state->self_group_id.set(std::string("self:g"));
  }
  /// The contents encrypted for the own-devices group, in order.
  std::vector<WireContent> self_group_contents() {
    std::vector<WireContent> out;
    // The engine keeps what it was asked to encrypt since the start of the test, so the results
    // here and in bundles grow with each call, and the counts in the tests are totals. A plaintext
    // for another group fails the test at this point.
    for (const auto& [group, bytes] : engine->plaintexts) {
      EXPECT_EQ(group, "self:g");
      auto content = parse_wire_content_json(std::string(bytes.begin(), bytes.end()));
      EXPECT_TRUE(content);
      if (content) out.push_back(std::move(*content));
    }
    return out;
  }
  // Content without a history bundle fails the test and is left out. The text of a bundle has to
  // be readable, as the result is dereferenced at once.
  std::vector<HistoryBundle> bundles() {
    std::vector<HistoryBundle> out;
    for (const WireContent& c : self_group_contents()) {
      EXPECT_TRUE(c.history_sync);
      if (c.history_sync) out.push_back(*read_history_bundle(*c.history_sync));
    }
    return out;
  }
};

TEST(RequestHistory, TheServersBackupFirst) {
  HistoryFixture fx;
  // The restore needs this secret in the store. The same byte derives the key below, so the blob
  // can be opened, and the conversation id likewise agrees in the bundle, the sealing and the
  // reply.
  fx.store->identity_secret = Bytes{'s'};
  auto key = *derive_backup_key(Bytes{'s'});
  const std::string conv = "dm:a";
  const std::string text = backup_bundle_to_json(HistoryBundle{conv, {message_at("m1", 1)}});
  auto blob = *seal_backup_blob(std::span<const std::uint8_t, 32>(key.data(), 32),
                                std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(conv.data()),
                                                              conv.size()),
                                text);
  fx.transport->on_send({frame_of(proto::MessageBackup{conv, blob, true, 1}, "control")});
  ASSERT_TRUE(run_op(messaging::request_history(*fx.state, conv)));
  // Restored from the backup: the own devices are not asked.
  EXPECT_EQ(fx.sent_tags(), std::vector<std::uint32_t>{133});
  EXPECT_EQ(fx.store->messages[conv].size(), 1u);
}

TEST(RequestHistory, AsksTheOwnDevicesWhenTheBackupBringsNothing) {
  HistoryFixture fx;  // no account identity: the restore fails, which is not reported
  // Answers the refresh of the device list, which is the first frame sent here: without an
  // identity no backup request goes out.
  fx.transport->on_send({frame_of(proto::MyDeviceList{}, "control")});
  ASSERT_TRUE(run_op(messaging::request_history(*fx.state, std::nullopt)));
  // The own devices refreshed first, then the request through the own-devices group.
  ASSERT_EQ(fx.sent_tags(), (std::vector<std::uint32_t>{37, 6}));
  const auto* sent = fx.sent<proto::MlsMessage>(1);
  EXPECT_EQ(sent->group_id, "self:g");
  EXPECT_EQ(sent->content_type, 4);
  const auto contents = fx.self_group_contents();
  ASSERT_EQ(contents.size(), 1u);
  EXPECT_EQ(contents[0].history_request, R"({"conv":null})");
  EXPECT_EQ(contents[0].id, "");
  EXPECT_EQ(contents[0].text, "");

  // One conversation: no refresh, the conversation named.
  ASSERT_TRUE(run_op(messaging::request_history(*fx.state, std::string("dm:a"))));
  // Two frames from the first request plus one: naming a conversation spares the refresh.
  EXPECT_EQ(fx.sent_tags().size(), 3u);
  EXPECT_EQ(fx.self_group_contents().at(1).history_request, R"({"conv":"dm:a"})");
}

TEST(HistoryTransfer, SendsOneBundlePerConversationSharedWithTheTarget) {
  HistoryFixture fx;
  // Of these, dm:a and ch:b go out. The self:, open: and udm: entries are skipped by their prefix,
  // dm:not-shared for its members and gdm:empty because it has no messages.
  fx.store->conversations = {"self:g", "self:other", "open:o", "udm:u", "dm:not-shared", "dm:a", "ch:b", "gdm:empty"};
  // Each one first gets both devices and a message, so that for self:other, open:o and udm:u
  // nothing but the prefix is left as the reason to skip them.
  for (const char* c : {"self:other", "open:o", "udm:u", "dm:not-shared", "dm:a", "ch:b", "gdm:empty"}) {
    fx.engine->identities[c] = {"d1", "d2"};
    fx.store->messages[c] = {message_at(std::string(c) + "#1", 10)};
  }
  fx.engine->identities["dm:not-shared"] = {"d1"};
  fx.store->messages["gdm:empty"].clear();
  fx.store->messages["ch:b"].push_back(message_at("ch:b#2", 20));
  // Zero for the time and for the count sets no limit: both messages of ch:b, sent at 10 and 20,
  // are in its bundle.
  ASSERT_TRUE(run_op(messaging::transfer_history(*fx.state, "d2", 0, 0)));
  const auto bundles = fx.bundles();
  // The bundles follow the store's order of conversations; sorted by name, ch:b would come first.
  ASSERT_EQ(bundles.size(), 2u);
  EXPECT_EQ(bundles[0].conv, "dm:a");
  EXPECT_EQ(bundles[0].messages, fx.store->messages["dm:a"]);
  EXPECT_EQ(bundles[1].conv, "ch:b");
  EXPECT_EQ(bundles[1].messages.size(), 2u);
  EXPECT_EQ(fx.sent_tags(), (std::vector<std::uint32_t>{6, 6}));
}

TEST(HistoryTransfer, LimitsPerConversationAndOneConversationOnly) {
  HistoryFixture fx;
  fx.store->conversations = {"dm:a", "dm:b"};
  for (const char* c : {"dm:a", "dm:b"}) {
    fx.engine->identities[c] = {"d1", "d2"};
    for (int i = 0; i < 5; ++i) fx.store->messages[c].push_back(message_at(std::to_string(i), 100 + i));
  }
  // The newest 3 (2, 3 and 4), less those sent before 103.
  ASSERT_TRUE(run_op(messaging::send_history_bundles(*fx.state, std::string("dm:b"), "d2", 103, 3)));
  auto bundles = fx.bundles();
  ASSERT_EQ(bundles.size(), 1u);
  EXPECT_EQ(bundles[0].conv, "dm:b");
  // The time bound includes itself: of the messages sent at 100 to 104, id 3 at 103 stays and id 2
  // at 102 goes.
  ASSERT_EQ(bundles[0].messages.size(), 2u);
  EXPECT_EQ(bundles[0].messages.front().id, "3");

  // Everything older than the limit time: nothing to send.
  ASSERT_TRUE(run_op(messaging::send_history_bundles(*fx.state, std::nullopt, "d2", 1000, 0)));
  // Still the one bundle of the first call: the newest message, at 104, lies before 1000, and no
  // empty bundle is sent.
  EXPECT_EQ(fx.bundles().size(), 1u);

  // A failed encryption skips its conversation, the others still go.
  fx.engine->failures.emplace("encrypt", CoreError::crypto("no group"));
  // The failed encryption is not reported: the call succeeds, and the total stays at the one frame
  // of the first call.
  ASSERT_TRUE(run_op(messaging::send_history_bundles(*fx.state, std::nullopt, "d2", 0, 0)));
  EXPECT_EQ(fx.sent_tags().size(), 1u);
}

TEST(HistoryTransfer, BeforeRegistrationOrTheOwnDevicesGroup) {
  HistoryFixture fx;
  fx.state->device_id.set(std::nullopt);
  EXPECT_EQ(outcome(run_op(messaging::transfer_history(*fx.state, "d2", 0, 0))), "unauthorized");
  EXPECT_EQ(outcome(run_op(messaging::request_history(*fx.state, std::string("dm:a")))), "unauthorized");
  // The device id is still unset here, yet both calls now succeed without sending anything: a
  // missing own-devices group is looked for first and is no error.
  fx.state->self_group_id.set(std::nullopt);
  EXPECT_EQ(outcome(run_op(messaging::transfer_history(*fx.state, "d2", 0, 0))), "");
  EXPECT_EQ(outcome(run_op(messaging::request_history(*fx.state, std::string("dm:a")))), "");
  EXPECT_TRUE(fx.engine->plaintexts.empty());
}

}  // namespace
}  // namespace velnor
