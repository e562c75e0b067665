// Deleting and leaving conversations against the scripted transport: the request bytes, which
// ConversationDeleted is the answer, what is forgotten locally and when nothing is.

#include <deque>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/api/forget_conversation.h"
#include "core/api/leave_and_delete.h"
#include "core/api/inbound.h"
#include "crypto/tests/test_hex.h"
#include "core/tests/op_test_support.h"
#include "testing/core/core_fixture.h"
#include "testing/core/run_op.h"

namespace velnor {
namespace {

using testing::CoreFixture;
using testing::end_of_stream;
using testing::frame_of;
using testing::run_op;
namespace conv_api = api::conversations;
using crypto::testing::hex;

using testing::outcome;
using testing::stash_seqs;

/// A registered device that knows two conversations, each with history, metadata and backup bookkeeping.
struct KnownConversations : CoreFixture {
  // Both ids are seeded alike in each place that knows() compares, so a test can drop one and use
  // the other as the control. An id missing from one of these places would make knows() report a
  // disagreement before the tested call had done anything.
  KnownConversations() {
    state->device_id.set(std::string("me-1"));
    engine->epochs["ch:a"] = 4;
    for (const char* conv : {"ch:a", "ch:b"}) {
      store->messages[conv].push_back(WireMessage{});
      store->conversations.push_back(conv);
      ConvMeta meta;
      meta.id = conv;
      meta.kind = "channel";
      state->conv_meta_cache.with([&](TextMap<ConvMeta>& c) { c.emplace(conv, meta); });
    }
    state->backup_state.with([](BackupState& b) {
      b.pending_backup = {"ch:a", "ch:b"};
      b.put_conversations = {"ch:a", "ch:b"};
    });
  }
  // Answers from the metadata cache, but first checks that the message store, both backup sets and
  // the engine's forgotten list tell the same story. A half-finished forget, say history gone but
  // the cache entry left, therefore fails here whichever answer the caller expected. It only makes
  // sense for ids the constructor seeded.
  bool knows(const std::string& conv) {
    const bool cached = state->conv_meta_cache.with([&](const TextMap<ConvMeta>& c) { return c.contains(conv); });
    const bool pending = state->backup_state.get().pending_backup.contains(conv);
    const bool put = state->backup_state.get().put_conversations.contains(conv);
    const bool forgotten = std::find(engine->forgotten.begin(), engine->forgotten.end(), conv) != engine->forgotten.end();
    EXPECT_EQ(store->messages.contains(conv), cached) << conv;
    EXPECT_EQ(cached, pending) << conv;
    EXPECT_EQ(pending, put) << conv;
    // The engine records what it was told to forget, so its list is the inverse of the other four:
    // a known conversation must be absent from it.
    EXPECT_EQ(cached, !forgotten) << conv;
    return cached;
  }
};

TEST(ForgetConversation, DropsHistoryGroupCacheAndBackupBookkeeping) {
  KnownConversations fx;
  // outcome() turns a finished operation into text: empty for success, otherwise the error's
  // message. Comparing with "" thus also prints the error when the call fails.
  ASSERT_EQ(outcome(run_op(conv_api::forget_conversation_locally(*fx.state, "ch:a"))), "");
  EXPECT_FALSE(fx.knows("ch:a"));
  EXPECT_TRUE(fx.knows("ch:b"));
  // Comparing the whole list shows that the engine was told exactly once, and about no other
  // conversation.
  EXPECT_EQ(fx.engine->forgotten, std::vector<std::string>{"ch:a"});

  // Injected only after ch:a has been forgotten, so the failure meets ch:b while all its state is
  // still in place.
  fx.store->failures.emplace("forget_conversation", CoreError::storage("disk full"));
  EXPECT_EQ(outcome(run_op(conv_api::forget_conversation_locally(*fx.state, "ch:b"))), "storage error: disk full");
  EXPECT_TRUE(fx.knows("ch:b")) << "a store failure ends it before the group and the caches";
}

// What waits to be sent again, and the notices of messages not delivered, go with their conversation: a
// start or a reconnect would otherwise send a message of a conversation that is gone, or tell of one.
TEST(ForgetConversation, ItsWaitingMessagesAndNoticesGoWithIt) {
  KnownConversations fx;
  for (const char* conv : {"ch:a", "ch:b"}) {
    // Both conversations use the same message ids, and only the tag and conversation differ.
    // Cleanup that matched on message id would take ch:b's entries too and fail the checks below.
    const WaitingSend waiting{std::string("tag:") + conv, conv, "msg:w", "{\"text\":\"waits\"}", 4, {"me-1"}, {}};
    fx.store->waiting_sends.push_back(waiting);
    UnconfirmedSend u;
    // Assigning through the base reference fills just the inherited WaitingSend part; the fields
    // UnconfirmedSend adds keep their defaults.
    static_cast<WaitingSend&>(u) = waiting;
    fx.state->unconfirmed_sends.with([&](std::deque<UnconfirmedSend>& q) { q.push_back(u); });
    fx.store->not_delivered.push_back(NotDeliveredEntry{conv, "msg:lost", "send_gate"});
  }
  ASSERT_EQ(outcome(run_op(conv_api::forget_conversation_locally(*fx.state, "ch:a"))), "");
  ASSERT_EQ(fx.store->waiting_sends.size(), 1u);
  EXPECT_EQ(fx.store->waiting_sends[0].conversation, "ch:b");
  EXPECT_EQ(fx.store->not_delivered, (std::vector<NotDeliveredEntry>{{"ch:b", "msg:lost", "send_gate"}}));
  const std::deque<UnconfirmedSend> left = fx.state->unconfirmed_sends.get();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].conversation, "ch:b");
}

TEST(DeleteConversation, TheAnswerIsTheAskedConversationsAndOthersArePushes) {
  KnownConversations fx;
  // The deletion of ch:b comes first on purpose: code that took the first ConversationDeleted as
  // its answer would finish too early and leave ch:a's frame unread. The trailing numbers are the
  // sequence numbers that stash_seqs reports.
  fx.transport->on_send({frame_of(proto::ConversationDeleted{"ch:b", ""}, "dev-1", 1),
                         frame_of(proto::ConversationDeleted{"ch:a", ""}, "dev-1", 2)});
  ASSERT_EQ(outcome(run_op(conv_api::delete_conversation(*fx.state, "ch:a"))), "");
  ASSERT_EQ(fx.transport->sent_bytes().size(), 1u);
  EXPECT_EQ(hex(fx.transport->sent_bytes()[0]), "ea04080a0463683a611001") << "field 1 the id, field 2 true";
  EXPECT_FALSE(fx.knows("ch:a"));
  EXPECT_TRUE(fx.knows("ch:b")) << "another conversation's deletion is not the answer";
  // Sequence 1, the frame about ch:b, was set aside for later; sequence 2 was consumed as the
  // answer and must not be handled a second time.
  EXPECT_EQ(stash_seqs(*fx.state), std::vector<std::uint64_t>{1});

  // Applied later as the push it is.
  auto pushed = run_op(api::messaging::apply_next_inbound(*fx.state));
  (void)pushed;
  // The stashed deletion has the same local effect as one we asked for: knows() checks that ch:b
  // is gone from every place, not just from the cache.
  EXPECT_FALSE(fx.knows("ch:b"));
}

TEST(DeleteConversation, ServerErrorsRefusalsAndTheEndOfTheLinkChangeNothing) {
  struct Case {
    const char* name;
    std::vector<testing::ScriptItem> replies;
    std::string text;
  };
  // An error with an empty conversation id still ends the wait, since it can't be matched by name,
  // while a deletion naming ch:b does not. The last case shows the latter: the wait goes on past
  // ch:b's frame until the link closes.
  const std::vector<Case> cases = {
      {"server error", {frame_of(proto::ConversationDeleted{"ch:a", "not_owner"})},
       "transport error: delete conversation failed: not_owner"},
      {"error of an answer that names no conversation", {frame_of(proto::ConversationDeleted{"", "forbidden"})},
       "transport error: delete conversation failed: forbidden"},
      {"refusal", {frame_of(proto::RequestRejected{})}, "request refused (delete conversation)"},
      {"refusal with reason", {frame_of(proto::RequestRejected{"rate limited"})}, "rate limited"},
      {"link ends", {end_of_stream()}, "transport error: closed awaiting delete conversation"},
      {"link ends after another conversation's deletion",
       {frame_of(proto::ConversationDeleted{"ch:b", ""}), end_of_stream()},
       "transport error: closed awaiting delete conversation"},
  };
  for (const Case& c : cases) {
    // A fresh fixture for each case keeps scripted replies and stashed frames from leaking into
    // the next one.
    KnownConversations fx;
    fx.transport->on_send(c.replies);
    EXPECT_EQ(outcome(run_op(conv_api::delete_conversation(*fx.state, "ch:a"))), c.text) << c.name;
    EXPECT_TRUE(fx.knows("ch:a")) << c.name;
    // Holds even where ch:b's deletion did arrive: it is only stashed during the wait, and nothing
    // here applies it.
    EXPECT_TRUE(fx.knows("ch:b")) << c.name;
  }
}

proto::DeviceInfo dev(std::string id) {
  proto::DeviceInfo d;
  d.device_id = std::move(id);
  return d;
}

TEST(LeaveChannel, TheServersAnswerDecidesWhatIsForgotten) {
  struct Case {
    const char* name;
    std::string error;
    std::string text;  // the leave's outcome
    bool forgotten;
    bool proposes;  // a self-removal proposal goes out before forgetting
  };
  // Three error codes still end in forgetting, because staying in the list would serve nothing
  // once the server no longer counts us in or we are on the way out. Any other code, here
  // owner_cannot_leave, becomes the outcome and leaves local state alone.
  const std::vector<Case> cases = {
      {"left", "", "", true, false},
      {"not a member counts as left", "not_a_member", "", true, false},
      {"unknown conversation counts as left", "unknown_conversation", "", true, false},
      {"not the last member: propose our removal", "not_last_member", "", true, true},
      {"other errors keep everything", "owner_cannot_leave", "transport error: leave channel failed: owner_cannot_leave",
       false, false},
  };
  for (const Case& c : cases) {
    KnownConversations fx;
    // With this device as the only identity in the group there is no other own device to remove,
    // so no commit adds to the request counts below.
    fx.engine->identities["ch:a"] = {"me-1"};
    // Each on_send scripts the replies to one request, in order: the device list comes first, then
    // the leave itself.
    fx.transport->on_send({frame_of(proto::MyDeviceList{{dev("me-1")}, true})});
    fx.transport->on_send({frame_of(proto::ConversationDeleted{"ch:b", ""}, "dev-1", 1),
                           frame_of(proto::ConversationDeleted{"ch:a", c.error}, "dev-1", 2)});
    EXPECT_EQ(outcome(run_op(conv_api::leave_channel(*fx.state, "ch:a"))), c.text) << c.name;
    EXPECT_EQ(fx.knows("ch:a"), !c.forgotten) << c.name;
    EXPECT_TRUE(fx.knows("ch:b")) << c.name << ": another conversation's answer is a push";
    EXPECT_EQ(stash_seqs(*fx.state), std::vector<std::uint64_t>{1}) << c.name;
    const auto& sent = fx.transport->sent_frames();
    // Two requests are the device list and the leave; the third is the proposal. No reply is
    // scripted for it, so the leave must finish without waiting for one.
    ASSERT_EQ(sent.size(), c.proposes ? 3u : 2u) << c.name;
    // Compared with an explicit delete, the final bytes 10 01 are gone and the inner length falls
    // from 08 to 06. Sending the flag here would ask for the conversation to be deleted rather
    // than left.
    EXPECT_EQ(hex(fx.transport->sent_bytes()[1]), "ea04060a0463683a61") << c.name << ": the delete flag left out";
    if (c.proposes) {
      const auto* m = sent[2].request->get_if<proto::MlsMessage>();
      ASSERT_NE(m, nullptr) << c.name;
      EXPECT_EQ(m->group_id, "ch:a");
      // The proposal carries 3, whereas the commit that removes other devices carries 2 in the
      // test further down.
      EXPECT_EQ(m->content_type, 3);
      EXPECT_EQ(m->removed_devices, std::vector<std::string>{"me-1"});
      EXPECT_EQ(m->sent_at, 0);
      EXPECT_FALSE(m->ephemeral);
    }
  }
}

TEST(LeaveChannel, WithoutAGroupNotTheLastMemberIsOnlyForgotten) {
  KnownConversations fx;
  // not_found from leave_group means there is no group to propose a removal in, so the step is
  // skipped and forgetting goes ahead.
  fx.engine->failures.emplace("leave_group", CoreError::not_found());
  fx.transport->on_send({frame_of(proto::MyDeviceList{})});
  fx.transport->on_send({frame_of(proto::ConversationDeleted{"ch:a", "not_last_member"})});
  EXPECT_EQ(outcome(run_op(conv_api::leave_channel(*fx.state, "ch:a"))), "");
  EXPECT_FALSE(fx.knows("ch:a"));
  EXPECT_EQ(fx.transport->sent_frames().size(), 2u) << "no proposal";

  // Any other engine error stops the leave, and although the server has already answered, the
  // conversation stays known locally.
  KnownConversations failing;
  failing.engine->failures.emplace("leave_group", CoreError::crypto("broken"));
  failing.transport->on_send({frame_of(proto::MyDeviceList{})});
  failing.transport->on_send({frame_of(proto::ConversationDeleted{"ch:a", "not_last_member"})});
  EXPECT_EQ(outcome(run_op(conv_api::leave_channel(*failing.state, "ch:a"))), "crypto error: broken");
  EXPECT_TRUE(failing.knows("ch:a"));
}

TEST(LeaveChannel, OtherOwnDevicesInTheGroupAreTakenOutFirst) {
  KnownConversations fx;
  fx.engine->identities["ch:a"] = {"me-1", "me-3"};
  // Devices to remove are those both on the account and in the group, minus this one: {me-1, me-2,
  // me-3} meets {me-1, me-3}, which leaves me-3.
  fx.transport->on_send({frame_of(proto::MyDeviceList{{dev("me-1"), dev("me-2"), dev("me-3")}, true})});
  fx.transport->on_send({frame_of(proto::CommitAccepted{"ch:a", 1})});
  fx.transport->on_send({frame_of(proto::ConversationDeleted{"ch:a", ""})});
  EXPECT_EQ(outcome(run_op(conv_api::leave_channel(*fx.state, "ch:a"))), "");
  const auto& sent = fx.transport->sent_frames();
  ASSERT_EQ(sent.size(), 3u);
  const auto* commit = sent[1].request->get_if<proto::MlsMessage>();
  ASSERT_NE(commit, nullptr) << "me-2 is outside the group; me-3's removal goes before the leave";
  EXPECT_EQ(commit->content_type, 2);
  EXPECT_EQ(commit->removed_devices, std::vector<std::string>{"me-3"});
  EXPECT_NE(sent[2].request->get_if<proto::DeleteConversationRequest>(), nullptr);
  EXPECT_FALSE(fx.knows("ch:a"));

  // A lost commit is no failure; the leave goes on.
  KnownConversations lost;
  lost.engine->identities["ch:a"] = {"me-1", "me-2"};
  lost.transport->on_send({frame_of(proto::MyDeviceList{{dev("me-2")}, true})});
  // The rejection answers the commit, and the next scripted reply is still used by the leave,
  // which shows that a refused removal is not retried in between.
  lost.transport->on_send({frame_of(proto::CommitRejected{"ch:a", 1, "stale epoch"})});
  lost.transport->on_send({frame_of(proto::ConversationDeleted{"ch:a", ""})});
  EXPECT_EQ(outcome(run_op(conv_api::leave_channel(*lost.state, "ch:a"))), "");
  EXPECT_FALSE(lost.knows("ch:a"));

  // The device list failing leaves only this device to think of.
  KnownConversations unlisted;
  unlisted.engine->identities["ch:a"] = {"me-1", "me-2"};
  unlisted.transport->on_send({frame_of(proto::RequestRejected{})});
  unlisted.transport->on_send({frame_of(proto::ConversationDeleted{"ch:a", ""})});
  EXPECT_EQ(outcome(run_op(conv_api::leave_channel(*unlisted.state, "ch:a"))), "");
  // The device list request and the leave, with no commit: me-2 is in the group, but without the
  // list nothing says it is ours.
  EXPECT_EQ(unlisted.transport->sent_frames().size(), 2u);
}

TEST(LeaveChannel, RefusedBeforeAnythingIsSent) {
  KnownConversations personal;
  // The entry already exists from the constructor, so indexing changes its kind instead of
  // inserting a blank one.
  personal.state->conv_meta_cache.with([](TextMap<ConvMeta>& c) { c["ch:a"].kind = "personal"; });
  EXPECT_EQ(outcome(run_op(conv_api::leave_channel(*personal.state, "ch:a"))),
            "a personal channel belongs to the workspace — there is nothing to leave");
  EXPECT_TRUE(personal.transport->sent_frames().empty());

  KnownConversations unregistered;
  // ch:a keeps its ordinary channel kind here, so the refusal can only come from the missing
  // device id.
  unregistered.state->device_id.set(std::nullopt);
  EXPECT_EQ(outcome(run_op(conv_api::leave_channel(*unregistered.state, "ch:a"))), "unauthorized");
  EXPECT_TRUE(unregistered.transport->sent_frames().empty());

  KnownConversations archived;
  archived.state->conv_meta_cache.with([](TextMap<ConvMeta>& c) {
    c["ch:a"].kind = "personal";
    c["ch:a"].archived = true;
  });
  // Replies are scripted because the archived flag lifts the personal-channel refusal, and the
  // leave then runs its usual two requests.
  archived.transport->on_send({frame_of(proto::MyDeviceList{})});
  archived.transport->on_send({frame_of(proto::ConversationDeleted{"ch:a", ""})});
  EXPECT_EQ(outcome(run_op(conv_api::leave_channel(*archived.state, "ch:a"))), "") << "an archived one may be left";
}

}  // namespace
}  // namespace velnor
