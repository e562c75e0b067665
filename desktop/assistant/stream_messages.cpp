#include "desktop/assistant/stream_messages.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "base/text.h"
#include "desktop/assistant/assistant_announce.h"
#include "desktop/assistant/assistant_state.h"
#include "desktop/assistant/cli_discovery.h"
#include "json/writer.h"

namespace velnor::desktop {

namespace {

using json::Value;

constexpr std::string_view kStreamNoopChatNote =
    "The assistant declined to answer (it replied NOOP). Your instructions in Preferences \u2192 Assistant may be "
    "telling it to stay silent \u2014 they apply to events, not to this chat.";

// The reading rules of every key: a text only from a JSON string, a list only from an array, a flag only
// from true, a cost from any number.
std::string stream_text(const Value& v, std::string_view key) {
  const Value* x = v.find(key);
  return x != nullptr && x->is_string() ? x->as_string() : std::string();
}

const Value::Array& stream_list(const Value& v, std::string_view key) {
  static const Value::Array kEmpty;
  const Value* x = v.find(key);
  return x != nullptr && x->is_array() ? x->as_array() : kEmpty;
}

bool stream_flag(const Value& v, std::string_view key) {
  const Value* x = v.find(key);
  return x != nullptr && x->is_bool() && x->as_bool();
}

double stream_cost(const Value& v) {
  const Value* x = v.find("total_cost_usd");
  return x != nullptr && x->is_number() ? x->as_number().to_f64() : 0.0;
}

// A member written as compact JSON when it is there, else the empty text.
std::string stream_compact_member(const Value& v, std::string_view key) {
  const Value* x = v.find(key);
  return x != nullptr ? json::to_json(*x) : std::string();
}

const Value::Array& stream_content_blocks(const Value& message) {
  static const Value::Array kEmpty;
  const Value* m = message.find("message");
  return m != nullptr ? stream_list(*m, "content") : kEmpty;
}

// Whether the turn being answered is a chat turn: the front of the pending turns.
bool stream_chat_flag(AssistantState& state) {
  return state.with([](const AssistantFields& f) { return !f.pending_turns.empty() && f.pending_turns.front(); });
}

bool is_noop_reply(std::string_view text) { return count_scalars(text) == 4 && ascii_lower(text) == "noop"; }

void on_stream_assistant(platform::App& app, AssistantState& state, const Value& message) {
  const Value::Array& blocks = stream_content_blocks(message);
  const bool chat = stream_chat_flag(state);
  for (const Value& block : blocks) {
    const std::string type = stream_text(block, "type");
    if (type == "tool_use") {
      const Value* name_value = block.find("name");
      const std::string name = name_value != nullptr && name_value->is_string() ? name_value->as_string() : "unknown";
      state.with([](AssistantFields& f) { ++f.status.actions; });
      const std::string input = stream_compact_member(block, "input");
      const std::string summary = "Called " + name;
      log_now(app, "tool", summary, input);
      if (chat) chat_now(app, "tool", summary, input);
    } else if (type == "text") {
      const std::string text = stream_text(block, "text");
      const std::string_view t = trim(text);
      if (t.empty()) continue;
      if (is_noop_reply(t)) {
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

void on_stream_user(platform::App& app, AssistantState& state, const Value& message) {
  const Value::Array& blocks = stream_content_blocks(message);
  const bool chat = stream_chat_flag(state);
  for (const Value& block : blocks) {
    if (stream_text(block, "type") != "tool_result") continue;
    const bool failed = stream_flag(block, "is_error");
    const std::string content = stream_compact_member(block, "content");
    if (failed) {
      log_now(app, "error", "A tool call failed", content);
      if (chat) chat_now(app, "error", "A tool call failed", content);
    } else {
      log_now(app, "tool_result", "Tool call succeeded", content);
    }
  }
}

void on_stream_system(platform::App& app, AssistantState& state, const Value& message) {
  if (stream_text(message, "subtype") != "init") return;
  std::vector<McpServer> servers;
  for (const Value& s : stream_list(message, "mcp_servers")) servers.push_back(McpServer{stream_text(s, "name"), stream_text(s, "status")});
  std::vector<std::string> tools;
  for (const Value& t : stream_list(message, "tools"))
    if (t.is_string()) tools.push_back(t.as_string());

  std::vector<std::string> named;
  for (const auto& s : servers) named.push_back(fmt::format("{} ({})", s.name, s.status));
  const std::string server_list = named.empty() ? "no MCP servers" : fmt::format("{}", fmt::join(named, ", "));
  const std::string tool_list = fmt::format("{}", fmt::join(tools, ", "));
  const std::string summary = state.with([&](AssistantFields& f) {
    f.status.session_id = stream_text(message, "session_id");
    f.status.model = stream_text(message, "model");
    f.status.mcp_servers = servers;
    f.status.tools = tools;
    return fmt::format("Session ready on {} \u2014 {}, {} tools available", f.status.model, server_list, tools.size());
  });
  log_now(app, "info", summary, tool_list);
}

void on_stream_result(platform::App& app, AssistantState& state, const Value& message) {
  std::vector<std::string> denied;
  for (const Value& d : stream_list(message, "permission_denials")) {
    const Value* name = d.find("tool_name");
    if (name != nullptr && name->is_string()) denied.push_back(name->as_string());
  }
  const bool chat = stream_chat_flag(state);
  for (const auto& name : denied) {
    log_now(app, "denied", fmt::format("Refused: {} is not in the allowed-tools list", name), name);
    if (chat)
      chat_now(app, "error",
               fmt::format("{} was refused \u2014 it isn't in the allowed-tools list. Allow it in Preferences \u2192 "
                           "Assistant and restart the session.",
                           name),
               name);
  }
  const bool failed = stream_flag(message, "is_error");
  const double cost = stream_cost(message);
  const std::string subtype = stream_text(message, "subtype");
  const std::string turn_text = state.with([&](AssistantFields& f) {
    ++f.status.turns;
    if (!std::isnan(cost)) f.status.cost_usd = std::max(f.status.cost_usd, cost);
    if (failed) f.status.last_error = subtype;
    if (!f.pending_turns.empty()) {
      const bool was_chat = f.pending_turns.front();
      f.pending_turns.pop_front();
      if (was_chat && f.status.pending_chat > 0) --f.status.pending_chat;
    }
    std::string text = "Turn finished";
    if (!subtype.empty() && subtype != "success") text += fmt::format(" ({})", subtype);
    text += fmt::format(" \u2014 ${:.4f} total this session", f.status.cost_usd);
    return text;
  });
  if (failed) {
    const std::string result = stream_text(message, "result");
    log_now(app, "error", turn_text, result);
    if (chat)
      chat_now(app, "error",
               subtype.empty() ? std::string("That turn failed \u2014 nothing was answered.")
                               : fmt::format("That turn failed ({}) \u2014 nothing was answered.", subtype),
               result);
  } else {
    log_now(app, "turn", turn_text);
  }
}

}  // namespace

void handle_cli_stream_message(platform::App& app, const json::Value& message) {
  auto state = app.state.get<AssistantState>();
  if (!state) return;
  const Value* type = message.find("type");
  if (type == nullptr || !type->is_string()) return;
  const std::string& t = type->as_string();
  if (t == "assistant") on_stream_assistant(app, *state, message);
  else if (t == "user") on_stream_user(app, *state, message);
  else if (t == "system") on_stream_system(app, *state, message);
  else if (t == "result") on_stream_result(app, *state, message);
}

void log_cli_problem(platform::App& app, std::string_view line) {
  auto state = app.state.get<AssistantState>();
  if (!state) return;
  state->with([&](AssistantFields& f) { f.status.last_error = cut_text(line, kLogTextLimit); });
  log_now(app, "error", "Claude CLI reported a problem", line);
}

std::string exit_reason(const platform::ExitStatus& status) {
  if (!status.signaled && status.code == 0) return "the Claude CLI exited";
  return "the Claude CLI exited with status " + exit_status_text(status);
}

std::optional<std::string> LineSplitter::next_line() {
  const auto end = buffer_.find('\n', start_);
  if (end == std::string::npos) {
    // Keep only the unfinished line.
    buffer_.erase(0, start_);
    start_ = 0;
    return std::nullopt;
  }
  std::string_view line(buffer_.data() + start_, end - start_);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::string out = utf8_lossy(line);
  start_ = end + 1;
  return out;
}

std::optional<std::string> LineSplitter::rest() {
  std::optional<std::string> line;
  if (start_ < buffer_.size()) line = utf8_lossy(std::string_view(buffer_).substr(start_));
  buffer_.clear();
  start_ = 0;
  return line;
}

}  // namespace velnor::desktop
