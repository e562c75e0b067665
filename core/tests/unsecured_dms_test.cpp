// Unsecured DMs and reachability against the scripted transport: the request bytes, which reply answers,
// the acceptance check, the consent kept in the cache, and what an unsecured DM never touches.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/api/unsecured_dms.h"
#include "core/tests/lifecycle_fixture.h"
#include "core/tests/op_test_support.h"
#include "crypto/tests/test_hex.h"
#include "testing/core/run_op.h"

namespace velnor {
namespace {

using crypto::testing::hex;
using testing::end_of_stream;
using testing::frame_of;
using testing::outcome;
using testing::run_op;
namespace conv_api = api::conversations;
using Strings = std::vector<std::string>;
using Tags = std::vector<std::uint32_t>;

// With `known` true and `error` empty by default, a short call builds a successful answer. A test
// that wants a failed lookup has to pass the error text as the last argument.
proto::UserReachability reach(std::string user, bool secure, bool accepts, bool known = true, std::string error = "") {
  return proto::UserReachability{std::move(user), secure, accepts, known, std::move(error)};
}

// An empty `id` is how the scripted server says that no conversation exists yet, so the open
// operation goes on to create one. A non-empty `id` is adopted as it stands. `members` matters
// too, since a reply is matched to the asked peer by it.
proto::ConversationMeta found(std::string id, Strings members = {"me", "bob"}) {
  proto::ConversationMeta m;
  m.id = std::move(id);
  m.kind = "unsecured_dm";
  m.member_users = std::move(members);
  m.workspace_id = "ws";
  return m;
}

using crypto::testing::hex_of;

// Each fixture starts as device `me-1` of user `me`. Tests build a new one per case so that queued
// replies, stashed frames and cached metadata don't carry over.
struct UdmFixture : testing::LifecycleFixture {
  UdmFixture() { registered("me-1", "me"); }
  void cache(ConvMeta meta) {
    state->conv_meta_cache.with([&](TextMap<ConvMeta>& c) { c.insert_or_assign(meta.id, meta); });
  }
  // Returns a copy made inside `with`, so a test can inspect the entry without holding a reference
  // into the guarded map. An id that isn't cached gives nullopt, which the tests use to prove that
  // nothing was added.
  std::optional<ConvMeta> cached(const std::string& id) {
    return state->conv_meta_cache.with([&](const TextMap<ConvMeta>& c) -> std::optional<ConvMeta> {
      auto it = c.find(id);
      if (it == c.end()) return std::nullopt;
      return it->second;
    });
  }
};

TEST(UserReachability, TheAnswerAboutTheAskedUser) {
  UdmFixture fx;
  // Both frames answer the same request. The one about carol must be passed over and kept under
  // its sequence number 1, because other code may still need it, while the one about bob ends the
  // wait.
  fx.transport->on_send({frame_of(reach("carol", false, false), "me-1", 1),
                         frame_of(reach("bob", true, false, true), "control")});
  auto r = run_op(conv_api::user_reachability(*fx.state, "bob", "ws"));
  ASSERT_TRUE(r) << outcome(r);
  EXPECT_EQ(*r, (Reachability{"bob", true, false, true}));
  EXPECT_EQ(hex(fx.transport->sent_bytes().at(0)), "f207090a03626f6212027773");
  EXPECT_EQ(fx.stash_seqs(), std::vector<std::uint64_t>{1}) << "an answer about another user is not the reply";

  struct Case {
    const char* name;
    std::vector<testing::ScriptItem> replies;
    std::string text;
  };
  // The first row sets every flag to true and still expects the error text, so a non-empty `error`
  // wins over the flags. The other two rows end without any reachability answer.
  const std::vector<Case> cases = {
      {"error", {frame_of(reach("bob", true, true, true, "unknown_user"))}, "unknown_user"},
      {"refused", {frame_of(proto::RequestRejected{})}, "request refused (user reachability)"},
      {"link ends", {end_of_stream()}, "transport error: closed awaiting user reachability"},
  };
  for (const Case& c : cases) {
    UdmFixture f;
    f.state->posture.set(std::string("compliance"));  // asking is allowed in compliance mode
    f.transport->on_send(c.replies);
    EXPECT_EQ(outcome(run_op(conv_api::user_reachability(*f.state, "bob", "ws"))), c.text) << c.name;
  }
}

// Three exchanges in a fixed order: reachability (126), find (12), then create (10). Each
// `on_send` call scripts the replies to one request, so the calls must follow that order.
TEST(OpenUnsecuredDm, CreatesAServerVisibleConversationOnly) {
  UdmFixture fx;
  fx.transport->on_send({frame_of(reach("bob", true, true))});  // a secure device does not stop it
  fx.transport->on_send({frame_of(found(""))});
  // The create request gets no reply at all and the operation must still succeed, so waiting for
  // an answer here would break this test.
  fx.transport->on_send({});
  auto id = run_op(conv_api::open_unsecured_dm(*fx.state, "bob", "ws"));
  ASSERT_TRUE(id) << outcome(id);
  // The prefix `udm:` takes 4 of the 36 characters, which leaves 32 for the part generated on each
  // run. That is why the expected create bytes below are built from `*id` instead of being fixed.
  ASSERT_EQ(id->size(), 36u);
  EXPECT_TRUE(id->starts_with("udm:"));
  EXPECT_EQ(fx.sent_tags(), (Tags{126, 12, 10}));
  EXPECT_EQ(hex(fx.transport->sent_bytes()[1]), "62090a03626f6212027773");
  EXPECT_EQ(hex(fx.transport->sent_bytes()[2]),
            "523d0a24" + hex_of(*id) + "120c" + hex_of("unsecured_dm") + "2a03626f6232027773");
  EXPECT_EQ(fx.store->conversations, Strings{*id});
  EXPECT_TRUE(fx.engine->calls.empty()) << "no group";
  EXPECT_FALSE(fx.cached(*id));
}

TEST(OpenUnsecuredDm, AdoptsWhatTheServerFindsWhateverItsKind) {
  UdmFixture fx;
  fx.transport->on_send({frame_of(reach("bob", true, true))});
  proto::ConversationMeta encrypted = found("dm:pair");
  encrypted.kind = "dm";
  // The first frame names carol as the other member, so it is stashed under sequence number 4. The
  // second has bob among its members and is taken even though its kind is `dm`.
  fx.transport->on_send({frame_of(found("udm:carol", {"me", "carol"}), "me-1", 4), frame_of(encrypted)});
  auto id = run_op(conv_api::open_unsecured_dm(*fx.state, "bob", "ws"));
  ASSERT_TRUE(id) << outcome(id);
  EXPECT_EQ(*id, "dm:pair");
  // No tag 10 here: adopting an existing conversation must not create another.
  EXPECT_EQ(fx.sent_tags(), (Tags{126, 12}));
  EXPECT_EQ(fx.stash_seqs(), std::vector<std::uint64_t>{4}) << "another peer's conversation is not the answer";
  EXPECT_EQ(fx.store->conversations, Strings{"dm:pair"});
  // Unlike a newly created conversation, an adopted one comes with the server's metadata, which
  // goes into both the cache and the store.
  EXPECT_TRUE(fx.cached("dm:pair"));
  EXPECT_EQ(fx.store->conv_meta.count("dm:pair"), 1u);
}

TEST(OpenUnsecuredDm, TheReachabilityCheck) {
  struct Case {
    const char* name;
    std::string posture;
    std::vector<testing::ScriptItem> reachability;
    std::string text;  // the outcome; empty: opened
    Tags sent;
  };
  // Only a definite answer that the peer doesn't accept stops the opening after the check. An
  // error or refusal leaves the question open, and the operation goes on to find and create;
  // compliance mode stops it before anything is sent.
  const std::vector<Case> cases = {
      {"compliance mode", "compliance", {}, "unsecured DMs are disabled in compliance mode (S32)", {}},
      {"the peer takes no unsecured DMs", "default", {frame_of(reach("bob", false, false))}, "unsecured_not_accepted",
       {126}},
      {"an error answer skips the check", "default", {frame_of(reach("bob", false, false, false, "busy"))}, "",
       {126, 12, 10}},
      {"a refusal skips the check", "default", {frame_of(proto::RequestRejected{"no"})}, "", {126, 12, 10}},
  };
  for (const Case& c : cases) {
    UdmFixture fx;
    fx.state->posture.set(c.posture);
    fx.transport->on_send(c.reachability);
    // These replies are queued for every case, but the rows that stop early never use them. The
    // sent tags show how far each case got.
    fx.transport->on_send({frame_of(found(""))});
    fx.transport->on_send({});
    EXPECT_EQ(outcome(run_op(conv_api::open_unsecured_dm(*fx.state, "bob", "ws"))), c.text) << c.name;
    EXPECT_EQ(fx.sent_tags(), c.sent) << c.name;
  }

  // A refusal is tolerated for the reachability request but not for the find request: it ends the
  // operation, and no conversation is recorded.
  UdmFixture refused;
  refused.transport->on_send({frame_of(reach("bob", false, true))});
  refused.transport->on_send({frame_of(proto::RequestRejected{})});
  EXPECT_EQ(outcome(run_op(conv_api::open_unsecured_dm(*refused.state, "bob", "ws"))),
            "request refused (find unsecured dm)");
  EXPECT_TRUE(refused.store->conversations.empty());
}

TEST(AcceptUnsecuredDm, SendsTheConsentAndKeepsTheServersTextsInTheCache) {
  UdmFixture fx;
  ConvMeta udm;
  udm.id = "udm:1";
  udm.kind = "unsecured_dm";
  fx.cache(udm);
  // The consent for `udm:2` belongs to another conversation and is stashed. The reply for `udm:1`
  // says `declined`, and that server text, not the `false` passed in, is what gets returned and
  // cached.
  fx.transport->on_send({frame_of(proto::UnsecuredDmConsent{"udm:2", "accepted", "x", ""}, "me-1", 1),
                         frame_of(proto::UnsecuredDmConsent{"udm:1", "declined", "bob", ""}, "control")});
  auto consent = run_op(conv_api::accept_unsecured_dm(*fx.state, "udm:1", false));
  ASSERT_TRUE(consent) << outcome(consent);
  EXPECT_EQ(*consent, "declined");
  EXPECT_EQ(hex(fx.transport->sent_bytes().at(0)), "fa07070a0575646d3a31") << "accept false is not written";
  EXPECT_EQ(fx.stash_seqs(), std::vector<std::uint64_t>{1});
  EXPECT_EQ(fx.cached("udm:1")->unsecured_consent, "declined");
  EXPECT_EQ(fx.cached("udm:1")->unsecured_invitee, "bob");
  EXPECT_TRUE(fx.store->conv_meta.empty()) << "nothing is stored";

  // An error changes nothing; a conversation outside the cache only gets the answer.
  fx.transport->on_send({frame_of(proto::UnsecuredDmConsent{"udm:1", "accepted", "", "not_invitee"})});
  EXPECT_EQ(outcome(run_op(conv_api::accept_unsecured_dm(*fx.state, "udm:1", true))), "not_invitee");
  // Compared with the request above, accepting adds the two bytes `1001` at the end, and the
  // length byte grows from `07` to `09`.
  EXPECT_EQ(hex(fx.transport->sent_bytes().at(1)), "fa07090a0575646d3a311001");
  // The failed reply also carried `accepted`, so this shows that the error is checked before the
  // cache is updated.
  EXPECT_EQ(fx.cached("udm:1")->unsecured_consent, "declined");
  fx.transport->on_send({frame_of(proto::UnsecuredDmConsent{"udm:9", "accepted", "me", ""})});
  EXPECT_EQ(run_op(conv_api::accept_unsecured_dm(*fx.state, "udm:9", true)).value(), "accepted");
  EXPECT_FALSE(fx.cached("udm:9"));

  // Opening is blocked in this mode, but answering an invitation is not. The refusal text can only
  // come from a reply, which proves the request was sent.
  fx.state->posture.set(std::string("compliance"));
  fx.transport->on_send({frame_of(proto::RequestRejected{})});
  EXPECT_EQ(outcome(run_op(conv_api::accept_unsecured_dm(*fx.state, "udm:1", true))),
            "request refused (unsecured dm consent)")
      << "asked even in compliance mode";
}

}  // namespace
}  // namespace velnor
