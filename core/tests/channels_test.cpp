// The shared conversation steps and the channel operations against the scripted transport: the server
// record's conversion, the exact request bytes, and what each failure leaves behind.

#include "core/api/channels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/api/conversations.h"
#include "core/tests/op_test_support.h"
#include "crypto/tests/test_hex.h"
#include "testing/core/core_fixture.h"
#include "testing/core/run_op.h"

namespace velnor {
namespace {

using crypto::testing::hex;
using testing::CoreFixture;
using testing::frame_of;
using testing::outcome;
using testing::run_op;
namespace conv_api = api::conversations;
using Bytes = std::vector<std::uint8_t>;

/// The hex of one short length-delimited field (tag below 16, text below 128 bytes).
std::string text_field(int tag, std::string_view text) {
  std::string raw;
  // The key byte holds the tag above three bits of wire type, 2 meaning length-delimited: tag 1
  // gives 0x0A and tag 6 gives 0x32. From tag 16 on, the key would need a second byte.
  raw += static_cast<char>(tag << 3 | 2);
  // A length below 128 is its own one-byte varint; a longer text would need a continuation byte
  // that is not written here.
  raw += static_cast<char>(text.size());
  raw += text;
  return hex(raw);
}

/// The hex of a client frame whose request `tag_hex` (its key bytes) carries `body_hex`.
std::string request_hex(std::string_view tag_hex, const std::string& body_hex) {
  // Two hex digits stand for one byte, so the body length is half the string's size. It is written
  // as a single byte, so the body must also stay below 128 bytes.
  return std::string(tag_hex) + hex(std::string(1, static_cast<char>(body_hex.size() / 2))) + body_hex;
}

// A core with a known device, user and clock, so that the requests and records compared below do
// not vary between runs. The helpers read what the scripted transport and the recording engine
// have seen.
struct ChannelFixture : CoreFixture {
  ChannelFixture() {
    state->device_id.set(std::string("d1"));
    state->self_user_id.set(std::string("u1"));
    state->clock = [] { return std::uint64_t{5000}; };
  }
  // The index counts sent frames from 0; at() throws when fewer were sent, which fails the test
  // instead of reading past the end.
  std::string sent_hex(std::size_t i) const { return hex(transport->sent_bytes().at(i)); }
  bool has_group(const std::string& id) const { return engine->epochs.contains(id); }
  std::size_t engine_calls(const std::string& op) const {
    return static_cast<std::size_t>(std::count(engine->calls.begin(), engine->calls.end(), op));
  }
};

// Each field gets a value that differs from its default, so a field the conversion forgets shows
// up as a mismatch. A field added to the record should be set here too, or its loss would go
// unnoticed.
proto::ConversationMeta full_server_record() {
  proto::ConversationMeta m;
  m.id = "ch:1";
  m.kind = "channel";
  m.name = "general";
  m.topic = "news";
  m.member_users = {"u1", "u2"};
  m.workspace_id = "ws:a";
  m.owner_user_id = "u1";
  m.archived = true;
  m.admission = "invite";
  m.channel_admins = {"u2"};
  m.moderators = {"u3"};
  m.mods_only = true;
  m.thread_only = true;
  m.slow_mode_secs = 30;
  m.meeting_gated = true;
  m.decorations_enabled = {"badge"};
  m.decoration_script = "{}";
  m.has_public_view = true;
  m.plugin_policies = {proto::PluginPolicy{"polls", true, "mods", "everyone"}};
  m.focus_mode = true;
  m.focus_viewers = {"u4"};
  m.missing_member_devices = {"d9"};
  m.unsecured_consent = "granted";
  m.unsecured_invitee = "u5";
  m.evicted_member_devices = {"d8"};
  return m;
}

TEST(ConversationMetaOf, CopiesEveryFieldButTheDeviceLists) {
  // The values are given by position and must follow the order in which ConvMeta takes them. The
  // devices d9 and d8 appear nowhere, because the two device lists are not carried over.
  const ConvMeta expected{"ch:1",  "channel", "general", "news",  {"u1", "u2"}, "ws:a",    "u1",
                          true,    "invite",  {"u2"},    {"u3"},  true,         true,      30,
                          true,    {"badge"}, "{}",      true,    {PluginPolicy{"polls", true, "mods", "everyone"}},
                          true,    {"u4"},    "granted", "u5"};
  EXPECT_EQ(conv_api::conv_meta_of(full_server_record()), expected);
  EXPECT_EQ(conv_api::conv_meta_of(proto::ConversationMeta{}), ConvMeta{});
}

TEST(StoreConversationMeta, CachesThenStoresAndKeepsTheCacheWhenTheStoreFails) {
  ChannelFixture fx;
  auto stored = run_op(conv_api::store_conversation_meta(*fx.state, full_server_record()));
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, conv_api::conv_meta_of(full_server_record()));
  EXPECT_EQ(fx.store->conv_meta.at("ch:1"), *stored);
  EXPECT_EQ(fx.state->conv_meta_cache.get().at("ch:1"), *stored);

  proto::ConversationMeta renamed = full_server_record();
  renamed.name = "renamed";
  // The failure is planted after the first store has succeeded, so the store still holds "general"
  // when the second write is refused. The cache is updated before the store is asked, which is why
  // the two differ afterwards.
  fx.store->failures.emplace("put_conv_meta", CoreError::storage("disk full"));
  EXPECT_EQ(outcome(run_op(conv_api::store_conversation_meta(*fx.state, renamed))), "storage error: disk full");
  EXPECT_EQ(fx.state->conv_meta_cache.get().at("ch:1").name, "renamed") << "the newer record replaces the cached one";
  EXPECT_EQ(fx.store->conv_meta.at("ch:1").name, "general");
}

TEST(SendCreateConversation, SendsRequestTenWithoutTopicOrMembersAndAwaitsNothing) {
  ChannelFixture fx;
  ASSERT_EQ(outcome(run_op(conv_api::send_create_conversation(*fx.state, "dm:1", "dm", "", "u2", "ws:a"))), "");
  // 0x52 is request tag 10 with wire type 2 (10 * 8 + 2 = 82). The empty name is left out, so the
  // fields run 1, 2, 5, 6.
  EXPECT_EQ(fx.sent_hex(0), request_hex("52", text_field(1, "dm:1") + text_field(2, "dm") + text_field(5, "u2") +
                                                   text_field(6, "ws:a")));
  // The call returns once the frame is sent; no receive is even attempted, so a refusal by the
  // server would not surface here.
  EXPECT_EQ(fx.transport->recv_calls(), 0u);

  fx.transport->fail_sends(CoreError::transport("down"));
  EXPECT_EQ(outcome(run_op(conv_api::send_create_conversation(*fx.state, "dm:1", "dm", "", "u2", "ws:a"))),
            "transport error: down");
}

TEST(CreateChannel, MakesTheGroupStoresTheIdAndAnnouncesIt) {
  for (const std::string name : {"general", ""}) {
    ChannelFixture fx;
    // Each on_send scripts the frames that answer one send, in the order of the sends. The empty
    // entry is needed for the create request, or the device list would be delivered as its answer.
    fx.transport->on_send({});  // request 10 awaits nothing
    fx.transport->on_send({frame_of(proto::MyDeviceList{})});
    auto id = run_op(conv_api::create_channel(*fx.state, name, "ws:a"));
    ASSERT_TRUE(id) << core_error_text(id.error());
    // The id is made by the client: the prefix "ch:" and 32 more characters.
    ASSERT_EQ(id->size(), 3u + 32u);
    EXPECT_TRUE(id->starts_with("ch:"));
    EXPECT_TRUE(fx.has_group(*id));
    EXPECT_EQ(fx.store->conversations, std::vector<std::string>{*id});
    // The expected bytes drop the whole field for an empty name, key and length included, as
    // opposed to writing a field of length zero.
    const std::string name_field = name.empty() ? "" : text_field(3, name);
    EXPECT_EQ(fx.sent_hex(0), request_hex("52", text_field(1, *id) + text_field(2, "channel") + name_field +
                                                     text_field(6, "ws:a")))
        << "an empty name leaves field 3 out";
    ASSERT_EQ(fx.transport->sent_frames().size(), 2u);
    EXPECT_NE(fx.transport->sent_frames()[1].request->get_if<proto::ListMyDevicesRequest>(), nullptr)
        << "the user's other devices are added next";
    EXPECT_TRUE(fx.store->conv_meta.empty()) << "the record comes with the next list";
    EXPECT_TRUE(fx.state->conv_meta_cache.get().empty());
  }
}

TEST(CreateChannel, ComplianceModeAndFailuresOnTheWay) {
  ChannelFixture compliance;
  compliance.state->posture.set(std::string("compliance"));
  EXPECT_EQ(outcome(run_op(conv_api::create_channel(*compliance.state, "x", "ws:a"))),
            "encrypted channels are disabled in compliance mode (S32) \u2014 create an Open channel instead");
  // The refusal comes before the first step, so neither a group nor a request exists afterwards.
  EXPECT_TRUE(compliance.engine->epochs.empty());
  EXPECT_TRUE(compliance.transport->sent_frames().empty());

  struct Case {
    const char* name;
    const char* engine_failure;
    const char* store_failure;
    bool send_fails;
    std::string text;
    bool group;
    bool stored;
  };
  // The rows fail one step at a time in the order the operation takes them: make the group, store
  // the id, send the request. What earlier steps did stays in place, so a failed send leaves both
  // a group and a stored conversation.
  const std::vector<Case> cases = {
      {"group", "create_group", nullptr, false, "crypto error: no", false, false},
      {"store", nullptr, "add_conversation", false, "storage error: no", true, false},
      {"send", nullptr, nullptr, true, "transport error: no", true, true},
  };
  for (const Case& c : cases) {
    ChannelFixture fx;
    if (c.engine_failure) fx.engine->failures.emplace(c.engine_failure, CoreError::crypto("no"));
    if (c.store_failure) fx.store->failures.emplace(c.store_failure, CoreError::storage("no"));
    if (c.send_fails) fx.transport->fail_sends(CoreError::transport("no"));
    EXPECT_EQ(outcome(run_op(conv_api::create_channel(*fx.state, "x", "ws:a"))), c.text) << c.name;
    EXPECT_EQ(fx.engine->epochs.size(), c.group ? 1u : 0u) << c.name << ": nothing is undone";
    EXPECT_EQ(fx.store->conversations.size(), c.stored ? 1u : 0u) << c.name;
    // The sending case is left out because it is the one that gets as far as the transport.
    if (!c.send_fails) {
      EXPECT_TRUE(fx.transport->sent_frames().empty()) << c.name;
    }
  }
}

// An attestation the recording engine accepts, naming `user` as the owner of `device`.
proto::KeyPackageEntry entry_of(std::string device, std::string user, bool with_key_package = true) {
  proto::KeyPackageEntry e;
  // This has to copy: the same string is moved into the attestation two lines further down.
  e.device_id = device;
  // Without this the optional package stays unset, which is how a device that cannot be added is
  // represented.
  if (with_key_package) e.key_package = proto::KeyPackage{{0x4B}, {}};
  e.attestation = proto::DeviceAttestation{{0x01, 0x02}, std::move(user), std::move(device), {0x02}, {0x03}};
  return e;
}

TEST(AddToChannel, AddsEachDeviceWithAKeyPackageInTheServersOrder) {
  ChannelFixture fx;
  // The group must exist in the engine before members are added; it starts at epoch 0, and the
  // accepted commits below take it to 1 and then 2.
  fx.engine->epochs["ch:1"] = 0;
  // The script follows the sends: the list answers the first request, then each added device takes
  // two sends, a commit that awaits its acceptance and a Welcome that awaits nothing. d3 takes no
  // entry, so a send for it would shift the later answers.
  fx.transport->on_send({frame_of(proto::KeyPackageList{{entry_of("d2", "u2"), entry_of("d3", "u2", false),
                                                          entry_of("d4", "u2")}})});
  fx.transport->on_send({frame_of(proto::CommitAccepted{"ch:1", 1})});
  fx.transport->on_send({});  // d2's Welcome
  fx.transport->on_send({frame_of(proto::CommitAccepted{"ch:1", 2})});
  EXPECT_EQ(outcome(run_op(conv_api::add_to_channel(*fx.state, "ch:1", "u2"))), "");
  EXPECT_EQ(fx.sent_hex(0), request_hex("22", text_field(1, "u2"))) << "request 4 for the peer's key packages";
  // Collects the first recipient of each message with content_type 1, in sending order, which
  // shows both who was welcomed and in what sequence.
  std::vector<std::string> welcomed;
  for (const auto& f : fx.transport->sent_frames())
    if (const auto* m = f.request->get_if<proto::MlsMessage>(); m && m->content_type == 1)
      welcomed.push_back(m->recipient_devices.at(0));
  EXPECT_EQ(welcomed, (std::vector<std::string>{"d2", "d4"})) << "d3 has no key package";
}

TEST(AddToChannel, NoKeyPackagesIsSuccessAndTheFirstFailureStopsTheRest) {
  ChannelFixture none;
  // The engine has no group "ch:1" in this fixture, and the call still succeeds, since with no
  // usable package there is nothing to commit.
  none.transport->on_send({frame_of(proto::KeyPackageList{{entry_of("d2", "u2", false)}})});
  EXPECT_EQ(outcome(run_op(conv_api::add_to_channel(*none.state, "ch:1", "u2"))), "");
  EXPECT_EQ(none.transport->sent_frames().size(), 1u);
  EXPECT_EQ(none.engine_calls("add_member"), 0u);

  // The second device's attestation names another user: refused, and the third is not tried.
  ChannelFixture fx;
  fx.engine->epochs["ch:1"] = 0;
  fx.transport->on_send({frame_of(proto::KeyPackageList{{entry_of("d2", "u2"), entry_of("d3", "mallory"),
                                                          entry_of("d4", "u2")}})});
  fx.transport->on_send({frame_of(proto::CommitAccepted{"ch:1", 1})});
  fx.transport->on_send({});
  EXPECT_EQ(outcome(run_op(conv_api::add_to_channel(*fx.state, "ch:1", "u2"))),
            "crypto error: device attestation failed verification (DN38)");
  // The single call is d2's: d3 is turned away on its attestation before the engine is asked to
  // add it.
  EXPECT_EQ(fx.engine_calls("add_member"), 1u);
  EXPECT_EQ(fx.transport->sent_frames().size(), 3u) << "request 4, d2's commit and its Welcome";
  // d2's owner stays recorded although the operation as a whole reports an error, so a caller must
  // expect a partly completed add.
  EXPECT_TRUE(fx.store->owners.contains("d2"));
  EXPECT_FALSE(fx.store->owners.contains("d4"));

  // The server's refusal of the key package request becomes an error text that names the step.
  ChannelFixture refused;
  refused.transport->on_send({frame_of(proto::RequestRejected{})});
  EXPECT_EQ(outcome(run_op(conv_api::add_to_channel(*refused.state, "ch:1", "u2"))),
            "request refused (key packages)");
}

TEST(UpdateTopic, SendsThenUpdatesTheCachedRecord) {
  struct Case {
    const char* name;
    std::string topic;
    bool cached;
    bool send_fails;
    bool store_fails;
    std::string text;
    std::string cached_topic;  // afterwards
    std::string stored_topic;
  };
  // In the last two columns, an empty cached_topic stands for an empty topic as well as for no
  // cached record, while "-" in stored_topic means that the store has no record. The "not cached"
  // row is told apart by that "-".
  const std::vector<Case> cases = {
      {"cached", "new", true, false, false, "", "new", "new"},
      {"empty topic", "", true, false, false, "", "", ""},
      {"not cached: nothing stored", "new", false, false, false, "", "", "-"},
      {"send fails: nothing changes", "new", true, true, false, "transport error: down", "old", "old"},
      {"store fails: the cache keeps it", "new", true, false, true, "storage error: full", "new", "old"},
  };
  for (const Case& c : cases) {
    ChannelFixture fx;
    // Seeding through the shared step puts "old" in both the cache and the store. It must run
    // before the failures are planted, or the put_conv_meta failure would hit the seeding.
    if (c.cached) {
      proto::ConversationMeta meta;
      meta.id = "ch:1";
      meta.topic = "old";
      ASSERT_TRUE(run_op(conv_api::store_conversation_meta(*fx.state, meta)));
    }
    if (c.send_fails) fx.transport->fail_sends(CoreError::transport("down"));
    if (c.store_fails) fx.store->failures.emplace("put_conv_meta", CoreError::storage("full"));
    EXPECT_EQ(outcome(run_op(conv_api::update_topic(*fx.state, "ch:1", c.topic))), c.text) << c.name;
    if (!c.send_fails) {
      const std::string topic_field = c.topic.empty() ? "" : text_field(2, c.topic);
      // Tag 20 no longer fits one key byte: 20 * 8 + 2 = 162 is written as the varint A2 01, the
      // low seven bits with the continuation bit and then 1.
      EXPECT_EQ(fx.sent_hex(0), request_hex("a201", text_field(1, "ch:1") + topic_field)) << c.name;
    }
    // No answer is awaited for a topic change; the local record is updated as soon as the send
    // succeeds.
    EXPECT_EQ(fx.transport->recv_calls(), 0u) << c.name;
    auto cache = fx.state->conv_meta_cache.get();
    EXPECT_EQ(cache.contains("ch:1") ? cache.at("ch:1").topic : "", c.cached_topic) << c.name;
    EXPECT_EQ(fx.store->conv_meta.contains("ch:1") ? fx.store->conv_meta.at("ch:1").topic : "-", c.stored_topic)
        << c.name;
  }
}

}  // namespace
}  // namespace velnor
