// Direct messages and group DMs against the scripted transport: the request bytes, which
// ConversationMeta answers a find request, the stash, what is created and when nothing is.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/api/direct_messages.h"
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
using testing::ScriptedTransport;
namespace conv_api = api::conversations;
using Strings = std::vector<std::string>;
using Tags = std::vector<std::uint32_t>;

// With an empty id, kind and member list, this is the reply the tests use for "no such
// conversation"; a ConversationMeta frame comes back either way, so the find has an answer to end
// on.
proto::ConversationMeta meta(std::string id, std::string kind, Strings members, std::string ws = "ws") {
  proto::ConversationMeta m;
  m.id = std::move(id);
  m.kind = std::move(kind);
  m.member_users = std::move(members);
  m.workspace_id = std::move(ws);
  return m;
}

// Passing false keeps the device in the list but takes away its key package, which is how the
// tests tell a peer who has devices that cannot be added from a peer who has no devices at all.
proto::KeyPackageEntry kp(std::string device, std::string user, bool with_key_package = true) {
  proto::KeyPackageEntry e = testing::key_package_entry(std::move(device), std::move(user));
  if (!with_key_package) e.key_package.reset();
  return e;
}

using crypto::testing::hex_of;

/// The scripted link, but every commit it is given is also accepted at once: a new group's id is random,
/// so the verdict that names it cannot be scripted beforehand.
class AcceptsCommits final : public testing::ScriptedLinkHook {
 public:
  using ScriptedLinkHook::ScriptedLinkHook;

  // Passes the frame to the scripted link first and queues the acceptance after it, so replies
  // scripted for the same send are already in place. Frames that are not commits go through with
  // nothing added.
  boost::asio::awaitable<CoreResult<void>> send(proto::ClientFrame frame) override {
    const auto* m = frame.request ? frame.request->get_if<proto::MlsMessage>() : nullptr;
    std::optional<std::string> commit;
    // The group id is copied out here because the frame is moved into the send below, after which
    // `m` may no longer be read.
    if (m != nullptr && m->content_type == 2) commit = m->group_id;
    auto sent = co_await scripted().send(std::move(frame));
    // Only a send that succeeded is accepted; a commit the link failed to send must not produce a
    // verdict for its group.
    if (sent && commit) scripted().deliver(frame_of(proto::CommitAccepted{*commit, 1}, "control"));
    co_return sent;
  }
};

/// A registered device "me-1" of user "me" whose sends are answered as the tests script them.
struct DmFixture : testing::LifecycleFixture {
  // The wrapper takes over the scripted transport and goes in its place in the state, while the
  // tests go on scripting and reading through `transport`. Registration comes first, so it runs on
  // the unwrapped link.
  DmFixture() {
    registered("me-1", "me");
    state->transport = std::make_unique<AcceptsCommits>(std::move(state->transport));
  }

  /// The sends of adding one device: its commit (accepted by the link) and its Welcome.
  void script_device_add() {
    // Both batches are empty: the commit gets its verdict from AcceptsCommits, and the operation
    // goes on after the Welcome without a scripted reply. Each add uses up two entries of the
    // script, so a test needs one call per device that is added.
    transport->on_send({});
    transport->on_send({});
  }
  /// The account's device list: this device alone.
  void script_own_devices() {
    transport->on_send({frame_of(proto::MyDeviceList{{testing::listed_device("me-1", true)}, true}, "control")});
  }
  // Collects the recipients of the Welcome messages in the order they were sent, so a test can
  // check both who was added and in which order. Commits carry another content type and are passed
  // over.
  std::vector<std::string> welcomed() const {
    Strings out;
    for (const auto& f : transport->sent_frames()) {
      const auto* m = f.request ? f.request->get_if<proto::MlsMessage>() : nullptr;
      if (m != nullptr && m->content_type == 1) out.insert(out.end(), m->recipient_devices.begin(), m->recipient_devices.end());
    }
    return out;
  }
  bool cached(const std::string& id) {
    return state->conv_meta_cache.with([&](const TextMap<ConvMeta>& c) { return c.contains(id); });
  }
};

// A reply must fit the target by kind, id prefix, workspace and set of members. An empty reply
// also counts as an answer, since it says that nothing was found; without that the find would go
// on waiting.
TEST(FindConversation, WhichConversationMetaAnswers) {
  const conv_api::FindTarget dm{"dm", {"bob"}, "me", "ws"};
  const conv_api::FindTarget gdm{"gdm", {"a", "b"}, "me", "ws"};
  // Having no kind stands for the unsecured request, which the cases below let both an unsecured
  // DM and an encrypted DM of the same pair answer.
  const conv_api::FindTarget udm{std::nullopt, {"bob"}, "me", "ws"};
  // With an empty own user id the check cannot tell which member is the user, so it can only ask
  // that the peer is listed and that there is at most one other member: {"me", "bob"} passes,
  // {"x", "y", "bob"} does not.
  const conv_api::FindTarget dm_before_self_known{"dm", {"bob"}, "", "ws"};
  struct Case {
    const char* name;
    const conv_api::FindTarget& target;
    proto::ConversationMeta reply;
    bool answers;
  };
  // Several rows differ in one property alone. The rows with ids "open:1" and "udm:1" carry kind
  // "dm" and the right members and are still turned down, so the kind by itself does not decide.
  // An empty workspace is accepted where a different one is not.
  const std::vector<Case> cases = {
      {"none found", dm, meta("", "", {}), true},
      {"the dm", dm, meta("dm:1", "dm", {"me", "bob"}), true},
      {"members in any order, repeated", dm, meta("dm:1", "dm", {"bob", "me", "bob"}), true},
      {"a dm that does not list the user", dm, meta("dm:1", "dm", {"bob"}), true},
      {"a dm with another peer", dm, meta("dm:2", "dm", {"me", "carol"}), false},
      {"a dm with one more member", dm, meta("dm:3", "dm", {"me", "bob", "carol"}), false},
      {"a group dm of the same users", dm, meta("gdm:1", "gdm", {"me", "bob"}), false},
      {"an open channel of the same users", dm, meta("open:1", "dm", {"me", "bob"}), false},
      {"an unsecured dm", dm, meta("udm:1", "dm", {"me", "bob"}), false},
      {"another workspace", dm, meta("dm:1", "dm", {"me", "bob"}, "ws2"), false},
      {"no workspace named", dm, meta("dm:1", "dm", {"me", "bob"}, ""), true},
      {"the group dm", gdm, meta("gdm:1", "gdm", {"b", "me", "a"}), true},
      {"a group dm missing a member", gdm, meta("gdm:2", "gdm", {"me", "a"}), false},
      {"a group dm with another member", gdm, meta("gdm:3", "gdm", {"me", "a", "b", "c"}), false},
      {"a channel of the same users", gdm, meta("ch:1", "channel", {"me", "a", "b"}), false},
      {"unsecured: the udm", udm, meta("udm:1", "unsecured_dm", {"me", "bob"}), true},
      {"unsecured: an encrypted dm of the pair", udm, meta("dm:1", "dm", {"me", "bob"}), true},
      {"unsecured: another peer", udm, meta("udm:2", "unsecured_dm", {"me", "carol"}), false},
      {"before the user is known: the pair", dm_before_self_known, meta("dm:1", "dm", {"me", "bob"}), true},
      {"before the user is known: a third member", dm_before_self_known, meta("dm:1", "dm", {"x", "y", "bob"}),
       false},
      {"before the user is known: not the peer", dm_before_self_known, meta("dm:1", "dm", {"me", "x"}), false},
  };
  for (const Case& c : cases) EXPECT_EQ(conv_api::answers_find(c.reply, c.target), c.answers) << c.name;
}

// The find has to pick its answer out of traffic that merely resembles it. What it skips belongs
// to other readers and must stay in the stash in arrival order.
TEST(OpenDm, AdoptsTheExistingDmAndKeepsOtherConversationsInTheStash) {
  DmFixture fx;
  // Of the frames before the answer, the first has the wrong peer, the second and third have the
  // right pair under another kind or id prefix, and the fourth is no ConversationMeta. They carry
  // sequence numbers 1 to 4 so that the stash can be checked by number.
  fx.transport->on_send({frame_of(meta("dm:carol", "dm", {"me", "carol"}), "me-1", 1),
                         frame_of(meta("open:pair", "channel", {"me", "bob"}), "me-1", 2),
                         frame_of(meta("udm:pair", "dm", {"me", "bob"}), "me-1", 3),
                         frame_of(proto::CommitAccepted{"ch:x", 2}, "me-1", 4),
                         frame_of(meta("dm:bob", "dm", {"me", "bob"}), "control", 0)});
  auto id = run_op(conv_api::open_dm(*fx.state, "bob", "ws"));
  ASSERT_TRUE(id) << outcome(id);
  EXPECT_EQ(*id, "dm:bob");
  ASSERT_EQ(fx.transport->sent_bytes().size(), 1u) << "no key packages, group or announcement";
  EXPECT_EQ(hex(fx.transport->sent_bytes()[0]), "62090a03626f6212027773");
  // The answer itself, sent with number 0, is missing here because the find consumed it; a copy
  // left in the stash would be handled a second time.
  EXPECT_EQ(fx.stash_seqs(), (std::vector<std::uint64_t>{1, 2, 3, 4}));
  EXPECT_EQ(fx.store->conversations, Strings{"dm:bob"});
  EXPECT_TRUE(fx.cached("dm:bob"));
  EXPECT_EQ(fx.store->conv_meta.at("dm:bob").member_users, (Strings{"me", "bob"}));
  // Adopting a conversation records its id and metadata but makes no call to the group engine.
  EXPECT_TRUE(fx.engine->calls.empty());
}

// Follows the whole creation. Script batches are used up one per send, so their order has to match
// the sends: find, key packages, announcement, a commit and a Welcome for each added device, and
// finally the device list.
TEST(OpenDm, CreatesTheDmWithEveryPeerDeviceThatOffersAKeyPackage) {
  DmFixture fx;
  fx.transport->on_send({frame_of(meta("", "", {}), "control")});
  // b2 is listed without a key package and is skipped, which leaves two devices to add and
  // explains the two script_device_add calls below.
  fx.transport->on_send({frame_of(
      proto::KeyPackageList{{kp("b1", "bob"), kp("b2", "bob", false), kp("b3", "bob")}}, "control")});
  fx.transport->on_send({});  // the announcement
  fx.script_device_add();
  fx.script_device_add();
  fx.script_own_devices();
  auto id = run_op(conv_api::open_dm(*fx.state, "bob", "ws"));
  ASSERT_TRUE(id) << outcome(id);
  // The prefix "dm:" takes 3 characters and the random part 32, which makes 35. The value differs
  // from run to run, so the later checks are built from the returned id.
  ASSERT_EQ(id->size(), 35u);
  EXPECT_TRUE(id->starts_with("dm:"));

  // The four sends with tag 6 are commit and Welcome for b1, then commit and Welcome for b3.
  // Nothing follows the device list of tag 37, because it names this device alone.
  EXPECT_EQ(fx.sent_tags(), (Tags{12, 4, 10, 6, 6, 6, 6, 37}));
  EXPECT_EQ(hex(fx.transport->sent_bytes()[2]), "52320a23" + hex_of(*id) + "1202646d2a03626f6232027773")
      << "id, kind dm, peer and workspace; no name, topic or members";
  EXPECT_EQ(fx.welcomed(), (Strings{"b1", "b3"}));
  EXPECT_EQ(fx.engine->calls.front(), "create_group");
  EXPECT_EQ(fx.engine->epochs.count(*id), 1u);
  EXPECT_EQ(fx.store->conversations, Strings{*id});
  EXPECT_FALSE(fx.cached(*id)) << "the metadata comes with the next conversation list";
}

// Each row gives the replies, one batch per send, and the tags that may have gone out. The tags
// show how far the operation got before it stopped: compliance mode ends it before the first send,
// a refused find after one.
TEST(OpenDm, RefusalsAndFailures) {
  struct Case {
    const char* name;
    std::string posture;
    std::vector<std::vector<testing::ScriptItem>> replies;
    std::string text;
    Tags sent;
  };
  // A peer with an empty key package list gives "not found", while a peer whose devices have no
  // key packages gets the longer text. Both stop after tag 4, before the announcement of tag 10.
  const std::vector<Case> cases = {
      {"compliance mode", "compliance", {}, "encrypted DMs are disabled in compliance mode (S32)", {}},
      {"find refused", "default", {{frame_of(proto::RequestRejected{"no such user"})}}, "no such user", {12}},
      {"find refused without a reason", "default", {{frame_of(proto::RequestRejected{})}},
       "request refused (find dm)", {12}},
      {"link ends during the find", "default", {{end_of_stream()}}, "transport error: closed awaiting find dm", {12}},
      {"a peer without devices", "default", {{frame_of(meta("", "", {}))}, {frame_of(proto::KeyPackageList{})}},
       "not found", {12, 4}},
      // A DM that could hold none of the peer's devices is never created.
      {"a peer without key packages", "default",
       {{frame_of(meta("", "", {}))}, {frame_of(proto::KeyPackageList{{kp("b1", "bob", false)}})}},
       "bob can't be added right now \u2014 none of their devices has an enrollment key available; they'll "
       "restock next time they open Velnor",
       {12, 4}},
  };
  for (const Case& c : cases) {
    DmFixture fx;
    fx.state->posture.set(c.posture);
    for (const auto& batch : c.replies) fx.transport->on_send(batch);
    EXPECT_EQ(outcome(run_op(conv_api::open_dm(*fx.state, "bob", "ws"))), c.text) << c.name;
    EXPECT_EQ(fx.sent_tags(), c.sent) << c.name;
    // No engine call and no stored conversation means that a refusal leaves nothing behind, so the
    // same DM can be opened again later.
    EXPECT_TRUE(fx.engine->calls.empty()) << c.name;
    EXPECT_TRUE(fx.store->conversations.empty()) << c.name;
  }
}

// The DM is announced and stored before the first device is added. An error at that point is
// returned to the caller, but the conversation is not rolled back.
TEST(OpenDm, AFailedDeviceAddLeavesTheNewDmInPlace) {
  DmFixture fx;
  fx.transport->on_send({frame_of(meta("", "", {}))});
  fx.transport->on_send({frame_of(proto::KeyPackageList{{kp("b1", "bob"), kp("b2", "bob")}})});
  fx.transport->on_send({});
  // This refusal is scripted for the commit's own send, so it is there before the acceptance that
  // AcceptsCommits adds, and it decides the outcome.
  fx.transport->on_send({frame_of(proto::RequestRejected{"busy"})});  // b1's commit
  auto id = run_op(conv_api::open_dm(*fx.state, "bob", "ws"));
  EXPECT_EQ(outcome(id), "busy");
  EXPECT_EQ(fx.sent_tags(), (Tags{12, 4, 10, 6})) << "b2 is not tried";
  ASSERT_EQ(fx.store->conversations.size(), 1u);
  EXPECT_TRUE(fx.store->conversations[0].starts_with("dm:"));
}

// Unlike open_dm, where a refused find is final, the group variant goes on to create the
// conversation when the find is refused.
TEST(OpenGroupDm, NormalisesThePeersAndCreatesTheGroupAfterARefusedFind) {
  DmFixture fx;
  fx.transport->on_send({frame_of(proto::RequestRejected{"not supported"})});
  fx.transport->on_send({frame_of(proto::KeyPackageList{{kp("a1", "a")}})});
  fx.transport->on_send({frame_of(proto::KeyPackageList{{kp("b1", "b", false), kp("b2", "b")}})});
  fx.transport->on_send({});  // the announcement
  fx.script_device_add();
  fx.script_device_add();
  fx.script_own_devices();
  // Duplicates, the empty name and the user's own id are dropped and the rest is sorted, so five
  // entries become a and b. The requests, the name and the member list below all use that order.
  auto id = run_op(conv_api::open_group_dm(*fx.state, {"b", "a", "a", "", "me"}, "ws"));
  ASSERT_TRUE(id) << outcome(id);
  ASSERT_EQ(id->size(), 36u);
  EXPECT_TRUE(id->starts_with("gdm:"));

  // Key packages are fetched for both peers before the announcement of tag 10, so a peer who
  // cannot be added is known while nothing has been created yet.
  EXPECT_EQ(fx.sent_tags(), (Tags{124, 4, 4, 10, 6, 6, 6, 6, 37}));
  EXPECT_EQ(hex(fx.transport->sent_bytes()[0]), "e2070a0a01610a016212027773") << "members a, b and the workspace";
  EXPECT_EQ(*fx.sent<proto::FetchKeyPackagesRequest>(1), proto::FetchKeyPackagesRequest{"a"});
  EXPECT_EQ(*fx.sent<proto::FetchKeyPackagesRequest>(2), proto::FetchKeyPackagesRequest{"b"});
  // Index 3 is the announcement, after the find and the two fetches. It carries a name and
  // members, which the announcement of a DM leaves out.
  EXPECT_EQ(hex(fx.transport->sent_bytes()[3]),
            "523b0a24" + hex_of(*id) + "120367646d1a04612c206232027773" + "3a01613a0162")
      << "id, kind gdm, the name \"a, b\", the workspace and the members";
  EXPECT_EQ(fx.welcomed(), (Strings{"a1", "b2"}));
  EXPECT_EQ(fx.store->conversations, Strings{*id});
  EXPECT_FALSE(fx.cached(*id));
}

// The first candidate has the extra member c and goes to the stash; the second has the same
// members in another order and is adopted. Tag 124 alone is sent, so no key packages are fetched.
TEST(OpenGroupDm, AdoptsTheExistingGroupDmOnlyWhenItsMembersMatch) {
  DmFixture fx;
  fx.transport->on_send({frame_of(meta("gdm:abc", "gdm", {"me", "a", "b", "c"}), "me-1", 1),
                         frame_of(meta("gdm:ab", "gdm", {"a", "me", "b"}), "control", 0)});
  auto id = run_op(conv_api::open_group_dm(*fx.state, {"b", "a"}, "ws"));
  ASSERT_TRUE(id) << outcome(id);
  EXPECT_EQ(*id, "gdm:ab");
  EXPECT_EQ(fx.sent_tags(), Tags{124});
  EXPECT_EQ(fx.stash_seqs(), std::vector<std::uint64_t>{1});
  EXPECT_EQ(fx.store->conversations, Strings{"gdm:ab"});
  EXPECT_TRUE(fx.cached("gdm:ab"));
}

// The peers are normalised before they are counted: {"a", "a", "me", ""} leaves one user, below
// the minimum of two, and nothing is sent.
TEST(OpenGroupDm, RefusalsBeforeAnythingIsCreated) {
  struct Case {
    const char* name;
    std::string posture;
    Strings peers;
    std::vector<std::vector<testing::ScriptItem>> replies;
    std::string text;
    Tags sent;
  };
  const auto none = frame_of(meta("", "", {}));
  // In the row with three peers all of them are fetched before the refusal, so one message can
  // name both a and c. c has no devices at all and is still reported like a, where open_dm would
  // answer "not found". A failed find is passed over here too, so a closed link shows up at the
  // first fetch.
  const std::vector<Case> cases = {
      {"compliance mode", "compliance", {"a", "b"}, {}, "encrypted group DMs are disabled in compliance mode (S32)", {}},
      {"one other user after normalising", "default", {"a", "a", "me", ""}, {},
       "a Group DM needs at least 2 other users \u2014 use a DM for one peer", {}},
      {"two of three without key packages, named in order", "default", {"c", "b", "a"},
       {{none},
        {frame_of(proto::KeyPackageList{{kp("a1", "a", false)}})},
        {frame_of(proto::KeyPackageList{{kp("b1", "b")}})},
        {frame_of(proto::KeyPackageList{})}},
       "a, c can't be added right now \u2014 none of their devices has an enrollment key available; they'll "
       "restock next time they open Velnor",
       {124, 4, 4, 4}},
      {"the link ends during the find: the key packages cannot be fetched", "default", {"a", "b"},
       {{end_of_stream()}, {}}, "transport error: closed awaiting key packages", {124, 4}},
      {"a key package fetch refused", "default", {"a", "b"},
       {{none}, {frame_of(proto::RequestRejected{"slow down"})}}, "slow down", {124, 4}},
  };
  for (const Case& c : cases) {
    DmFixture fx;
    fx.state->posture.set(c.posture);
    for (const auto& batch : c.replies) fx.transport->on_send(batch);
    EXPECT_EQ(outcome(run_op(conv_api::open_group_dm(*fx.state, c.peers, "ws"))), c.text) << c.name;
    EXPECT_EQ(fx.sent_tags(), c.sent) << c.name;
    EXPECT_TRUE(fx.engine->calls.empty()) << c.name;
    EXPECT_TRUE(fx.store->conversations.empty()) << c.name;
  }
}

}  // namespace
}  // namespace velnor
