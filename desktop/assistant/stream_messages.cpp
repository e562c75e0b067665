/*
 * Applies the agent's output to the shared assistant state, the activity log and the chat.
 * handle_cli_stream_message reads the JSON value into a StreamMessage and passes it to one handler
 * chosen by its kind. The handlers meet in the pending-turn queue: those for assistant and user
 * messages peek at its front to decide where to record, and the one for results pops it. Messages
 * must therefore be handled in stream order, or a reply would be routed by another turn's flag.
 */
#include "desktop/assistant/stream_messages.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "base/text.h"
#include "desktop/assistant/assistant_announce.h"
#include "desktop/assistant/assistant_state.h"
#include "desktop/assistant/cli_discovery.h"
#include "desktop/assistant/stream_reading.h"

namespace velnor::desktop {

namespace {

constexpr std::string_view kStreamNoopChatNote =
    "The assistant declined to answer (it replied NOOP). Your instructions in Preferences \u2192 Assistant may be "
    "telling it to stay silent \u2014 they apply to events, not to this chat.";

// Whether the turn being answered is a chat turn: the front of the pending turns.
bool stream_chat_flag(AssistantState& state) {
  // An empty queue counts as no chat turn, so output outside a known turn goes to the log alone.
  return state.with([](const AssistantFields& f) { return !f.pending_turns.empty() && f.pending_turns.front(); });
}

// Matches the whole text in any ASCII letter case: "Noop" matches, while "NOOP." has five scalars
// and does not. The length test comes first, so a longer reply is not lower-cased for nothing.
bool is_noop_reply(std::string_view text) { return count_scalars(text) == 4 && ascii_lower(text) == "noop"; }

void on_stream_assistant(platform::App& app, AssistantState& state, const StreamMessage& message) {
  const bool chat = stream_chat_flag(state);
  for (const StreamBlock& block : message.blocks) {
    if (block.kind == StreamBlock::Kind::ToolUse) {
      // Counted for chat turns and other turns alike, unlike the NOOP count below.
      state.with([](AssistantFields& f) { ++f.status.actions; });
      const std::string summary = "Called " + block.name;
      log_now(app, "tool", summary, block.payload);
      if (chat) chat_now(app, "tool", summary, block.payload);
    } else if (block.kind == StreamBlock::Kind::Text) {
      const std::string_view t = trim(block.text);
      if (t.empty()) continue;
      if (is_noop_reply(t)) {
        // In a chat turn a NOOP is explained by a note and not counted. In any other turn it
        // raises the count and publishes the status, with no log entry.
        if (chat) {
          chat_now(app, "note", kStreamNoopChatNote);
        } else {
          state.with([](AssistantFields& f) { ++f.status.noops; });
          emit_assistant_status(app);
        }
      } else if (chat) {
        chat_now(app, "assistant", t);
      } else {
        log_now(app, "assistant", t);
      }
    }
  }
}

// A failed result goes to the log and, in a chat turn, to the chat too. A successful one is only
// logged, as on_stream_assistant has already shown the call in the chat.
void on_stream_user(platform::App& app, AssistantState& state, const StreamMessage& message) {
  const bool chat = stream_chat_flag(state);
  for (const StreamBlock& block : message.blocks) {
    if (block.kind != StreamBlock::Kind::ToolResult) continue;
    if (block.is_error) {
      log_now(app, "error", "A tool call failed", block.payload);
      if (chat) chat_now(app, "error", "A tool call failed", block.payload);
    } else {
      log_now(app, "tool_result", "Tool call succeeded", block.payload);
    }
  }
}

void on_stream_system_init(platform::App& app, AssistantState& state, const StreamMessage& message) {
  // Both lists are joined before the lock is taken, which keeps the locked step short. A server
  // reads as "files (connected)".
  std::vector<std::string> named;
  for (const auto& s : message.mcp_servers) named.push_back(fmt::format("{} ({})", s.name, s.status));
  const std::string server_list = named.empty() ? "no MCP servers" : fmt::format("{}", fmt::join(named, ", "));
  const std::string tool_list = fmt::format("{}", fmt::join(message.tools, ", "));
  // The lambda returns the finished summary, so the log entry is made after the lock is released.
  const std::string summary = state.with([&](AssistantFields& f) {
    f.status.session_id = message.session_id;
    f.status.model = message.model;
    f.status.mcp_servers = message.mcp_servers;
    f.status.tools = message.tools;
    return fmt::format("Session ready on {} \u2014 {}, {} tools available", f.status.model, server_list,
                       message.tools.size());
  });
  log_now(app, "info", summary, tool_list);
}

void on_stream_result(platform::App& app, AssistantState& state, const StreamMessage& message) {
  // Must be read before the step below pops the front. Read afterwards, it would describe the next
  // turn and misroute this turn's refusals and failure.
  const bool chat = stream_chat_flag(state);
  for (const auto& name : message.denied_tools) {
    log_now(app, "denied", fmt::format("Refused: {} is not in the allowed-tools list", name), name);
    if (chat)
      chat_now(app, "error",
               fmt::format("{} was refused \u2014 it isn't in the allowed-tools list. Allow it in Preferences \u2192 "
                           "Assistant and restart the session.",
                           name),
               name);
  }
  const bool failed = message.is_error;
  const double cost = message.cost_usd;
  const std::string& subtype = message.subtype;
  const std::string turn_text = state.with([&](AssistantFields& f) {
    ++f.status.turns;
    // The cost is treated as a running session total, so the larger value is kept and nothing is
    // added up: after 0.12, a result without a cost reads as 0 and leaves 0.12.
    if (!std::isnan(cost)) f.status.cost_usd = std::max(f.status.cost_usd, cost);
    if (failed) f.status.last_error = subtype;
    // One result closes one turn. The queue may be empty, and pending_chat is lowered only while
    // above zero, so an unexpected result changes neither.
    if (!f.pending_turns.empty()) {
      const bool was_chat = f.pending_turns.front();
      f.pending_turns.pop_front();
      if (was_chat && f.status.pending_chat > 0) --f.status.pending_chat;
    }
    std::string text = "Turn finished";
    // Subtype "success" with a total of 0.12 ends as "$0.1200 total this session" with no
    // parentheses; any other non-empty subtype is named in them.
    if (!subtype.empty() && subtype != "success") text += fmt::format(" ({})", subtype);
    text += fmt::format(" \u2014 ${:.4f} total this session", f.status.cost_usd);
    return text;
  });
  if (failed) {
    log_now(app, "error", turn_text, message.result);
    if (chat)
      chat_now(app, "error",
               subtype.empty() ? std::string("That turn failed \u2014 nothing was answered.")
                               : fmt::format("That turn failed ({}) \u2014 nothing was answered.", subtype),
               message.result);
  } else {
    log_now(app, "turn", turn_text);
  }
}

}  // namespace

void handle_cli_stream_message(platform::App& app, const json::Value& value) {
  auto state = app.state.get<AssistantState>();
  if (!state) return;
  const StreamMessage message = read_stream_message(value);
  switch (message.kind) {
    case StreamMessage::Kind::Assistant: return on_stream_assistant(app, *state, message);
    case StreamMessage::Kind::User: return on_stream_user(app, *state, message);
    case StreamMessage::Kind::SystemInit: return on_stream_system_init(app, *state, message);
    case StreamMessage::Kind::Result: return on_stream_result(app, *state, message);
    case StreamMessage::Kind::Other: return;
  }
}

void log_cli_problem(platform::App& app, std::string_view line) {
  auto state = app.state.get<AssistantState>();
  if (!state) return;
  // The status keeps a cut copy of the line, while the log call below is handed the whole line.
  state->with([&](AssistantFields& f) { f.status.last_error = cut_text(line, kLogTextLimit); });
  log_now(app, "error", "Claude CLI reported a problem", line);
}

std::string exit_reason(const platform::ExitStatus& status) {
  // An end by signal takes the second text even if the code is 0.
  if (!status.signaled && status.code == 0) return "the Claude CLI exited";
  return "the Claude CLI exited with status " + exit_status_text(status);
}

}  // namespace velnor::desktop
