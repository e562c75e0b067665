/*
 * Turns raw bytes into lines with LineSplitter, a line into a JSON value with read_stream_line,
 * and that value into a StreamMessage with read_stream_message. The small lookup helpers fall back
 * to an empty value when a member is absent or of the wrong type, so a malformed message leaves
 * gaps instead of stopping the read. Between calls, only the splitter's buffer and offset carry
 * changing state.
 */
#include "desktop/assistant/stream_reading.h"

#include "base/text.h"
#include "json/writer.h"

namespace velnor::desktop {

namespace {

using json::Value;

std::string stream_text(const Value& v, std::string_view key) {
  const Value* x = v.find(key);
  return x != nullptr && x->is_string() ? x->as_string() : std::string();
}

// Returns a reference into `v`, or to a static empty array, so callers can loop without a null
// check. `v` must outlive that loop.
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
  // The result is JSON text: a string keeps its quotes, and a member that is null gives "null",
  // not the empty text.
  return x != nullptr ? json::to_json(*x) : std::string();
}

// The blocks sit one level down, in the "content" array of the "message" member. Content given as
// a plain string yields no blocks.
const Value::Array& stream_content_blocks(const Value& message) {
  static const Value::Array kEmpty;
  const Value* m = message.find("message");
  return m != nullptr ? stream_list(*m, "content") : kEmpty;
}

void read_assistant_blocks(const Value& message, std::vector<StreamBlock>& out) {
  for (const Value& block : stream_content_blocks(message)) {
    const std::string type = stream_text(block, "type");
    if (type == "tool_use") {
      // Looked up by hand because stream_text would turn a missing name into "". A name that is
      // present but empty stays empty.
      const Value* name = block.find("name");
      out.push_back(StreamBlock{StreamBlock::Kind::ToolUse,
                                name != nullptr && name->is_string() ? name->as_string() : "unknown", {},
                                stream_compact_member(block, "input"), false});
    } else if (type == "text") {
      // Added even when the text is empty; on_stream_assistant skips such blocks.
      out.push_back(StreamBlock{StreamBlock::Kind::Text, {}, stream_text(block, "text"), {}, false});
    }
  }
}

void read_user_blocks(const Value& message, std::vector<StreamBlock>& out) {
  for (const Value& block : stream_content_blocks(message)) {
    if (stream_text(block, "type") != "tool_result") continue;
    out.push_back(StreamBlock{StreamBlock::Kind::ToolResult, {}, {}, stream_compact_member(block, "content"),
                              stream_flag(block, "is_error")});
  }
}

}  // namespace

std::optional<std::string> LineSplitter::next_line() {
  // With "a\r\nb" buffered, the first call returns "a" and moves start_ to 3. The second finds no
  // line feed, cuts the buffer down to "b" and returns none, and "b" waits for more bytes.
  const auto end = buffer_.find('\n', start_);
  if (end == std::string::npos) {
    // Keep only the unfinished line.
    buffer_.erase(0, start_);
    // The erase moved the unfinished line to the front, so the old offset would now skip part of
    // it.
    start_ = 0;
    return std::nullopt;
  }
  std::string_view line(buffer_.data() + start_, end - start_);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // Decoded only once the line is complete, so a character whose bytes came in two feeds is whole
  // again here.
  std::string out = utf8_lossy(line);
  // Only the offset moves. Used bytes are erased together when no complete line is left, not once
  // per line.
  start_ = end + 1;
  return out;
}

// Call it after next_line() has returned none: it takes everything from start_ on, so complete
// lines still waiting would come back joined. It empties the splitter, so a second call gives
// none.
std::optional<std::string> LineSplitter::rest() {
  std::optional<std::string> line;
  if (start_ < buffer_.size()) line = utf8_lossy(std::string_view(buffer_).substr(start_));
  buffer_.clear();
  start_ = 0;
  return line;
}

std::optional<json::Value> read_stream_line(std::string_view line) {
  json::ParseOptions options;
  options.max_depth = json::kValueMaxDepth;
  auto message = json::parse(line, options);
  if (!message) return std::nullopt;
  return std::move(*message);
}

StreamMessage read_stream_message(const json::Value& message) {
  StreamMessage out;
  const Value* type = message.find("type");
  if (type == nullptr || !type->is_string()) return out;
  const std::string& t = type->as_string();
  if (t == "assistant") {
    out.kind = StreamMessage::Kind::Assistant;
    read_assistant_blocks(message, out.blocks);
  } else if (t == "user") {
    out.kind = StreamMessage::Kind::User;
    read_user_blocks(message, out.blocks);
  } else if (t == "system" && stream_text(message, "subtype") == "init") {
    out.kind = StreamMessage::Kind::SystemInit;
    for (const Value& s : stream_list(message, "mcp_servers"))
      out.mcp_servers.push_back(McpServer{stream_text(s, "name"), stream_text(s, "status")});
    // Entries that are not strings are dropped, whereas a server above without a name or status is
    // kept with empty text.
    for (const Value& tool : stream_list(message, "tools"))
      if (tool.is_string()) out.tools.push_back(tool.as_string());
    out.session_id = stream_text(message, "session_id");
    out.model = stream_text(message, "model");
  } else if (t == "result") {
    out.kind = StreamMessage::Kind::Result;
    for (const Value& d : stream_list(message, "permission_denials")) {
      const Value* name = d.find("tool_name");
      if (name != nullptr && name->is_string()) out.denied_tools.push_back(name->as_string());
    }
    // A missing flag, or the string "true", reads as no error.
    out.is_error = stream_flag(message, "is_error");
    out.cost_usd = stream_cost(message);
    out.subtype = stream_text(message, "subtype");
    out.result = stream_text(message, "result");
  }
  return out;
}

}  // namespace velnor::desktop
