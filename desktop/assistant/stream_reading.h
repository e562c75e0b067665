#pragma once
// Reading what the agent writes on its standard output, without acting on it: the stream is cut into
// lines, each line read as one JSON value, and each value as one stream-JSON message ("system" init,
// "assistant" text and tool calls, "user" tool results, "result" at a turn's end). The agent is another
// program: every member may be missing or of another type, and reads as its empty form then (a text only
// from a JSON string, a list only from an array, a flag only from true, a cost from any number).
//
// Pure; stream_messages.h acts on what is read here.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/assistant/assistant_records.h"
#include "json/value.h"

namespace velnor::desktop {

/// Cuts a stream into lines at line feeds, dropping the line feed and one carriage return before it; the
/// bytes of each line are decoded as UTF-8 with invalid sequences replaced, so reading never stops at them.
class LineSplitter {
 public:
  /// Takes more bytes; complete lines are then had from next_line().
  void feed(std::string_view bytes) { buffer_.append(bytes); }
  /// The next complete line, or none.
  std::optional<std::string> next_line();
  /// At the end of the stream: the last line without a line feed, when there is one.
  std::optional<std::string> rest();

 private:
  std::string buffer_;
  std::size_t start_ = 0;
};

/// One line as a JSON value (nested at most 128 deep); none when it is not one.
std::optional<json::Value> read_stream_line(std::string_view line);

/// One content block of an "assistant" or "user" message, of the kinds that are acted on.
struct StreamBlock {
  enum class Kind : std::uint8_t { ToolUse, Text, ToolResult };
  Kind kind = Kind::Text;
  std::string name;     // ToolUse: the tool's name, "unknown" when it has none
  std::string text;     // Text: the text
  std::string payload;  // ToolUse: its "input", ToolResult: its "content", as compact JSON ("" when absent)
  bool is_error = false;  // ToolResult
};

struct StreamMessage {
  enum class Kind : std::uint8_t { Other, Assistant, User, SystemInit, Result };
  Kind kind = Kind::Other;
  std::vector<StreamBlock> blocks;  // Assistant: tool calls and texts; User: tool results
  // SystemInit
  std::string session_id;
  std::string model;
  std::vector<McpServer> mcp_servers;
  std::vector<std::string> tools;
  // Result
  std::vector<std::string> denied_tools;  // the names of "permission_denials" that have one
  bool is_error = false;
  double cost_usd = 0;  // "total_cost_usd"; 0 when it is no number
  std::string subtype;
  std::string result;
};

/// What `message` says; Kind::Other for a message of no kind acted on (a "system" message other than
/// init included).
StreamMessage read_stream_message(const json::Value& message);

}  // namespace velnor::desktop
