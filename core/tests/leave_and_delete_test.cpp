// Deleting and leaving conversations against the scripted transport: the request bytes, which
// ConversationDeleted is the answer, what is forgotten locally and when nothing is.

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/api/forget_conversation.h"
#include "core/api/leave_and_delete.h"
#include "core/api/inbound.h"
#include "crypto/tests/test_hex.h"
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

template <class T>
std::string outcome(const CoreResult<T>& r) {
  return r ? std::string() : core_error_text(r.error());
}
std::vector<std::uint64_t> stash_seqs(CoreState& state) {
  return state.inbound_stash.with([](const std::deque<InboundFrame>& q) {
    std::vector<std::uint64_t> out;
    for (const auto& f : q) out.push_back(f.seq);
    return out;
  });
}

/// A registered device that knows two conversations, each with history, metadata and backup bookkeeping.
struct KnownConversations : CoreFixture {
  KnownConversations() {
    state->device_id.set(std::string("me-1"));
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
  bool knows(const std::string& conv) {
    const bool cached = state->conv_meta_cache.with([&](const TextMap<ConvMeta>& c) { return c.contains(conv); });
    const bool pending = state->backup_state.get().pending_backup.contains(conv);
    const bool put = state->backup_state.get().put_conversations.contains(conv);
    const bool forgotten = std::find(engine->forgotten.begin(), engine->forgotten.end(), conv) != engine->forgotten.end();
    EXPECT_EQ(store->messages.contains(conv), cached) << conv;
    EXPECT_EQ(cached, pending) << conv;
    EXPECT_EQ(pending, put) << conv;
    EXPECT_EQ(cached, !forgotten) << conv;
    return cached;
  }
};

TEST(ForgetConversation, DropsHistoryGroupCacheAndBackupBookkeeping) {
  KnownConversations fx;
  ASSERT_EQ(outcome(run_op(conv_api::forget_conversation_locally(*fx.state, "ch:a"))), "");
  EXPECT_FALSE(fx.knows("ch:a"));
  EXPECT_TRUE(fx.knows("ch:b"));
  EXPECT_EQ(fx.engine->forgotten, std::vector<std::string>{"ch:a"});

  fx.store->failures.emplace("forget_conversation", CoreError::storage("disk full"));
  EXPECT_EQ(outcome(run_op(conv_api::forget_conversation_locally(*fx.state, "ch:b"))), "storage error: disk full");
  EXPECT_TRUE(fx.knows("ch:b")) << "a store failure ends it before the group and the caches";
}

TEST(DeleteConversation, TheAnswerIsTheAskedConversationsAndOthersArePushes) {
  KnownConversations fx;
  fx.transport->on_send({frame_of(proto::ConversationDeleted{"ch:b", ""}, "dev-1", 1),
                         frame_of(proto::ConversationDeleted{"ch:a", ""}, "dev-1", 2)});
  ASSERT_EQ(outcome(run_op(conv_api::delete_conversation(*fx.state, "ch:a"))), "");
  ASSERT_EQ(fx.transport->sent_bytes().size(), 1u);
  EXPECT_EQ(hex(fx.transport->sent_bytes()[0]), "ea04080a0463683a611001") << "field 1 the id, field 2 true";
  EXPECT_FALSE(fx.knows("ch:a"));
  EXPECT_TRUE(fx.knows("ch:b")) << "another conversation's deletion is not the answer";
  EXPECT_EQ(stash_seqs(*fx.state), std::vector<std::uint64_t>{1});

  // Applied later as the push it is.
  auto pushed = run_op(api::messaging::apply_next_inbound(*fx.state));
  (void)pushed;
  EXPECT_FALSE(fx.knows("ch:b"));
}

TEST(DeleteConversation, ServerErrorsRefusalsAndTheEndOfTheLinkChangeNothing) {
  struct Case {
    const char* name;
    std::vector<testing::ScriptItem> replies;
    std::string text;
  };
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
    KnownConversations fx;
    fx.transport->on_send(c.replies);
    EXPECT_EQ(outcome(run_op(conv_api::delete_conversation(*fx.state, "ch:a"))), c.text) << c.name;
    EXPECT_TRUE(fx.knows("ch:a")) << c.name;
    EXPECT_TRUE(fx.knows("ch:b")) << c.name;
  }
}

}  // namespace
}  // namespace velnor
