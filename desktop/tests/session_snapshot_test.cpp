#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "desktop/tests/setup_test_support.h"
#include "desktop/wire/profile_snapshot.h"
#include "native/actor/command_queue.h"
#include "native/commands/core_commands.h"
#include "native/sqlcipher/profile_db.h"

namespace velnor::desktop {
namespace {

using platform::ReplyOutcome;
using testing::SetupShell;

ConvMeta meta(std::string id) {
  ConvMeta m;
  m.id = std::move(id);
  return m;
}

// A core that answers the three snapshot requests from its script; `fail_at` (1 to 3) answers that
// request with an error instead.
class ScriptedCore {
 public:
  ScriptedCore(AppState& state, int fail_at = 0) : fail_at_(fail_at) {
    auto [tx, rx] = actor::make_command_queue<CoreCommand>();
    state.replace_core(std::move(tx), InboundNotify{});
    thread_ = std::thread([this, rx = std::move(rx)]() mutable { serve(rx); });
  }
  ~ScriptedCore() {
    stop_ = true;
    thread_.join();
  }

  std::vector<std::string> order{"c-2", "c-1"};
  ::velnor::ConversationMetaSnapshot metas{"u-self", {meta("c-1"), meta("c-2")}, {{"u-1", "Ann"}}};
  std::optional<::velnor::WorkspaceList> workspaces;
  std::atomic<int> served{0};

 private:
  void serve(CoreCommandReceiver& rx) {
    while (!stop_) {
      auto t = rx.try_take();
      if (!t.item) {
        if (t.ended) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      const int n = ++served;
      CoreCommand& cmd = *t.item;
      auto fail = [&](auto& p) { p.reply.send(unexpected(std::string("storage error: step ") + std::to_string(n))); };
      switch (cmd.kind()) {
        case CommandKind::ListConversationOrder: {
          auto& p = cmd.as<::velnor::commands::ListConversationOrder>();
          n == fail_at_ ? fail(p) : (void)p.reply.send(order);
          break;
        }
        case CommandKind::ConversationMetaSnapshot: {
          auto& p = cmd.as<::velnor::commands::ConversationMetaSnapshot>();
          n == fail_at_ ? fail(p) : (void)p.reply.send(metas);
          break;
        }
        case CommandKind::CachedWorkspaces: {
          auto& p = cmd.as<::velnor::commands::CachedWorkspaces>();
          n == fail_at_ ? fail(p) : (void)p.reply.send(workspaces);
          break;
        }
        default:
          break;  // dropped unanswered
      }
    }
  }

  int fail_at_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

Result<ProfileSnapshot, std::string> gather(AppState& state, bool store) {
  boost::asio::io_context ctx;
  std::optional<Result<ProfileSnapshot, std::string>> out;
  auto op = store ? wire_command_body("dev-1", state) : wire_core_request("dev-1", state);
  boost::asio::co_spawn(ctx, std::move(op), [&](std::exception_ptr e, Result<ProfileSnapshot, std::string> r) {
    if (!e) out.emplace(std::move(r));
  });
  ctx.run();
  if (!out) return unexpected(std::string("did not complete"));
  return std::move(*out);
}

SetupOptions snapshot_shell_options(SetupShell& s) {
  auto o = s.options();
  o.keys.db_key = crypto::SecretString("dev-key");
  return o;
}

TEST(ProfileSnapshot, GatheredInThreeStepsAndCachedByTheCommandBody) {
  SetupShell s;
  ASSERT_TRUE(s.run(snapshot_shell_options(s)));
  AppState& state = *s.state();
  EXPECT_EQ(gather(state, true).error(), "no server configured — set your server URL first");

  ScriptedCore core(state);
  auto snap = gather(state, false);
  ASSERT_TRUE(snap) << snap.error();
  EXPECT_FALSE(state.cached_snapshot()) << "the plain request leaves the cache alone";
  EXPECT_EQ(core.served, 3);
  EXPECT_EQ(snap->device_id, "dev-1");
  EXPECT_EQ(snap->conversations, (std::vector<std::string>{"c-2", "c-1"})) << "the stored order, not the metas'";
  EXPECT_EQ(snap->self_user, "u-self");
  ASSERT_EQ(snap->metas.size(), 2u);
  EXPECT_EQ(snap->metas[0].id, "c-1");
  EXPECT_EQ(snap->display_names.at("u-1"), "Ann");
  EXPECT_FALSE(snap->workspaces);
  EXPECT_NE(json::to_text(*snap).find(R"("workspaces":null)"), std::string::npos) << json::to_text(*snap);

  WorkspaceInfo w;
  w.id = "w-1";
  core.workspaces = ::velnor::WorkspaceList{{w}, "w-1"};
  ASSERT_TRUE(gather(state, true));
  core.order.clear();
  ASSERT_TRUE(gather(state, true));
  const auto cached = state.cached_snapshot();
  ASSERT_TRUE(cached);
  EXPECT_TRUE(cached->conversations.empty()) << "the last stored call wins";
  ASSERT_TRUE(cached->workspaces);
  EXPECT_EQ(cached->workspaces->active_id, "w-1");
  EXPECT_EQ(cached->workspaces->workspaces.at(0).id, "w-1");
}

TEST(ProfileSnapshot, AFailingStepEndsItAndLeavesTheCache) {
  SetupShell s;
  ASSERT_TRUE(s.run(snapshot_shell_options(s)));
  AppState& state = *s.state();
  ProfileSnapshot before;
  before.device_id = "before";
  for (int step = 1; step <= 3; ++step) {
    state.store_snapshot(before);
    ScriptedCore core(state, step);
    EXPECT_EQ(gather(state, true).error(), "storage error: step " + std::to_string(step));
    EXPECT_EQ(core.served, step) << "no later step runs";
    EXPECT_EQ(state.cached_snapshot()->device_id, "before");
  }
  // A core that ended: its queue is closed.
  {
    auto [tx, rx] = actor::make_command_queue<CoreCommand>();
    state.replace_core(std::move(tx), InboundNotify{});
  }
  EXPECT_EQ(gather(state, true).error(), "core actor stopped");
}

TEST(SessionCommands, TheSessionTextIsKeptInTheProfile) {
  SetupShell s;
  ASSERT_TRUE(s.run(snapshot_shell_options(s)));
  auto db = s.state()->core_handle().value();
  EXPECT_EQ(s.shell.invoke("load_mgmt_session"), (ReplyOutcome{true, "null"})) << "never written";
  EXPECT_EQ(s.shell.invoke("save_mgmt_session", R"({"token": "tok \"1\""})"), (ReplyOutcome{true, "null"}));
  EXPECT_EQ(s.shell.invoke("load_mgmt_session"), (ReplyOutcome{true, R"("tok \"1\"")"}));
  EXPECT_EQ(s.shell.invoke("save_mgmt_session", R"({"token": ""})"), (ReplyOutcome{true, "null"}));
  EXPECT_EQ(s.shell.invoke("load_mgmt_session"), (ReplyOutcome{true, "null"}));
  EXPECT_TRUE(s.shell.invoke("save_mgmt_session", R"({"token": "t"})").ok);
  EXPECT_EQ(s.shell.invoke("clear_mgmt_session"), (ReplyOutcome{true, "null"}));
  EXPECT_EQ(s.shell.invoke("load_mgmt_session"), (ReplyOutcome{true, "null"}));
  EXPECT_EQ(native::meta_get(*db, "mgmt_session").value(), std::vector<std::uint8_t>{}) << "the row stays, empty";

  const std::uint8_t bad[] = {'a', 0xFF, 'b'};
  ASSERT_TRUE(native::meta_put(*db, "mgmt_session", bad));
  EXPECT_EQ(s.shell.invoke("load_mgmt_session"), (ReplyOutcome{true, "null"}));

  EXPECT_FALSE(s.shell.invoke("save_mgmt_session", "{}").ok);
  EXPECT_FALSE(s.shell.invoke("save_mgmt_session", R"({"token": 5})").ok);
}

TEST(SessionCommands, SignOut) {
  {
    SetupShell s;
    ASSERT_TRUE(s.run(snapshot_shell_options(s)));
    auto db = s.state()->core_handle().value();
    ASSERT_TRUE(s.shell.invoke("save_mgmt_session", R"({"token": "t"})").ok);
    s.state()->store_snapshot(ProfileSnapshot{});
    EXPECT_EQ(s.shell.invoke("sign_out"), (ReplyOutcome{true, "null"}));
    EXPECT_FALSE(s.state()->cached_snapshot());
    EXPECT_EQ(s.shell.invoke("load_mgmt_session"), (ReplyOutcome{true, "null"}));
    EXPECT_EQ(native::meta_get(*db, "signed_out").value(), std::vector<std::uint8_t>{'1'});
  }
  {
    // No open profile: the cache still empties, then the profile's text.
    SetupShell s;
    testing::plant(s.data() / "profiles" / "default" / "velnor.db.rk", "{}");
    ASSERT_TRUE(s.run());
    s.state()->store_snapshot(ProfileSnapshot{});
    EXPECT_EQ(s.shell.invoke("sign_out"),
              (ReplyOutcome{false, "profile locked — recover with your recovery phrase first"}));
    EXPECT_FALSE(s.state()->cached_snapshot());
    EXPECT_EQ(s.shell.invoke("load_mgmt_session").body, "profile locked — recover with your recovery phrase first");
  }
}

}  // namespace
}  // namespace velnor::desktop
