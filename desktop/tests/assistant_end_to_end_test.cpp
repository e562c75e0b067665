// The assistant over the whole client: the stand-in agent started with this program's own MCP server wired
// in, a core event reaching it through the event forwarder, a tool it calls on that server answered by the
// core, and a chat turn about the conversation the user is looking at.

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <mutex>

#include "desktop/assistant/assistant_events.h"
#include "desktop/assistant/chat_turn.h"
#include "desktop/assistant/cli_session.h"
#include "desktop/events/event_commands.h"
#include "desktop/state/app_state.h"
#include "desktop/tests/assistant_test_support.h"
#include "desktop/tests/fake_core.h"
#include "desktop/tests/mcp_test_support.h"
#include "native/commands/core_commands.h"

namespace velnor::desktop {
namespace {

using namespace std::chrono_literals;
using testing::AssistantShell;
using testing::eventually_holds;
using testing::plant;

TEST(AssistantEndToEnd, EventsToolsAndChatThroughTheOwnMcpServer) {
  std::vector<std::span<const shell::CommandRow>> rows{mcp_command_rows(), event_command_rows()};
  AssistantShell a(rows);
  std::shared_ptr<AppState> app_state =
      AppState::degraded("default", "/nonexistent/velnor.db.rk", "not opened", {"http://k", "http://h", {}});
  a.shell.app().state.manage(app_state);
  // The core answers the forwarder's poll from `events`, one at a time (none left: no event), and lists one
  // workspace.
  testing::FakeCore core(*app_state);
  std::mutex events_mutex;
  std::deque<CoreEvent> events;
  core.on<commands::PollEventBatch>([&](const commands::PollEventBatch&) -> CommandResult<commands::PollEventBatch> {
    std::lock_guard lock(events_mutex);
    std::vector<CoreEvent> next;
    if (events.empty()) return next;
    next.push_back(std::move(events.front()));
    events.pop_front();
    return next;
  });
  core.on<commands::ListWorkspaces>([](const commands::ListWorkspaces&) -> CommandResult<commands::ListWorkspaces> {
    WorkspaceInfo acme;
    acme.id = "w-1";
    acme.slug = "acme";
    acme.name = "Acme";
    return velnor::WorkspaceList{{acme}, "w-1"};
  });

  // The MCP server as the last launch left it switched on, on a port of the system's choice.
  plant(a.data() / "mcp.json",
        R"({"enabled": true, "port": 0, "token": ")" + std::string(testing::kMcpTestToken) + "\"}");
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
  {
    std::lock_guard lock(events_mutex);
    events.push_back(event);
  }
  ASSERT_EQ(a.invoke("start_events").ok, true);
  ASSERT_TRUE(eventually_holds([&] { return a.status().forwarded == 1; }));
  ASSERT_TRUE(a.turns_done());
  EXPECT_EQ(core.count_of<commands::ListWorkspaces>(), 1u);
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
