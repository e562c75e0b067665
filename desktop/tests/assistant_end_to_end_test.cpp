// The assistant over the whole client: the stand-in agent started with this program's own MCP server wired
// in, a core event reaching it through the event forwarder, a tool it calls on that server answered by the
// core, and a chat turn about the conversation the user is looking at.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include "desktop/assistant/assistant_events.h"
#include "desktop/assistant/chat_turn.h"
#include "desktop/assistant/cli_session.h"
#include "desktop/events/event_commands.h"
#include "desktop/state/app_state.h"
#include "desktop/tests/assistant_test_support.h"
#include "desktop/tests/mcp_test_support.h"
#include "native/actor/command_queue.h"
#include "native/commands/core_commands.h"

namespace velnor::desktop {
namespace {

using namespace std::chrono_literals;
using testing::AssistantShell;
using testing::eventually_holds;

// A core that answers the event poll from its script (an empty script: no event) and the workspace list;
// every other command is dropped unanswered. It runs until its queue's last sender is gone.
class WorkspaceCore {
 public:
  WorkspaceCore() {
    auto [tx, rx] = actor::make_command_queue<CoreCommand>();
    sender_ = std::move(tx);
    thread_ = std::thread([this, rx = std::move(rx)]() mutable { serve(rx); });
  }
  ~WorkspaceCore() {
    stopping_ = true;
    thread_.join();
  }

  CoreCommandSender take_sender() { return std::move(*std::exchange(sender_, std::nullopt)); }
  void script(CoreEvent event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }
  int workspace_lists() const { return workspace_lists_.load(); }

 private:
  void serve(CoreCommandReceiver& rx) {
    while (!stopping_) {
      auto taken = rx.try_take();
      if (taken.ended) return;
      if (!taken.item) {
        std::this_thread::sleep_for(1ms);
        continue;
      }
      CoreCommand& cmd = *taken.item;
      if (cmd.kind() == CommandKind::PollEvents) {
        std::optional<CoreEvent> next;
        {
          std::lock_guard lock(mutex_);
          if (!events_.empty()) {
            next = std::move(events_.front());
            events_.pop_front();
          }
        }
        cmd.as<commands::PollEvents>().reply.send(std::move(next));
      } else if (cmd.kind() == CommandKind::ListWorkspaces) {
        WorkspaceInfo acme;
        acme.id = "w-1";
        acme.slug = "acme";
        acme.name = "Acme";
        ++workspace_lists_;
        cmd.as<commands::ListWorkspaces>().reply.send(velnor::WorkspaceList{{acme}, "w-1"});
      }
    }
  }

  std::optional<CoreCommandSender> sender_;
  std::mutex mutex_;
  std::deque<CoreEvent> events_;
  std::atomic<int> workspace_lists_{0};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// A port that was free a moment ago.
std::uint16_t unused_port() {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor probe(io, {boost::asio::ip::make_address_v4("127.0.0.1"), 0});
  return probe.local_endpoint().port();
}

TEST(AssistantEndToEnd, EventsToolsAndChatThroughTheOwnMcpServer) {
  std::vector<std::span<const shell::CommandRow>> rows{mcp_command_rows(), event_command_rows()};
  AssistantShell a(rows);
  WorkspaceCore core;
  std::shared_ptr<AppState> app_state =
      AppState::degraded("default", "/nonexistent/velnor.db.rk", "not opened", {"http://k", "http://h", {}});
  app_state->server.with([&](ServerPart& s) {
    s.core_tx = core.take_sender();
    s.core_event_signal = InboundNotify();
  });
  a.shell.app().state.manage(app_state);

  // The MCP server as the last launch left it switched on.
  const std::uint16_t port = unused_port();
  plant(a.data() / "mcp.json", R"({"enabled": true, "port": )" + std::to_string(port) + R"(, "token": ")" +
                                   std::string(testing::kMcpTestToken) + "\"}");
  load_mcp_config(a.shell.app(), a.data());
  ASSERT_TRUE(eventually_holds([&] { return running_mcp_endpoint(*a.shell.app().state.get<McpState>()).has_value(); }));

  a.configure([](AssistantConfig& c) {
    PromptRule rule;
    rule.name = "Triage";
    rule.events = {"message"};
    rule.conversations = {"c1"};
    c.prompts = {rule};
  });
  a.state().with([](AssistantFields& f) {
    f.directory.self_user_id = "me";
    f.directory.conversation_directory["c1"] = {"general", "channel"};
  });
  a.start_ready();
  EXPECT_TRUE(a.status().has_local_velnor_mcp);
  EXPECT_EQ(a.log_lines().front(),
            "info: Started the Claude CLI (2.0.0 (stand-in)) \u2014 Velnor's own MCP server wired in automatically");
  EXPECT_TRUE(a.log_has("info: Session ready on stand-in-model \u2014 velnor (connected), 1 tools available | "
                        "mcp__velnor__send_message"))
      << ::testing::PrintToString(a.log_lines());

  // A message from the core: the forwarder hands it over, the agent reads it as one event turn and calls a
  // tool of the server, which asks the core.
  CoreEvent::Message m;
  m.conversation = "c1";
  m.message.id = "msg:1";
  m.message.sender_user = "ann";
  m.message.body = "[[mcp list_workspaces {}]] [[text listed]]";
  m.message.sent_at = 1000;
  const CoreEvent event{m};
  auto built = build_assistant_event(event, a.state().config_snapshot(), a.state().with([](const AssistantFields& f) {
    return f.directory;
  }));
  ASSERT_TRUE(built);
  core.script(event);
  ASSERT_EQ(a.invoke("start_events").ok, true);
  ASSERT_TRUE(eventually_holds([&] { return a.status().forwarded == 1; }));
  ASSERT_TRUE(a.turns_done());
  EXPECT_EQ(core.workspace_lists(), 1);
  const auto lines = a.lines_read();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], turn_line(format_event_turn(built->body)));
  EXPECT_TRUE(a.log_has("event: message \u2192 general (Triage)"));
  EXPECT_TRUE(a.log_has("tool: Called mcp__velnor__list_workspaces | {}"));
  EXPECT_TRUE(a.log_has("assistant: listed"));
  const auto logged = a.log_lines();
  const auto result = std::find_if(logged.begin(), logged.end(), [](const std::string& l) {
    return l.rfind("tool_result: Tool call succeeded | ", 0) == 0;
  });
  ASSERT_NE(result, logged.end()) << ::testing::PrintToString(logged);
  EXPECT_NE(result->find("active_workspace_id"), std::string::npos) << *result;
  EXPECT_NE(result->find("Acme"), std::string::npos) << *result;

  // A chat turn about the conversation on screen: the agent reads the context and answers in the chat.
  const auto chat = a.invoke(
      "assistant_chat", R"({"text": "what is new?", "context": {"id": "c1", "name": "general", "kind": "channel"}})");
  ASSERT_TRUE(chat.ok) << chat.body;
  ASSERT_TRUE(a.turns_done());
  const auto chat_lines = a.chat_lines();
  ASSERT_FALSE(chat_lines.empty());
  EXPECT_EQ(chat_lines.front(), "you: what is new?");
  EXPECT_EQ(chat_lines.back(), "assistant: stand-in heard: what is new?");
  ASSERT_EQ(a.lines_read().size(), 2u);
  EXPECT_EQ(a.lines_read()[1], turn_line(build_chat_turn_text("what is new?", ChatContext{"c1", "general", "channel"})));

  EXPECT_TRUE(a.invoke("assistant_stop").ok);
  EXPECT_TRUE(eventually_holds([&] { return a.idle(); }));
}

}  // namespace
}  // namespace velnor::desktop
