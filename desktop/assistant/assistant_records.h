#pragma once
// The records of the assistant panel: the status the interface shows, the lines of the activity log and
// of the chat transcript, with their JSON tables (keys in declared order, a non-finite cost written as
// null), the text limits of the log and the chat and the constructors that stamp and cut new lines.
//
// Texts are well-formed UTF-8; lengths are counted in Unicode scalar values.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "json/record.h"

namespace velnor {

/// Summaries and details of log lines and details of chat lines keep at most this many characters.
inline constexpr std::size_t kLogTextLimit = 600;
/// Chat texts keep at most this many characters.
inline constexpr std::size_t kChatTextLimit = 8000;
/// The mark that ends a cut text (U+2026, one character).
inline constexpr std::string_view kCutMark = "\u2026";

/// One MCP server as the assistant's program reported it.
struct McpServer {
  std::string name;
  std::string status;
  friend bool operator==(const McpServer&, const McpServer&) = default;
};

/// What the interface shows about the assistant. The counters and the cost cover the whole run of the
/// program, across sessions.
struct Status {
  bool is_enabled = false;  // the setting as last loaded or saved
  bool is_running = false;  // a session runs
  std::string cli_path;     // program of the last started session
  std::string cli_version;
  std::string session_id;  // as reported when the session initialised
  std::string model;
  std::vector<McpServer> mcp_servers;
  std::vector<std::string> tools;
  std::int64_t started_at = 0;        // ms since the epoch; 0 before the first start
  std::uint64_t forwarded = 0;        // event turns written
  std::uint64_t dropped = 0;          // events skipped by the rate limit
  std::uint64_t actions = 0;          // tool calls made
  std::uint64_t turns = 0;            // turns finished
  std::uint64_t noops = 0;            // event turns answered with NOOP
  double cost_usd = 0.0;              // highest total cost reported
  bool has_local_velnor_mcp = false;  // our own MCP server is wired into the session
  std::uint32_t pending_chat = 0;     // chat turns written and not yet finished
  std::string last_error;             // empty when none
  friend bool operator==(const Status&, const Status&) = default;
};

/// One line of the activity log.
struct LogEntry {
  std::int64_t at = 0;  // ms since the epoch when the line was made
  std::string kind;  // "info", "error", "event", "chat", "assistant", "tool", "tool_result", "denied", "turn"
  std::string summary;  // at most kLogTextLimit characters plus the cut mark
  std::string detail;   // the same; empty when there is nothing more
  friend bool operator==(const LogEntry&, const LogEntry&) = default;
};

/// One line of the chat transcript.
struct ChatMessage {
  std::int64_t at = 0;
  std::string role;    // "you", "assistant", "tool", "error", "note"
  std::string text;    // at most kChatTextLimit characters plus the cut mark
  std::string detail;  // at most kLogTextLimit characters plus the cut mark; empty when there is nothing more
  friend bool operator==(const ChatMessage&, const ChatMessage&) = default;
};

/// `text` whole when it has at most `limit` characters; otherwise its first `limit` characters followed
/// by kCutMark, so a cut text has exactly one character more than the limit.
std::string cut_text(std::string_view text, std::size_t limit);

/// A log line stamped `now`: the kind as given, summary and detail cut to kLogTextLimit.
LogEntry new_log_entry(std::string_view kind, std::string_view summary, std::string_view detail,
                       WallTime now = std::chrono::system_clock::now());

/// A chat line stamped `now`: the role as given, the text cut to kChatTextLimit, the detail to kLogTextLimit.
ChatMessage new_chat_message(std::string_view role, std::string_view text, std::string_view detail,
                             WallTime now = std::chrono::system_clock::now());

}  // namespace velnor

template <>
struct velnor::json::Record<velnor::McpServer> {
  using T = velnor::McpServer;
  static constexpr std::string_view expecting = "struct McpServer";
  static constexpr Field<T> fields[] = {
      field<&T::name>("name"),
      field<&T::status>("status"),
  };
};

template <>
struct velnor::json::Record<velnor::Status> {
  using T = velnor::Status;
  static constexpr std::string_view expecting = "struct Status";
  static constexpr Field<T> fields[] = {
      field<&T::is_enabled>("isEnabled"),
      field<&T::is_running>("isRunning"),
      field<&T::cli_path>("cliPath"),
      field<&T::cli_version>("cliVersion"),
      field<&T::session_id>("sessionId"),
      field<&T::model>("model"),
      field<&T::mcp_servers>("mcpServers"),
      field<&T::tools>("tools"),
      field<&T::started_at>("startedAt"),
      field<&T::forwarded>("forwarded"),
      field<&T::dropped>("dropped"),
      field<&T::actions>("actions"),
      field<&T::turns>("turns"),
      field<&T::noops>("noops"),
      field<&T::cost_usd>("costUsd"),
      field<&T::has_local_velnor_mcp>("hasLocalVelnorMcp"),
      field<&T::pending_chat>("pendingChat"),
      field<&T::last_error>("lastError"),
  };
};

template <>
struct velnor::json::Record<velnor::LogEntry> {
  using T = velnor::LogEntry;
  static constexpr std::string_view expecting = "struct LogEntry";
  static constexpr Field<T> fields[] = {
      field<&T::at>("at"),
      field<&T::kind>("kind"),
      field<&T::summary>("summary"),
      field<&T::detail>("detail"),
  };
};

template <>
struct velnor::json::Record<velnor::ChatMessage> {
  using T = velnor::ChatMessage;
  static constexpr std::string_view expecting = "struct ChatMessage";
  static constexpr Field<T> fields[] = {
      field<&T::at>("at"),
      field<&T::role>("role"),
      field<&T::text>("text"),
      field<&T::detail>("detail"),
  };
};
