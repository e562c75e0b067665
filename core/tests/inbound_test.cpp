// Inbound application messages: decryption and its placeholder, the authenticated sender, the content
// rules (typing, plugin signals, what the own devices synchronise, history, timers), stored rows and
// events, counters, and the history import.

#include "core/api/inbound.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/api/core_services_impl.h"
#include "core/api/local_state.h"
#include "core/content/signature_key_pair.h"
#include "core/content/wire_content.h"
#include "core/events/server_push.h"
#include "core/message_authorship.h"
#include "core/trust/trust_doc.h"
#include "testing/core/core_fixture.h"
#include "testing/core/run_op.h"

namespace velnor {
namespace {

using testing::CoreFixture;
using testing::run_op;
namespace messaging = api::messaging;

struct InboundFixture : CoreFixture {
  InboundFixture() {
    state->device_id.set(std::string("me-1"));
    state->self_user_id.set(std::string("me"));
    state->self_group_id.set(std::string("self:me"));
    state->clock = [] { return std::uint64_t{5000}; };
    owner("b1", "bob");
    owner("me-2", "me");
    engine->decrypted_sender = "b1";
  }
  void owner(std::string device, std::string user, std::string fp = "fp", bool attested = true) {
    DeviceOwnerRow row{device, std::move(user), std::move(fp), attested, false, {}};
    if (attested) row = testing::attested_row(device, row.user_id, row.identity_fp);
    store->owners.insert_or_assign(device, std::move(row));
  }
  /// Decrypts to `body`, authenticated as `sender`.
  void plaintext(const std::string& body, std::string sender = "b1") {
    engine->decrypted.assign(body.begin(), body.end());
    engine->decrypted_sender = std::move(sender);
  }
  void content(WireContent c, std::string sender = "b1") { plaintext(build_wire_content(c), std::move(sender)); }
  static proto::MlsMessage app(std::string conv = "dm:1", std::string device = "b1", std::string user = "bob") {
    proto::MlsMessage m;
    m.group_id = std::move(conv);
    m.sender_device = std::move(device);
    m.sender_user = std::move(user);
    m.content_type = 4;
    m.payload = {0x99};
    m.sent_at = 1000;
    return m;
  }
  CoreResult<std::optional<CoreEvent::Message>> process(proto::MlsMessage m = app()) {
    return run_op(messaging::process_inbound_message(*state, std::move(m)));
  }
  CoreMetrics metrics() { return core_metrics(*state); }
  std::vector<WireMessage>& stored(const std::string& conv = "dm:1") { return store->messages[conv]; }
  std::size_t sent_of_attestations() {
    std::size_t n = 0;
    for (const auto& f : transport->sent_frames()) n += f.request->get_if<proto::ConversationAttestationsRequest>() != nullptr;
    return n;
  }
};

WireContent text_content(std::string text, std::string id = "") {
  WireContent c;
  c.id = std::move(id);
  c.text = std::move(text);
  return c;
}

TEST(InboundMessage, ContentTypesOutsideOneToFourChangeNothing) {
  for (std::int32_t type : {0, 5, -1}) {
    InboundFixture fx;
    auto m = InboundFixture::app();
    m.content_type = type;
    auto out = fx.process(m);
    ASSERT_TRUE(out);
    EXPECT_FALSE(*out);
    EXPECT_EQ(fx.metrics(), CoreMetrics{});
    EXPECT_TRUE(fx.engine->calls.empty());
  }
}

TEST(InboundMessage, UndecryptableGivesAnUnstoredPlaceholderUnlessEphemeral) {
  InboundFixture fx;
  fx.engine->failures.emplace("decrypt", CoreError::cannot_decrypt());
  auto out = fx.process();
  ASSERT_TRUE(out && *out);
  const CoreEvent::Message& e = **out;
  EXPECT_TRUE(e.undecryptable);
  EXPECT_EQ(e.conversation, "dm:1");
  EXPECT_TRUE(e.message.id.starts_with("undec:"));
  EXPECT_EQ(e.message.sender, "b1");
  EXPECT_EQ(e.message.sender_user, "bob");
  EXPECT_EQ(e.message.sent_at, 1000);
  EXPECT_TRUE(e.message.body.empty());
  EXPECT_TRUE(fx.stored().empty());
  EXPECT_EQ(fx.metrics(), (CoreMetrics{0, 1, 0, 0}));

  auto ephemeral = InboundFixture::app();
  ephemeral.ephemeral = true;
  EXPECT_FALSE(*fx.process(ephemeral));
  EXPECT_EQ(fx.metrics(), (CoreMetrics{0, 1, 0, 0}));
}

TEST(InboundMessage, OrdinaryMessageIsStoredAndShownAsItsAuthenticatedSender) {
  InboundFixture fx;
  fx.state->backup_state.with([](BackupState&) {});
  WireContent c = text_content("hi @me", "msg:peer-1");
  c.reply_to = "msg:0";
  c.attachment = "{}";
  c.is_action = true;
  fx.content(c);
  auto out = fx.process(InboundFixture::app("dm:1", "", ""));  // the envelope names no one
  ASSERT_TRUE(out && *out);
  const WireMessage& m = (*out)->message;
  EXPECT_EQ(m.id, "msg:peer-1");
  EXPECT_EQ(m.sender, "b1");
  EXPECT_EQ(m.sender_user, "bob");  // the attested owner
  EXPECT_EQ(m.body, "hi @me");
  EXPECT_EQ(m.reply_to, "msg:0");
  EXPECT_EQ(m.attachment, "{}");
  EXPECT_TRUE(m.is_action);
  EXPECT_EQ(m.sent_at, 1000);
  EXPECT_FALSE(m.expire_at);
  EXPECT_TRUE((*out)->mentions_self);
  EXPECT_FALSE((*out)->undecryptable);
  ASSERT_EQ(fx.stored().size(), 1u);
  EXPECT_EQ(fx.stored()[0], m);
  EXPECT_EQ(fx.metrics(), (CoreMetrics{1, 0, 0, 0}));
  EXPECT_EQ(fx.state->backup_state.get().pending_backup, (std::set<std::string>{"dm:1"}));
}

TEST(InboundMessage, PlaintextThatIsNotJsonIsShownAsTextOutsideTheOwnDevicesGroup) {
  InboundFixture fx;
  fx.plaintext("just words");
  auto out = fx.process();
  ASSERT_TRUE(out && *out);
  EXPECT_EQ((*out)->message.body, "just words");
  EXPECT_TRUE((*out)->message.id.starts_with("msg:"));

  // In the own-devices group such a body is never stored or shown.
  for (const char* conv : {"self:me", "self:other"}) {
    fx.plaintext(R"({"private":[1,2,3])", "me-2");
    auto own = fx.process(InboundFixture::app(conv, "me-2", "me"));
    ASSERT_TRUE(own);
    EXPECT_FALSE(*own) << conv;
    EXPECT_TRUE(fx.stored(conv).empty()) << conv;
  }
  EXPECT_EQ(fx.metrics().unsupported, 2u);
}

TEST(InboundMessage, SenderIsWhatMlsAuthenticatedAndTheEnvelopeCannotOverrideIt) {
  struct Case {
    const char* name;
    std::string authenticated;
    std::string envelope_device;
    std::string envelope_user;
    bool refused;
    std::string shown_user;
    bool unverified;
    bool holds_account = false;
    std::string mark;  // the fingerprint the user approved the device with, if any
  };
  const Case cases[] = {
      {"no authenticated sender", "", "b1", "bob", true, "", false},
      {"envelope names another device", "b1", "c1", "bob", true, "", false},
      {"envelope names another user than the attested owner", "b1", "b1", "carol", true, "", false},
      {"attested owner and envelope agree", "b1", "b1", "bob", false, "bob", false},
      {"no owner record yet: the envelope's user, for display", "x9", "x9", "xavier", false, "xavier", true},
      {"unattested record: the envelope's user", "u1", "u1", "ursula", false, "ursula", true},
      {"an own device", "me-2", "me-2", "me", false, "me", false},
      {"no owner record, naming the signed-in user: nobody's", "x9", "x9", "me", false, "", true},
      {"attested for the signed-in user under another key than the account's: nobody's", "me-2", "me-2", "me",
       false, "", true, true},
      {"approved with the key of its row: an own device", "me-2", "me-2", "me", false, "me", false, true, "fp"},
      {"approved with another key: nobody's", "me-2", "me-2", "me", false, "", true, true, "fp-other"},
      {"revoked own device: nobody's", "me-3", "me-3", "me", false, "", true},
      {"revoked device of another user: its user's, unverified", "b9", "b9", "bob", false, "bob", true},
      {"revoked device, the envelope naming another user", "b9", "b9", "carol", true, "", false},
  };
  for (const Case& c : cases) {
    InboundFixture fx;
    fx.owner("u1", "someone-else", "", false);
    fx.owner("me-3", "me");
    fx.store->owners.at("me-3").revoked = true;
    fx.owner("b9", "bob");
    fx.store->owners.at("b9").revoked = true;
    if (c.holds_account) fx.state->first_device.store(true);
    if (!c.mark.empty()) fx.store->verified[c.authenticated] = c.mark;
    fx.content(text_content("x"), c.authenticated);
    auto out = fx.process(InboundFixture::app("dm:1", c.envelope_device, c.envelope_user));
    ASSERT_TRUE(out) << c.name;
    if (c.refused) {
      EXPECT_FALSE(*out) << c.name;
      EXPECT_TRUE(fx.stored().empty()) << c.name;
      EXPECT_EQ(fx.metrics(), (CoreMetrics{1, 0, 0, 1})) << c.name;
    } else {
      ASSERT_TRUE(*out) << c.name;
      EXPECT_EQ((*out)->message.sender, c.authenticated) << c.name;
      EXPECT_EQ((*out)->message.sender_user, c.shown_user) << c.name;
      EXPECT_EQ((*out)->message.unverified, c.unverified) << c.name;
      ASSERT_EQ(fx.stored().size(), 1u) << c.name;
      EXPECT_EQ(fx.stored()[0], (*out)->message) << c.name;
    }
  }
}

// An owner row vouches for the leaf key its attestation names. A leaf of any other key whose credential
// names an attested device is unattested, and so is every leaf of a device whose row was stored before the
// key was kept; both ask for the conversation's attestations. Before, the row was matched by the device
// id alone, and a leaf of anyone's making naming bob's device wrote as bob.
TEST(InboundMessage, AnAttestedOwnerIsTheSendersOnlyForTheLeafKeyItsAttestationNames) {
  struct Case {
    const char* name;
    std::string sender;
    std::optional<MlsBytes> sender_key;  // none: the key the row attests
    bool keyless_row;                    // the row was stored before the key was kept
    std::string shown_user;
    bool unverified;
  };
  const MlsBytes other = {0x0E, 0x0E};
  const std::vector<Case> cases = {
      {"the attested leaf", "b1", std::nullopt, false, "bob", false},
      {"another key naming bob's device", "b1", other, false, "bob", true},
      {"another key naming an own device: nobody's", "me-2", other, false, "", true},
      {"a row stored before the key was kept", "b1", std::nullopt, true, "bob", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InboundFixture fx;
    if (c.keyless_row) fx.store->owners.at("b1").leaf_key.clear();
    fx.content(text_content("x"), c.sender);
    fx.engine->decrypted_sender_key = c.sender_key;
    auto out = fx.process(InboundFixture::app("dm:1", c.sender, c.sender == "b1" ? "bob" : "me"));
    ASSERT_TRUE(out && *out);
    EXPECT_EQ((*out)->message.sender, c.sender);
    EXPECT_EQ((*out)->message.sender_user, c.shown_user);
    EXPECT_EQ((*out)->message.unverified, c.unverified);
    EXPECT_EQ(fx.sent_of_attestations(), c.unverified ? 1u : 0u);
  }
}

// A lost device that its user revoked still holds the group's keys until a commit takes it out: what it
// sends is shown unverified, and its edit or deletion of a message its user wrote on another device
// changes nothing and raises no event.
TEST(InboundMessage, ARevokedDeviceChangesNoMessageButItsOwn) {
  InboundFixture fx;
  fx.owner("b9", "bob");
  fx.content(text_content("from the phone", "msg:phone"), "b1");
  ASSERT_TRUE(*fx.process());
  fx.content(text_content("from the laptop", "msg:laptop"), "b9");
  ASSERT_TRUE(*fx.process(InboundFixture::app("dm:1", "b9", "bob")));
  fx.store->owners.at("b9").revoked = true;

  const auto act = [&](WireContent c) { fx.content(std::move(c), "b9"); return fx.process(InboundFixture::app("dm:1", "b9", "bob")); };
  WireContent edit = text_content("forged");
  edit.edit_target = "msg:phone";
  auto edited = act(edit);
  ASSERT_TRUE(edited);
  EXPECT_FALSE(*edited) << "another device's message: no event";
  WireContent deletion = text_content("");
  deletion.delete_target = "msg:phone";
  auto deleted = act(deletion);
  ASSERT_TRUE(deleted);
  EXPECT_FALSE(*deleted);
  WireContent own = text_content("its own, edited");
  own.edit_target = "msg:laptop";
  auto own_edit = act(own);
  ASSERT_TRUE(own_edit && *own_edit) << "its own message: applied";
  EXPECT_TRUE((*own_edit)->message.unverified);
  EXPECT_EQ(fx.sent_of_attestations(), 0u) << "no attestation lifts a revocation";

  std::vector<std::string> shown;
  for (const WireMessage& m : fold_timeline("dm:1", fx.stored())) shown.push_back(m.id + "=" + m.body);
  EXPECT_EQ(shown, (std::vector<std::string>{"msg:phone=from the phone", "msg:laptop=its own, edited"}));
}

// Once per unattributed device of a conversation: a device that joins after the first question (a new
// device of a member) is asked about too, instead of being shown by its envelope for good.
TEST(InboundMessage, UnattributedSenderAsksForTheAttestationsOncePerDevice) {
  InboundFixture fx;
  fx.content(text_content("x"), "x9");
  ASSERT_TRUE(fx.process(InboundFixture::app("dm:1", "x9", "xavier")));
  ASSERT_TRUE(fx.process(InboundFixture::app("dm:1", "x9", "xavier")));
  ASSERT_EQ(fx.sent_of_attestations(), 1u);
  EXPECT_EQ(fx.transport->sent_frames()[0].request->get_if<proto::ConversationAttestationsRequest>()->conv, "dm:1");
  ASSERT_TRUE(fx.process(InboundFixture::app("dm:2", "x9", "xavier")));
  EXPECT_EQ(fx.sent_of_attestations(), 2u);
  fx.content(text_content("y"), "x8");
  ASSERT_TRUE(fx.process(InboundFixture::app("dm:1", "x8", "xavier")));
  ASSERT_TRUE(fx.process(InboundFixture::app("dm:1", "x8", "xavier")));
  EXPECT_EQ(fx.sent_of_attestations(), 3u);
}

TEST(InboundMessage, ContentIdOfTheSameSenderIsARedeliveryAndAnotherSendersIsNeverTakenOver) {
  InboundFixture fx;
  fx.owner("c1", "carol");
  fx.content(text_content("first", "msg:same"));
  ASSERT_TRUE(*fx.process());
  fx.content(text_content("again", "msg:same"));
  EXPECT_FALSE(*fx.process());
  ASSERT_EQ(fx.stored().size(), 1u);

  fx.content(text_content("forged", "msg:same"), "c1");
  auto out = fx.process(InboundFixture::app("dm:1", "c1", "carol"));
  ASSERT_TRUE(out && *out);
  EXPECT_NE((*out)->message.id, "msg:same");
  EXPECT_TRUE((*out)->message.id.starts_with("msg:"));
  ASSERT_EQ(fx.stored().size(), 2u);
  EXPECT_EQ(fx.stored()[0].body, "first");
}

TEST(InboundMessage, TypingAndPluginSignalsAreQueuedNotStored) {
  InboundFixture fx;
  WireContent typing = text_content("typed text");
  typing.typing = true;
  fx.content(typing);
  EXPECT_FALSE(*fx.process());
  fx.content(typing, "me-2");  // an attested own device
  EXPECT_FALSE(*fx.process(InboundFixture::app("dm:1", "me-2", "me")));
  EXPECT_EQ(fx.state->typing_queue.get(), (std::deque<TypingEntry>{{"dm:1", "bob", 1000}}));

  const auto signal = [&](std::string env, std::string sender = "b1", std::string user = "bob") {
    WireContent c = text_content("");
    c.plugin = std::move(env);
    fx.content(c, sender);
    EXPECT_FALSE(*fx.process(InboundFixture::app("dm:1", sender, user)));
  };
  signal(R"({"id":"","to":"","payload":"p"})");
  signal(R"({"id":"poll","to":"carol","payload":"p"})");
  signal("not json");
  signal(R"({"id":"poll","to":"","payload":"one"})");
  signal(R"({"id":"poll","to":"me","payload":"two"})");
  signal(R"({"id":"sync","to":"","payload":"p"})", "x9", "me");  // an unattributed device claiming the user
  EXPECT_EQ(fx.state->plugin_signal_queue.get(),
            (std::deque<PluginSignalEntry>{{"dm:1", "poll", "bob", "one", 1000}, {"dm:1", "poll", "bob", "two", 1000}}));
  EXPECT_TRUE(fx.stored().empty());
}

TEST(InboundMessage, OwnDeviceContentActsOnlyInTheOwnDevicesGroupFromAnAttestedOwnDevice) {
  struct Where {
    const char* name;
    std::string conv;
    std::string sender;
    bool acts;
  };
  const Where places[] = {
      {"own group, attested own device", "self:me", "me-2", true},
      {"another group", "dm:1", "me-2", false},
      {"own group, unattributed device", "self:me", "x9", false},
      {"own group, another user's device", "self:me", "b1", false},
  };
  for (const Where& w : places) {
    InboundFixture fx;
    const std::string user = fx.store->owners.contains(w.sender) ? fx.store->owners.at(w.sender).user_id : "me";
    WireContent trust = text_content("");
    trust.trust_sync = R"({"version":1,"users":{}})";
    fx.content(trust, w.sender);
    EXPECT_FALSE(*fx.process(InboundFixture::app(w.conv, w.sender, user))) << w.name;
    EXPECT_EQ(take_flag(fx.state->trustdoc_event_pending), w.acts) << w.name;
    EXPECT_EQ(fx.store->trust_doc.has_value(), w.acts) << w.name;

    WireContent settings = text_content("");
    settings.settings_sync = "{}";
    fx.content(settings, w.sender);
    EXPECT_FALSE(*fx.process(InboundFixture::app(w.conv, w.sender, user))) << w.name;
    EXPECT_EQ(take_flag(fx.state->settings_event_pending), w.acts) << w.name;

    WireContent request = text_content("");
    request.history_request = R"({"conv":"dm:9"})";
    fx.content(request, w.sender);
    EXPECT_FALSE(*fx.process(InboundFixture::app(w.conv, w.sender, user))) << w.name;
    EXPECT_EQ(fx.state->history_requests.get().size(), w.acts ? 1u : 0u) << w.name;

    WireContent bundle = text_content("");
    bundle.history_sync = R"({"conv":"dm:9","messages":[{"id":"h1","sender":"me-2","body":"old"}]})";
    fx.content(bundle, w.sender);
    EXPECT_FALSE(*fx.process(InboundFixture::app(w.conv, w.sender, user))) << w.name;
    EXPECT_EQ(fx.stored("dm:9").size(), w.acts ? 1u : 0u) << w.name;
    EXPECT_TRUE(fx.stored(w.conv).empty()) << w.name;
  }
}

TEST(InboundMessage, AnOwnDevicesTrustDocumentLeavesOutRegistersFromFarAhead) {
  InboundFixture fx;
  std::vector<std::string> lines;
  fx.state->diagnostics = [&](std::string_view line) { lines.emplace_back(line); };
  TrustDoc sent;
  sent.users["bob"].distrusted.set(true, 5000 + kTrustClockSkewMs + 1, "me-2");
  sent.users["carol"].distrusted.set(true, 4000, "me-2");
  WireContent trust = text_content("");
  trust.trust_sync = write_trust_doc(sent);
  fx.content(trust, "me-2");
  EXPECT_FALSE(*fx.process(InboundFixture::app("self:me", "me-2", "me")));
  const TrustDoc local = fx.state->trust_doc.get();
  EXPECT_FALSE(local.users.at("bob").distrusted.value);
  EXPECT_TRUE(local.users.at("carol").distrusted.value);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "trust: 1 received register(s) stamped more than a day ahead of this device's clock left out"}));
}

TEST(InboundMessage, HistoryRequestOfThisVeryDeviceIsNotQueued) {
  InboundFixture fx;
  fx.owner("me-1", "me");
  WireContent request = text_content("");
  request.history_request = "unreadable";
  fx.content(request, "me-1");
  EXPECT_FALSE(*fx.process(InboundFixture::app("self:me", "me-1", "me")));
  EXPECT_TRUE(fx.state->history_requests.get().empty());
  fx.content(request, "me-2");
  EXPECT_FALSE(*fx.process(InboundFixture::app("self:me", "me-2", "me")));
  EXPECT_EQ(fx.state->history_requests.get(), (std::deque<PendingHistoryRequest>{{"me-2", HistoryRequest{}}}));
}

TEST(InboundMessage, IdentityHandOverNeedsTheKeyTheOwnDevicesAttest) {
  const SignatureKeyPair pair{std::vector<std::uint8_t>(32, 1), std::vector<std::uint8_t>(32, 2), SignatureScheme::Ed25519};
  const std::string secret = write_signature_key_pair(pair);
  const std::string account_fp = fmt_identity_fingerprint(pair.public_key);
  const auto provision = [&](InboundFixture& fx) {
    WireContent c = text_content("");
    c.identity_provision = std::vector<std::uint8_t>(secret.begin(), secret.end());
    fx.content(c, "me-2");
    return fx.process(InboundFixture::app("self:me", "me-2", "me"));
  };
  {  // the own devices attest this key: taken over
    InboundFixture fx;
    fx.owner("me-2", "me", account_fp);
    fx.engine->identities["self:me"] = {"me-1", "me-2"};
    auto out = provision(fx);
    ASSERT_TRUE(out);
    EXPECT_FALSE(*out);
    EXPECT_EQ(fx.engine->secret, std::vector<std::uint8_t>(secret.begin(), secret.end()));
    EXPECT_EQ(fx.store->identity_secret, fx.engine->secret);
    EXPECT_TRUE(take_flag(fx.state->backup_restore_pending));
    EXPECT_TRUE(take_flag(fx.state->trustdoc_event_pending));
    // The user is told whose word the first identity was taken on.
    EXPECT_EQ(fx.state->trust_change_queue.get(),
              (std::deque<TrustChange>{{"self:me", "me", "me-2", "identity_adopted", 5000},
                                       {"", "", "", "trust_changed", 5000}}));
    ASSERT_EQ(fx.transport->sent_frames().size(), 1u);
    EXPECT_TRUE(fx.transport->sent_frames()[0].request->get_if<proto::PublishKeyPackagesRequest>());
    EXPECT_TRUE(fx.stored("self:me").empty());
  }
  {  // a leaf of another key naming this device is no own device: refused
    InboundFixture fx;
    fx.owner("me-2", "me", account_fp);
    fx.engine->identities["self:me"] = {"me-1", "me-1", "me-2"};
    fx.engine->keys_at[{"self:me", 0}] = {9, 9};
    ASSERT_TRUE(provision(fx));
    EXPECT_FALSE(fx.store->identity_secret);
    EXPECT_TRUE(fx.transport->sent_frames().empty());
  }
  {  // another key: refused, nothing changes
    InboundFixture fx;
    fx.owner("me-2", "me", "another-fp");
    fx.engine->identities["self:me"] = {"me-1", "me-2"};
    ASSERT_TRUE(provision(fx));
    EXPECT_FALSE(fx.store->identity_secret);
    EXPECT_FALSE(take_flag(fx.state->backup_restore_pending));
    EXPECT_TRUE(fx.transport->sent_frames().empty());
  }
  {  // the user verified another key for their own account: a conflict, refused, even when the members agree
    InboundFixture fx;
    fx.owner("me-2", "me", "verified-fp");
    fx.engine->identities["self:me"] = {"me-1", "me-2"};
    fx.state->trust_doc.with(
        [](TrustDoc& doc) { trust_mark_user(doc.users, "me", "verified-fp", 1, "me-3"); });
    ASSERT_TRUE(provision(fx));
    EXPECT_FALSE(fx.store->identity_secret);
    EXPECT_NE(fx.engine->secret, std::vector<std::uint8_t>(secret.begin(), secret.end()));
    EXPECT_EQ(fx.state->trust_change_queue.get(),
              (std::deque<TrustChange>{{"", "me", "me-2", "identity_conflict", 5000}}));
    EXPECT_TRUE(fx.transport->sent_frames().empty());
  }
  {  // the same secret again changes nothing; a different one is a conflict and the stored one stays
    InboundFixture fx;
    fx.owner("me-2", "me", fx.engine->fingerprint);  // a device holding the identity trusts only its key
    fx.store->identity_secret = std::vector<std::uint8_t>(secret.begin(), secret.end());
    ASSERT_TRUE(provision(fx));
    EXPECT_TRUE(fx.state->trust_change_queue.get().empty());
    fx.store->identity_secret = std::vector<std::uint8_t>{'x'};
    ASSERT_TRUE(provision(fx));
    EXPECT_EQ(fx.state->trust_change_queue.get(), (std::deque<TrustChange>{{"", "me", "", "identity_conflict", 5000}}));
    EXPECT_EQ(fx.store->identity_secret, std::vector<std::uint8_t>{'x'});
  }
  {  // a store failure is the outcome
    InboundFixture fx;
    fx.owner("me-2", "me", fx.engine->fingerprint);
    fx.store->failures.emplace("get_identity_secret", CoreError::storage("locked"));
    EXPECT_EQ(core_error_text(provision(fx).error()), "storage error: locked");
  }
}

TEST(InboundMessage, ExpiryAndTimers) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  {
    InboundFixture fx;
    WireContent c = text_content("x");
    c.expire_after_ms = 60000;
    fx.content(c);
    ASSERT_TRUE(*fx.process());
    EXPECT_EQ(fx.stored()[0].expire_at, 61000);
    EXPECT_EQ(fx.store->expiry.at("dm:1"), 60000);
    fx.store->expiry["dm:1"] = 5;  // a timer already stored is left alone
    ASSERT_TRUE(*fx.process());
    EXPECT_EQ(fx.store->expiry.at("dm:1"), 5);
  }
  {
    InboundFixture fx;
    WireContent c = text_content("x");
    c.expire_after_ms = 0;
    fx.content(c);
    ASSERT_TRUE(*fx.process());
    EXPECT_FALSE(fx.stored()[0].expire_at);
    EXPECT_EQ(std::count(fx.store->calls.begin(), fx.store->calls.end(), "get_conversation_expiry"), 0);
  }
  {
    InboundFixture fx;
    WireContent c = text_content("x");
    c.expire_after_ms = kMax - 10;
    fx.content(c);
    auto m = InboundFixture::app();
    m.sent_at = kMax - 100;
    ASSERT_TRUE(*fx.process(m));
    EXPECT_EQ(fx.stored()[0].expire_at, kMax);
  }
  {  // a timer change is stored (below 1 as 0) and still shown
    InboundFixture fx;
    WireContent c = text_content("");
    c.expire_timer_ms = -7;
    fx.content(c);
    auto out = fx.process();
    ASSERT_TRUE(out && *out);
    EXPECT_EQ(fx.store->expiry.at("dm:1"), 0);
    EXPECT_EQ((*out)->message.expire_timer_ms, -7);
    fx.store->failures.emplace("set_conversation_expiry", CoreError::storage("full"));
    EXPECT_EQ(core_error_text(fx.process().error()), "storage error: full");
  }
}

TEST(InboundMessage, StoredButUnshowableContentCountsAsUnsupported) {
  for (const char* field : {"reply_to", "forwarded_from"}) {
    InboundFixture fx;
    WireContent c = text_content("");
    (std::string_view(field) == "reply_to" ? c.reply_to : c.forwarded_from) = "x";
    fx.content(c);
    auto out = fx.process();
    ASSERT_TRUE(out);
    EXPECT_FALSE(*out) << field;
    EXPECT_EQ(fx.stored().size(), 1u) << field;
    EXPECT_EQ(fx.metrics(), (CoreMetrics{1, 0, 0, 1})) << field;
  }
}

/// The inbound fixture applying whole frames, as the event poll does, through the product's services.
struct FrameFixture : InboundFixture {
  FrameFixture() { state->services = new_core_services(); }
  CoreResult<std::optional<CoreEvent::Message>> apply(proto::MlsMessage m = app()) {
    return run_op(api::apply_server_event(*state, testing::frame_of(std::move(m), "dev-1", 7)));
  }
};

// An application message and its stream position go into the store in one batch, acknowledged only once
// it commits: a frame is stored whole with its position, or not at all and left for the server to send
// again.
TEST(InboundFrame, MessageAndPositionCommitTogetherBeforeTheAcknowledgement) {
  struct Case {
    const char* name;
    const char* failing;  // store operation made to fail
    bool stored;
  };
  for (const Case& c : {Case{"committed", nullptr, true}, Case{"the commit fails", "commit_batch", false},
                        Case{"the insert fails", "insert_message", false},
                        Case{"the position fails", "set_stream_cursor", false}}) {
    FrameFixture fx;
    if (c.failing) fx.store->failures.emplace(c.failing, CoreError::storage("disk full"));
    fx.content(text_content("hello"));
    auto out = fx.apply();
    EXPECT_EQ(out.has_value(), c.stored) << c.name;
    EXPECT_EQ(fx.store->batches.opened, 1) << c.name;
    EXPECT_EQ(fx.store->batches.committed, c.stored ? 1 : 0) << c.name;
    EXPECT_EQ(fx.stored().size(), c.stored ? 1u : 0u) << c.name;
    EXPECT_EQ(fx.store->cursors.contains("dev-1"), c.stored) << c.name;
    EXPECT_EQ(fx.transport->sent_frames().size(), c.stored ? 1u : 0u) << c.name;  // the acknowledgement
  }
}

// The question about an unattributed sender goes out mid-frame: what the frame wrote is committed before
// it (the fixture fails any test that uses the link inside a batch), the rest is written on its own.
TEST(InboundFrame, AQuestionToTheServerEndsTheBatchFirst) {
  FrameFixture fx;
  fx.content(text_content("x"), "x9");
  auto out = fx.apply(InboundFixture::app("dm:1", "x9", "xavier"));
  ASSERT_TRUE(out && *out);
  EXPECT_EQ(fx.store->batches.committed, 1);
  EXPECT_EQ(fx.sent_of_attestations(), 1u);
  EXPECT_EQ(fx.stored().size(), 1u);
  EXPECT_EQ(fx.store->cursors.at("dev-1"), 7);
  EXPECT_EQ(fx.transport->sent_frames().size(), 2u);  // the question, then the acknowledgement
}

/// The frames of `seqs` on the stream "dev-1": application messages, each its own text.
std::vector<InboundFrame> app_frames(std::initializer_list<std::uint64_t> seqs) {
  std::vector<InboundFrame> out;
  for (std::uint64_t seq : seqs) out.push_back(testing::frame_of(InboundFixture::app(), "dev-1", seq));
  return out;
}

struct BatchFixture : FrameFixture {
  /// Applies frame 7, with what the link has already delivered after it.
  CoreResult<std::optional<CoreEvent::Message>> apply_batch() {
    return run_op(api::apply_server_events(*state, testing::frame_of(app(), "dev-1", 7)));
  }
  void deliver(std::vector<InboundFrame> frames) {
    for (auto& f : frames) transport->deliver(std::move(f));
  }
  std::vector<std::uint64_t> stashed() {
    std::vector<std::uint64_t> out;
    for (const auto& f : state->inbound_stash.get()) out.push_back(f.seq);
    return out;
  }
  std::vector<proto::StreamCursor> acknowledged() {
    std::vector<proto::StreamCursor> out;
    for (const auto& f : transport->sent_frames())
      if (const auto* c = f.request->get_if<proto::StreamCursor>()) out.push_back(*c);
    return out;
  }
};

// The frames that have arrived when the core takes the next share its write batch: one commit, then one
// acknowledgement of the stream's last position; a frame the server sent twice is applied once. The first
// message is the outcome, the others wait in order; the first frame of another kind (a commit) ends the
// batch before it and waits in the stash.
TEST(InboundBatch, FramesAlreadyArrivedShareOneCommitAndOneAcknowledgement) {
  BatchFixture fx;
  fx.content(text_content("hello"));
  fx.deliver(app_frames({8, 9, 9, 10}));
  proto::MlsMessage commit = InboundFixture::app();
  commit.content_type = 3;
  fx.transport->deliver(testing::frame_of(std::move(commit), "dev-1", 11));
  auto out = fx.apply_batch();
  ASSERT_TRUE(out && *out);
  EXPECT_EQ(fx.store->batches.opened, 1);
  EXPECT_EQ(fx.store->batches.committed, 1);
  EXPECT_EQ(fx.stored().size(), 4u);
  EXPECT_EQ(fx.store->cursors.at("dev-1"), 10);
  EXPECT_EQ(fx.acknowledged(), (std::vector<proto::StreamCursor>{{"dev-1", 10}}));
  EXPECT_EQ(fx.transport->calls_while_busy(), 0u);
  EXPECT_EQ(fx.stashed(), (std::vector<std::uint64_t>{11}));
  std::vector<std::string> ids{(*out)->message.id};
  for (const auto& held : fx.state->held_messages.get()) ids.push_back(held.message.id);
  std::vector<std::string> stored_ids;
  for (const auto& m : fx.stored()) stored_ids.push_back(m.id);
  EXPECT_EQ(ids, stored_ids);

  // A frame alone is applied at once, in a batch of its own.
  BatchFixture alone;
  alone.content(text_content("alone"));
  ASSERT_TRUE(alone.apply_batch());
  EXPECT_EQ(alone.store->batches.committed, 1);
  EXPECT_EQ(alone.acknowledged(), (std::vector<proto::StreamCursor>{{"dev-1", 7}}));
  EXPECT_TRUE(alone.state->held_messages.get().empty());
}

// A batch whose commit fails stores nothing, acknowledges nothing, shows nothing, and gives every frame
// back to the stash in order, ahead of what waited there: each is applied again by the next call.
TEST(InboundBatch, ACommitThatFailsGivesEveryFrameBack) {
  BatchFixture fx;
  fx.content(text_content("hello"));
  fx.state->inbound_stash.with([](std::deque<InboundFrame>& stash) {
    for (auto& f : app_frames({8, 9})) stash.push_back(std::move(f));
  });
  fx.store->failures.emplace("commit_batch", CoreError::storage("disk full"));
  auto out = fx.apply_batch();
  ASSERT_FALSE(out);
  EXPECT_EQ(core_error_text(out.error()), "storage error: disk full");
  EXPECT_TRUE(fx.stored().empty());
  EXPECT_FALSE(fx.store->cursors.contains("dev-1"));
  EXPECT_TRUE(fx.acknowledged().empty());
  EXPECT_TRUE(fx.state->held_messages.get().empty());
  EXPECT_EQ(fx.stashed(), (std::vector<std::uint64_t>{7, 8, 9}));
  // Each frame goes back as it came: applying a message only reads its frame.
  for (const InboundFrame& f : fx.state->inbound_stash.get()) {
    const auto* m = f.payload ? f.payload->get_if<proto::MlsMessage>() : nullptr;
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(*m, InboundFixture::app()) << f.seq;
  }

  fx.store->failures.clear();
  auto again = run_op(api::apply_server_events(*fx.state, *pop_front_locked(fx.state->inbound_stash)));
  ASSERT_TRUE(again && *again);
  EXPECT_EQ(fx.stored().size(), 3u);
  EXPECT_EQ(fx.acknowledged(), (std::vector<proto::StreamCursor>{{"dev-1", 9}}));
}

// While a full batch commits, the frames behind it are taken from the link into the stash, in their
// order, and their messages handed to the engine to check: none of them is applied, acknowledged or told
// before the next call applies them, after the batch. A commit that fails gives the batch back ahead of
// them.
TEST(InboundBatch, TheFramesBehindABatchAreGatheredWhileItCommits) {
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "the commit fails" : "committed");
    BatchFixture fx;
    fx.content(text_content("hello"));
    const std::uint64_t last = 7 + api::kInboundBatchFrames + 1;  // two frames behind a full batch
    std::vector<std::uint64_t> behind, all;
    for (std::uint64_t seq = 7; seq <= last; ++seq) {
      if (seq > 7) fx.transport->deliver(testing::frame_of(InboundFixture::app(), "dev-1", seq));
      (seq > last - 2 ? behind : all).push_back(seq);
    }
    all.insert(all.end(), behind.begin(), behind.end());
    if (fails) fx.store->failures.emplace("commit_batch", CoreError::storage("disk full"));

    auto out = fx.apply_batch();
    EXPECT_EQ(out.has_value(), !fails);
    EXPECT_EQ(fx.engine->checked_ahead, (std::vector<std::size_t>{api::kInboundBatchFrames, 2}));
    EXPECT_EQ(fx.stashed(), fails ? all : behind);
    EXPECT_EQ(fx.stored().size(), fails ? 0u : api::kInboundBatchFrames);
    EXPECT_EQ(fx.state->held_messages.get().size(), fails ? 0u : api::kInboundBatchFrames - 1);
    const std::vector<proto::StreamCursor> first{{"dev-1", last - 2}};
    EXPECT_EQ(fx.acknowledged(), fails ? std::vector<proto::StreamCursor>{} : first);

    fx.store->failures.clear();
    fx.state->held_messages.with([](std::deque<CoreEvent::Message>& held) { held.clear(); });
    while (auto next = pop_front_locked(fx.state->inbound_stash))
      ASSERT_TRUE(run_op(api::apply_server_events(*fx.state, std::move(*next))));
    EXPECT_EQ(fx.stored().size(), all.size());
    EXPECT_EQ(fx.acknowledged().back(), (proto::StreamCursor{"dev-1", last}));
  }
}

// A frame whose work must ask the server (a sender without an attested owner) commits the batch before
// the question; the batch ends with that frame, and the frames after it wait in the stash, unacknowledged.
TEST(InboundBatch, AFrameThatAsksTheServerEndsTheBatchWithIt) {
  BatchFixture fx;
  fx.content(text_content("x"), "x9");
  fx.deliver(app_frames({8, 9}));
  auto out = run_op(api::apply_server_events(
      *fx.state, testing::frame_of(InboundFixture::app("dm:1", "x9", "xavier"), "dev-1", 7)));
  ASSERT_TRUE(out && *out);
  EXPECT_EQ(fx.transport->calls_while_busy(), 0u);
  EXPECT_EQ(fx.sent_of_attestations(), 1u);
  EXPECT_EQ(fx.stored().size(), 1u);
  EXPECT_EQ(fx.acknowledged(), (std::vector<proto::StreamCursor>{{"dev-1", 7}}));
  EXPECT_EQ(fx.stashed(), (std::vector<std::uint64_t>{8, 9}));
}

TEST(ImportHistory, WritesWhatIsNeitherStoredNorExpired) {
  InboundFixture fx;
  WireMessage kept;
  kept.id = "a";
  kept.sender = "d";
  fx.stored("dm:9").push_back(kept);
  HistoryBundle bundle{"dm:9", {}};
  for (const char* id : {"a", "b", "c"}) {
    WireMessage m;
    m.id = id;
    m.sender = "d";
    bundle.messages.push_back(m);
  }
  bundle.messages[2].expire_at = 5000;  // not later than now
  EXPECT_EQ(run_op(messaging::import_history(*fx.state, bundle, false)), 1u);
  EXPECT_EQ(fx.stored("dm:9").size(), 2u);
  EXPECT_TRUE(take_flag(fx.state->history_event_pending));
  EXPECT_EQ(fx.state->backup_state.get().pending_backup, (std::set<std::string>{"dm:9"}));

  // Only what was stored before the import counts: an id the bundle holds twice is written twice.
  WireMessage twice;
  twice.id = "x";
  EXPECT_EQ(run_op(messaging::import_history(*fx.state, HistoryBundle{"dm:7", {twice, twice}}, false)), 2u);
  EXPECT_EQ(run_op(messaging::import_history(*fx.state, HistoryBundle{"dm:7", {twice}}, false)), 0u);
  EXPECT_TRUE(take_flag(fx.state->history_event_pending));

  EXPECT_EQ(run_op(messaging::import_history(*fx.state, HistoryBundle{"dm:8", {}}, false)), 0u);
  EXPECT_FALSE(take_flag(fx.state->history_event_pending));
  fx.store->failures.emplace("find_messages", CoreError::storage("x"));
  fx.store->failures.emplace("insert_message", CoreError::storage("y"));
  EXPECT_EQ(run_op(messaging::import_history(*fx.state, bundle, true)), 0u);
}

}  // namespace
}  // namespace velnor
