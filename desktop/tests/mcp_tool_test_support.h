#pragma once
// Test support for the MCP tools: the whole program over a fake core, one tool call run to its end, and
// what the call sent to the core and to the window, as short texts that a table of cases compares.

#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/conv_meta.h"
#include "core/wire_message.h"
#include "desktop/events/event_forwarder.h"
#include "desktop/mcp/mcp_state.h"
#include "desktop/mcp/mcp_tools.h"
#include "desktop/tests/fake_core.h"
#include "json/value.h"
#include "json/writer.h"
#include "native/commands/command_kind.h"
#include "testing/core/run_op.h"

namespace velnor::desktop::testing {

/// A tool's outcome: "json" with the compact JSON text (keys sorted), "content" with the blocks' JSON,
/// "error" with the text, or "unknown".
struct ToolAnswer {
  std::string kind;
  std::string text;
  friend bool operator==(const ToolAnswer&, const ToolAnswer&) = default;
  friend std::ostream& operator<<(std::ostream& os, const ToolAnswer& a) { return os << a.kind << " " << a.text; }
};

inline ToolAnswer json_answer(std::string text) { return {"json", std::move(text)}; }
inline ToolAnswer error_answer(std::string text) { return {"error", std::move(text)}; }

/// The program over a fake core, with its MCP state; every diagnostic line of the MCP server is kept.
class McpToolShell {
 public:
  McpToolShell() {
    mcp().set_diagnostics([this](std::string_view line) {
      std::lock_guard lock(lines_mutex_);
      lines_.emplace_back(line);
    });
  }

  FakeCore& core() { return shell.core(); }
  McpState& mcp() { return *shell.app().state.get<McpState>(); }

  /// Runs tool `name` on the arguments `args` (a JSON text) and gives its outcome.
  ToolAnswer call(std::string_view name, std::string_view args = "{}") {
    auto value = json::parse(args);
    EXPECT_TRUE(value) << "arguments that do not read: " << args;
    const ToolOutcome outcome = velnor::testing::run_op(
        call_mcp_tool(shell.app(), std::string(name), value ? std::move(*value) : json::Value(nullptr)));
    if (const auto* j = std::get_if<ToolOutcome::Json>(&outcome.value)) return {"json", json::to_json(j->value)};
    if (const auto* c = std::get_if<ToolOutcome::Content>(&outcome.value)) return {"content", json::to_json(c->blocks)};
    if (const auto* e = std::get_if<ToolOutcome::Error>(&outcome.value)) return {"error", e->text};
    return {"unknown", ""};
  }

  /// The kinds of the commands the core received, in order, blank-separated ("ListMessages SendMessage").
  std::string sent() {
    std::string out;
    for (const CommandKind kind : core().kinds()) {
      if (!out.empty()) out += ' ';
      out += command_name(kind);
    }
    return out;
  }

  /// The window's events so far, each as "message:<conversation>:<id>", "localState:<scope>" or its kind.
  std::vector<std::string> events() {
    std::vector<std::string> out;
    for (const auto& e : shell.fakes().events.named(kCoreEventName)) {
      auto v = json::parse(e.payload);
      if (!v || !v->is_object() || v->find("kind") == nullptr) {
        out.push_back("unreadable " + e.payload);
        continue;
      }
      const std::string kind = v->find("kind")->as_string();
      const auto text = [&](std::string_view key) {
        const json::Value* f = v->find(key);
        return f != nullptr && f->is_string() ? f->as_string() : std::string("?");
      };
      if (kind == "message") {
        out.push_back(kind + ":" + text("conversation") + ":" + text("id"));
      } else if (kind == "localState") {
        out.push_back(kind + ":" + text("scope"));
      } else {
        out.push_back(kind);
      }
    }
    return out;
  }

  std::vector<std::string> diagnostics() {
    std::lock_guard lock(lines_mutex_);
    return lines_;
  }

  FakeCoreShell shell;

 private:
  std::mutex lines_mutex_;
  std::vector<std::string> lines_;
};

/// A stored message of `sender` with `body`, sent at `at`.
inline WireMessage wire(std::string id, std::string body, std::int64_t at = 0, std::string sender = "bob") {
  WireMessage m;
  m.id = std::move(id);
  m.sender = sender + "-device";
  m.sender_user = std::move(sender);
  m.body = std::move(body);
  m.sent_at = at;
  return m;
}

/// `m` after `change`.
template <class F>
WireMessage changed(WireMessage m, F change) {
  change(m);
  return m;
}

/// The conversation record `id` of `kind`.
inline ConvMeta conv_meta(std::string id, std::string kind, std::string name = "", bool archived = false) {
  ConvMeta m;
  m.id = std::move(id);
  m.kind = std::move(kind);
  m.name = std::move(name);
  m.archived = archived;
  return m;
}

}  // namespace velnor::desktop::testing
