// The conversation list against the scripted transport: the request bytes, what it takes into the state,
// which workspaces get their personal channel and which ConversationMeta answers its find, the membership
// repairs it makes and refuses, and the failures that end it.

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "core/api/conversation_list.h"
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

// The default makes "me" the sole member, which is enough for the cases that do not look at
// membership.
proto::ConversationMeta list_meta(std::string id, std::string kind, std::string ws, Strings members = {"me"}) {
  proto::ConversationMeta m;
  m.id = std::move(id);
  m.kind = std::move(kind);
  m.workspace_id = std::move(ws);
  m.member_users = std::move(members);
  return m;
}

// The "me:" prefix of the id matters as much as the kind: answers_personal_find refuses a channel
// of kind personal whose id starts with "open:".
proto::ConversationMeta personal(std::string ws, bool archived = false) {
  proto::ConversationMeta m = list_meta("me:" + ws, "personal", ws);
  m.archived = archived;
  return m;
}

using crypto::testing::hex_of;

// Order and duplicates are kept, so a comparison with the result also checks the order of the
// list.
Strings ids_of(const std::vector<ConvMeta>& records) {
  Strings out;
  for (const ConvMeta& r : records) out.push_back(r.id);
  return out;
}

/// The scripted link, except that every find of a personal channel is answered at once with that
/// workspace's channel ("me:" + the workspace) and recorded, without taking a scripted batch.
class AnswersPersonalFinds final : public testing::ScriptedLinkHook {
 public:
  using ScriptedLinkHook::ScriptedLinkHook;
  // Workspaces in the order their finds were sent. These finds do not reach the inner transport,
  // so they have to be checked here and not among its sent frames.
  Strings asked;

  boost::asio::awaitable<CoreResult<void>> send(proto::ClientFrame frame) override {
    // A frame may carry no request, so that is tested before get_if looks inside. Whatever is not
    // a personal find goes on to the script and uses up its batch there.
    if (const auto* find = frame.request ? frame.request->get_if<proto::FindPersonalChannelRequest>() : nullptr) {
      asked.push_back(find->workspace_id);
      scripted().deliver(frame_of(personal(find->workspace_id), "control"));
      co_return CoreResult<void>{};
    }
    auto sent = co_await scripted().send(std::move(frame));
    co_return sent;
  }
};

/// Device "me-1" of user "me", its own devices already reconciled by an earlier list of this core.
struct ListFixture : testing::LifecycleFixture {
  Strings lines;
  ListFixture() {
    registered("me-1", "me");
    // With this set, a list sends no own-device requests, which would otherwise need batches of
    // their own in each script. Tests about that step set it back to false.
    state->own_devices_reconciled = true;
    // The callback holds this, so the fixture must stay where it is for as long as the state may
    // report a line.
    state->diagnostics = [this](std::string_view line) { lines.emplace_back(line); };
  }
  // Each send takes the next scripted batch, so on_send calls must stand in the order in which the
  // operation sends its requests, with an empty batch for a send that gets no answer.
  void script_list(proto::ConversationList list) { transport->on_send({frame_of(std::move(list), "control")}); }
  // A marked workspace gets no find, so tests about other steps mark theirs to keep the find out
  // of the script.
  void mark_personal(std::unordered_set<std::string> workspaces) { state->personal_channel_workspaces.set(workspaces); }
  std::unordered_set<std::string> marked() { return state->personal_channel_workspaces.get(); }
  bool cached(const std::string& id) {
    return state->conv_meta_cache.with([&](const TextMap<ConvMeta>& c) { return c.contains(id); });
  }
};

// Walks the longest path: take in the list, reconcile the own devices, look for the personal
// channel, find none, create it and announce it. The list names no workspace and has no
// conversation, so the default workspace is the only one looked at.
TEST(ListConversations, AFirstListTakesThePeopleAndCreatesThePersonalChannelOfTheDefaultWorkspace) {
  ListFixture fx;
  fx.state->own_devices_reconciled = false;
  // A role known from before, so that the check further down sees it replaced and not merely left
  // unset.
  fx.state->self_role.set(std::string("admin"));
  proto::UserProfile bob_profile;
  bob_profile.status_text = "away";
  proto::ConversationList list;
  list.self_user = "me";
  list.display_names = {{"me", "Me"}, {"bob", "Bob"}};
  list.profiles = {{"bob", bob_profile}};
  list.workspace_profiles = {{"w1", "bob", proto::WorkspaceProfile{"Bobby", bob_profile}},
                             {"w1", "carol", std::nullopt},
                             {"w2", "bob", proto::WorkspaceProfile{"B", std::nullopt}},
                             {"w1", "bob", proto::WorkspaceProfile{"Robert", std::nullopt}}};
  fx.script_list(list);
  // The device request goes out twice before the find, hence two equal answers. With only one, the
  // find's batch would answer the second request and each later batch would be off by one.
  fx.transport->on_send({frame_of(proto::MyDeviceList{{testing::listed_device("me-1", true)}, true}, "control")});
  fx.transport->on_send({frame_of(proto::MyDeviceList{{testing::listed_device("me-1", true)}, true}, "control")});
  // Before the answer: the personal channel of another workspace and a channel of this one, both pushes.
  fx.transport->on_send({frame_of(personal("w1"), "me-1", 1), frame_of(list_meta("ch:1", "channel", "ws:default"), "me-1", 2),
                         frame_of(list_meta("open:me", "personal", "ws:default"), "me-1", 3),
                         frame_of(proto::ConversationMeta{}, "control")});
  fx.transport->on_send({});  // the announcement
  // The new channel's group asks for the own devices once more, after the announcement, which is
  // the last 37 in the expected tags.
  fx.transport->on_send({frame_of(proto::MyDeviceList{{testing::listed_device("me-1", true)}, true}, "control")});

  auto listed = run_op(conv_api::list_conversations(*fx.state));
  ASSERT_TRUE(listed) << outcome(listed);
  // The positions here are the indices into sent_bytes below: 0 is the list, 3 the find, 4 the
  // creation.
  EXPECT_EQ(fx.sent_tags(), (Tags{11, 37, 37, 110, 10, 37})) << "the own devices once, then the find and creation";
  ASSERT_EQ(listed->size(), 1u);
  const ConvMeta& channel = listed->front();
  // The prefix "me:" and 32 more characters. The script cannot know the id beforehand, so the test
  // takes it from the result and builds the expected bytes with it.
  ASSERT_EQ(channel.id.size(), 35u);
  EXPECT_TRUE(channel.id.starts_with("me:"));
  EXPECT_EQ(hex(fx.transport->sent_bytes()[0]), "5a00");
  // Tag 110 with a length-delimited value is 110 * 8 + 2 = 882, as a varint f2 06. Then come the
  // length 0c (12) and field 1 with the ten bytes of the workspace.
  EXPECT_EQ(hex(fx.transport->sent_bytes()[3]), "f2060c0a0a" + hex_of("ws:default"));
  // 52 is tag 10 and 3b its length, 59: 2 + 35 for the id, 2 + 8 for the kind, 2 + 10 for the
  // workspace. Any further field would change that length.
  EXPECT_EQ(hex(fx.transport->sent_bytes()[4]),
            "523b0a23" + hex_of(channel.id) + "1208" + hex_of("personal") + "320a" + hex_of("ws:default"))
      << "id, kind personal and the workspace; no name, topic, peer or members";
  EXPECT_EQ(channel.kind, "personal");
  EXPECT_EQ(channel.member_users, Strings{"me"});
  EXPECT_EQ(channel.owner_user_id, "me");
  EXPECT_EQ(channel.workspace_id, "ws:default");
  EXPECT_EQ(fx.store->conversations, Strings{channel.id});
  EXPECT_EQ(fx.store->conv_meta.at(channel.id), channel);
  EXPECT_EQ(fx.engine->epochs.count(channel.id), 1u) << "its group";
  // The three pushes that came in before the answer are kept, not dropped. None passes as the
  // answer to the find: the first is of another workspace, the second is a channel, and the third
  // has an id starting with "open:".
  EXPECT_EQ(fx.stash_seqs(), (std::vector<std::uint64_t>{1, 2, 3}));

  EXPECT_EQ(fx.state->self_user_id.get(), "me");
  EXPECT_EQ(fx.state->self_role.get(), "member") << "an empty role is a member's";
  EXPECT_EQ(fx.store->display_names, (DisplayNames{{"bob", "Bob"}, {"me", "Me"}}));
  EXPECT_EQ(fx.state->display_names.get(), fx.store->display_names);
  // Only bob has a profile in the list, so the names and the profiles may cover different users.
  EXPECT_EQ(fx.state->user_profiles.get(), (TextMap<proto::UserProfile>{{"bob", bob_profile}}));
  const TextMap<TextMap<proto::WorkspaceProfile>> profiles = {
      {"w1", {{"bob", proto::WorkspaceProfile{"Robert", proto::UserProfile{}}}}},
      {"w2", {{"bob", proto::WorkspaceProfile{"B", proto::UserProfile{}}}}}};
  EXPECT_EQ(fx.state->workspace_profile_cache.get(), profiles)
      << "an entry without a profile is skipped, a later one of the same user wins, a missing user profile is empty";
  EXPECT_TRUE(fx.state->own_devices_reconciled);
  // Marked once the channel has been created, so a later list on this state sends no find for it.
  EXPECT_EQ(fx.marked(), (std::unordered_set<std::string>{"ws:default"}));
}

// Each row feeds one list through the hook and compares the finds made with the ids returned.
// Found channels come after the listed conversations, in the order of the finds.
TEST(ListConversations, WhichWorkspacesHaveTheirPersonalChannelLookedFor) {
  struct Case {
    const char* name;
    std::vector<proto::ConversationMeta> conversations;
    Strings workspace_ids;
    std::unordered_set<std::string> marked_before;
    std::string posture;
    Strings asked;
    Strings result;
  };
  // When the server names workspaces, its list is used alone and in its own order: w9 comes before
  // w1, and the default workspace is not added. Only without such a list are the workspaces
  // collected from the conversations, sorted, with a blank one counted as ws:default.
  const std::vector<Case> cases = {
      {"the listed conversations' workspaces and the default, in byte order, each once",
       {list_meta("ch:b", "channel", "w2"), list_meta("ch:a", "channel", "w1"), list_meta("ch:c", "channel", " \t"),
        list_meta("ch:d", "channel", "w1")},
       {}, {}, "default",
       {"w1", "w2", "ws:default"},
       {"ch:b", "ch:a", "ch:c", "ch:d", "me:w1", "me:w2", "me:ws:default"}},
      {"the server's workspaces unchanged, blank ones skipped",
       {list_meta("ch:a", "channel", "w1")}, {"w9", " ", "w1", ""}, {}, "default",
       {"w9", "w1"},
       {"ch:a", "me:w9", "me:w1"}},
      {"a listed personal channel counts; the default workspace's is a blank one",
       {personal("w1"), list_meta("me:blank", "personal", "")}, {"w1", "ws:default"}, {}, "default",
       {},
       {"me:w1", "me:blank"}},
      {"an archived one does not", {personal("w1", true)}, {"w1"}, {}, "default", {"w1"}, {"me:w1", "me:w1"}},
      {"a workspace already served by this core is not looked at again",
       {}, {"w1", "w2"}, {"w1"}, "default",
       {"w2"},
       {"me:w2"}},
      {"none in compliance mode", {}, {"w1"}, {}, "compliance", {}, {}},
  };
  for (const Case& c : cases) {
    ListFixture fx;
    // The hook takes over the state's transport, and the state then owns the hook. The reference
    // is taken before the move and stays valid because the object itself does not move.
    // fx.transport still addresses the inner script, which script_list relies on.
    auto link = std::make_unique<AnswersPersonalFinds>(std::move(fx.state->transport));
    AnswersPersonalFinds& finds = *link;
    fx.state->transport = std::move(link);
    fx.state->posture.set(c.posture);
    fx.mark_personal(c.marked_before);
    proto::ConversationList list;
    list.self_user = "me";
    list.conversations = c.conversations;
    list.workspace_ids = c.workspace_ids;
    fx.script_list(list);
    auto listed = run_op(conv_api::list_conversations(*fx.state));
    ASSERT_TRUE(listed) << c.name << ": " << outcome(listed);
    EXPECT_EQ(finds.asked, c.asked) << c.name;
    // In the archived case the id me:w1 stands twice: once for the listed archived channel and
    // once for the one found, which is appended although its id is already there.
    EXPECT_EQ(ids_of(*listed), c.result) << c.name;
    // A found channel must end up both marked and cached. Rows that ask for nothing skip this
    // loop.
    for (const std::string& ws : c.asked) {
      EXPECT_TRUE(fx.marked().contains(ws)) << c.name << ": " << ws;
      EXPECT_TRUE(fx.cached("me:" + ws)) << c.name << ": " << ws;
    }
  }
}

// Tries the predicate directly, without a transport. An empty ConversationMeta has to count as the
// answer that no channel exists, since it is what leads to creation in the first test.
TEST(ListConversations, WhichConversationMetaAnswersThePersonalFind) {
  struct Case {
    const char* name;
    proto::ConversationMeta reply;
    bool answers;
  };
  const std::vector<Case> cases = {
      {"none exists", proto::ConversationMeta{}, true},
      {"the personal channel of the workspace", personal("w1"), true},
      {"an archived one still is the server's answer", personal("w1", true), true},
      {"another workspace's", personal("w2"), false},
      {"one without a workspace is the default workspace's", list_meta("me:x", "personal", ""), false},
      {"a channel of the workspace", list_meta("ch:1", "channel", "w1"), false},
      {"a direct message", list_meta("dm:1", "dm", "w1", {"me", "bob"}), false},
      {"a server-visible one of kind personal", list_meta("open:1", "personal", "w1"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(conv_api::answers_personal_find(c.reply, "w1"), c.answers) << c.name;
  // A blank workspace stands for ws:default on this side too. The same record is refused for w1 in
  // the table above.
  EXPECT_TRUE(conv_api::answers_personal_find(list_meta("me:x", "personal", " "), "ws:default"));
}

TEST(ListConversations, AFailedFindIsDroppedAndTheNextListTriesAgain) {
  ListFixture fx;
  proto::ConversationList list;
  list.self_user = "me";
  list.workspace_ids = {"w1"};
  fx.script_list(list);
  // The refusal must not be read as "none exists", which would create a second personal channel
  // beside one the server may already hold.
  fx.transport->on_send({frame_of(proto::RequestRejected{"busy"}, "control")});
  auto first = run_op(conv_api::list_conversations(*fx.state));
  ASSERT_TRUE(first) << outcome(first);
  EXPECT_TRUE(first->empty());
  // The missing mark is what makes the second list ask again. Marking before the answer had come
  // would keep this state from looking for the channel later.
  EXPECT_TRUE(fx.marked().empty());

  fx.script_list(list);
  fx.transport->on_send({frame_of(personal("w1"), "control")});
  auto second = run_op(conv_api::list_conversations(*fx.state));
  ASSERT_TRUE(second) << outcome(second);
  EXPECT_EQ(ids_of(*second), Strings{"me:w1"});
  EXPECT_EQ(fx.store->conversations, Strings{"me:w1"}) << "the found channel is recorded";
  EXPECT_EQ(fx.sent_tags(), (Tags{11, 110, 11, 110}));
  // A created channel would have left its group here, as in the first test.
  EXPECT_TRUE(fx.engine->epochs.empty()) << "nothing was created";
}

// The list names devices that should be added to or removed from a group, and each name is checked
// against the group's own members first. In ch:1 only b1 is added: me-1 is this device, b2 is
// already in, and x1 belongs to no member. In ch:3 only e1 is removed: me-1 is this device and e2
// is not in the group.
TEST(ListConversations, RepairsOnlyWhatTheChecksAllow) {
  ListFixture fx;
  // Keeps the personal find out of the sent tags, so that they show repairs alone.
  fx.mark_personal({"w1"});
  // The devices each group holds now, as the checks see them. ch:2 lacks me-1, so this device can
  // change nothing there.
  fx.engine->identities = {{"ch:1", {"me-1", "b2"}}, {"ch:2", {"b9"}}, {"ch:3", {"me-1", "e1"}},
                           {"self:g", {"me-1"}}, {"open:1", {"me-1"}}};
  fx.engine->epochs = {{"ch:1", 3}, {"ch:3", 4}};
  auto listed_meta = [](std::string id, Strings missing, Strings evicted) {
    proto::ConversationMeta m = list_meta(std::move(id), "channel", "w1", {"me", "bob"});
    m.missing_member_devices = std::move(missing);
    m.evicted_member_devices = std::move(evicted);
    return m;
  };
  proto::ConversationList list;
  list.self_user = "me";
  list.workspace_ids = {"w1"};
  list.conversations = {listed_meta("ch:1", {"me-1", "b1", "b2", "x1"}, {}),
                        listed_meta("ch:2", {"b3"}, {"b9"}),  // this device is not a member
                        listed_meta("ch:3", {}, {"me-1", "e2", "e1"}),
                        listed_meta("self:g", {"s1"}, {"me-1"}),
                        listed_meta("open:1", {"o1"}, {"me-1"})};
  fx.script_list(list);
  // Adding b1 takes three sends: the key package request, the commit and the Welcome. x1 stops
  // after the first, because its key package is attested for mallory, who is not among the members
  // me and bob.
  fx.transport->on_send({frame_of(proto::KeyPackageList{{testing::key_package_entry("b1", "bob")}}, "control")});
  fx.transport->on_send({frame_of(proto::CommitAccepted{"ch:1", 1}, "control")});
  fx.transport->on_send({});  // b1's Welcome
  fx.transport->on_send({frame_of(proto::KeyPackageList{{testing::key_package_entry("x1", "mallory")}}, "control")});
  // The removal of e1 loses to a concurrent commit: no failure of the list.
  fx.transport->on_send({frame_of(proto::CommitRejected{"ch:3", 4, "stale epoch"}, "control")});

  auto listed = run_op(conv_api::list_conversations(*fx.state));
  ASSERT_TRUE(listed) << outcome(listed);
  EXPECT_EQ(ids_of(*listed), (Strings{"ch:1", "ch:2", "ch:3", "self:g", "open:1"}));
  // The list, then 9, 6, 6 for b1, 9 for x1 and 6 for the removal of e1. self:g and open:1 bring
  // no request, although this device is in both groups.
  EXPECT_EQ(fx.sent_tags(), (Tags{11, 9, 6, 6, 9, 6}));
  // The argument is the index among all frames sent, counted from 0, not among those of this type.
  EXPECT_EQ(*fx.sent<proto::FetchDeviceKeyPackageRequest>(1), proto::FetchDeviceKeyPackageRequest{"b1"});
  EXPECT_EQ(*fx.sent<proto::FetchDeviceKeyPackageRequest>(4), proto::FetchDeviceKeyPackageRequest{"x1"});
  const auto* removal = fx.sent<proto::MlsMessage>(5);
  ASSERT_NE(removal, nullptr);
  EXPECT_EQ(removal->group_id, "ch:3");
  EXPECT_EQ(removal->removed_devices, Strings{"e1"});
  // Just the refused attestation is reported. Names passed over because they need no work, such as
  // b2 or e2, leave no line.
  EXPECT_EQ(fx.lines, Strings{"conversation list: device x1 not added to ch:1: its attestation names no member of "
                              "the conversation"});
  // The lost race is counted, and the list above still succeeded with all five conversations.
  EXPECT_EQ(fx.state->commit_conflicts.load(), 1u);
}

// Covers failures before the list is taken in, which leave the state alone, and failures of the
// store halfway through, which keep what was already done.
TEST(ListConversations, FailuresThatEndIt) {
  struct Case {
    const char* name;
    std::vector<testing::ScriptItem> reply;
    // Null where the request itself fails. Otherwise it names the store operation that returns
    // "disk full", and the reply is a good list.
    const char* failing_store_op;
    std::string text;
    // What is left in the store afterwards. A failing put_conv_meta comes after add_conversation
    // for the same entry, so ch:1 stays recorded, while ch:2 is not reached.
    Strings stored;
  };
  proto::ConversationList list;
  list.self_user = "";
  list.self_role = "owner";
  list.display_names = {{"bob", "Bob"}};
  list.conversations = {list_meta("ch:1", "channel", "w1"), list_meta("ch:2", "channel", "w1")};
  const std::vector<Case> cases = {
      {"refused", {frame_of(proto::RequestRejected{"slow down"})}, nullptr, "slow down", {}},
      {"refused without a reason", {frame_of(proto::RequestRejected{})}, nullptr,
       "request refused (list conversations)", {}},
      {"the link ends", {end_of_stream()}, nullptr, "transport error: closed awaiting list conversations", {}},
      {"the names cannot be stored", {frame_of(list)}, "set_display_names", "storage error: disk full", {}},
      {"a conversation cannot be recorded", {frame_of(list)}, "add_conversation", "storage error: disk full", {}},
      {"a record cannot be stored", {frame_of(list)}, "put_conv_meta", "storage error: disk full", {"ch:1"}},
  };
  for (const Case& c : cases) {
    ListFixture fx;
    // Set to false so that own-device work, if it ran after a failure, would show as a further
    // tag.
    fx.state->own_devices_reconciled = false;
    fx.state->self_user_id.set(std::string("me"));
    fx.state->display_names.set(DisplayNames{{"me", "Me"}});
    if (c.failing_store_op != nullptr) fx.store->failures.emplace(c.failing_store_op, CoreError::storage("disk full"));
    fx.transport->on_send(c.reply);
    EXPECT_EQ(outcome(run_op(conv_api::list_conversations(*fx.state))), c.text) << c.name;
    EXPECT_EQ(fx.sent_tags(), Tags{11}) << c.name << ": no device work, no personal channel";
    EXPECT_EQ(fx.store->conversations, c.stored) << c.name;
    EXPECT_FALSE(fx.state->own_devices_reconciled) << c.name << ": the next list reconciles";
    if (c.failing_store_op == nullptr) {
      EXPECT_EQ(fx.state->self_user_id.get(), "me") << c.name;
      continue;
    }
    // User and role go into the state before the first store write, so they change even when
    // storing the names is what fails.
    EXPECT_EQ(fx.state->self_user_id.get(), "") << c.name << ": an empty user replaces a known one";
    EXPECT_EQ(fx.state->self_role.get(), "owner") << c.name;
    const bool names_stored = std::string_view(c.failing_store_op) != "set_display_names";
    const DisplayNames kept = {{"me", "Me"}};
    // The names in the state follow the store: a failed write keeps the old ones, a successful one
    // replaces them as a whole, so "me" is gone and only bob remains.
    EXPECT_EQ(fx.state->display_names.get(), names_stored ? list.display_names : kept) << c.name;
  }
  // Stands apart from the table because here the send itself fails, so there is no reply to
  // script.
  ListFixture fx;
  fx.transport->fail_sends(CoreError::transport("not connected"));
  EXPECT_EQ(outcome(run_op(conv_api::list_conversations(*fx.state))), "transport error: not connected");
}

}  // namespace
}  // namespace velnor
