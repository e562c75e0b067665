// The MCP endpoint's reading of a request, as another local program can send it, without a core: the head
// and its checks, the body (Content-Length or chunked, fed in the pieces the input chooses), the JSON-RPC
// message and a tool call's arguments. Besides crashes and sanitizer reports: the body reads the same in
// any pieces, the one-pass message reader agrees with the tree parser on what is JSON (both reading a
// number beyond a double's range as JSON), and an id is written back as it came.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/fuzz/fuzz_require.h"
#include "desktop/mcp/mcp_http.h"
#include "desktop/mcp/mcp_jsonrpc_message.h"
#include "desktop/mcp/mcp_tool_args.h"
#include "json/reader.h"
#include "json/value.h"

using velnor::fuzzing::require;

namespace {

using namespace velnor;
using namespace velnor::desktop;

constexpr std::string_view kToken = "velnor-mcp-0123456789abcdef";

McpBodyReader read_in_pieces(const McpRequestHead& head, std::string_view bytes, std::size_t step) {
  McpBodyReader body(head);
  for (std::size_t at = 0; at < bytes.size(); at += step) body.feed(bytes.substr(at, step));
  return body;
}

// Every argument reader on every member of the arguments, as the tools read theirs.
void read_arguments(const json::Value& args) {
  if (!args.is_object()) {
    (void)required_str_arg(args, "conversation_id");
    return;
  }
  for (const json::Member& m : args.as_object()) {
    (void)tool_arg(args, m.key);
    (void)required_str_arg(args, m.key);
    (void)optional_str_arg(args, m.key);
    (void)any_str_arg(args, m.key);
    (void)bool_arg(args, m.key, false);
    (void)count_arg(args, m.key);
    (void)i64_arg(args, m.key);
    (void)str_list_arg(args, m.key);
  }
}

// The tree of `text` as the message reader takes JSON: a number beyond a double's range is JSON, and reads
// as null.
std::optional<json::Value> parse_as_the_message_reader(std::string_view text, std::size_t max_depth) {
  json::Reader reader(text, max_depth);
  reader.pass_numbers_beyond_range();
  auto value = json::read_value(reader, json::ObjectMode::Sorted);
  if (!value || !reader.finish()) return std::nullopt;
  return std::move(*value);
}

void read_message(std::string_view body) {
  const JsonRpcMessage message = read_jsonrpc_message(body);
  const auto tree = parse_as_the_message_reader(body, json::kValueMaxDepth);
  require(tree.has_value() == (message.kind != JsonRpcMessage::Kind::Invalid), "the readers disagree on JSON");
  if (!tree) return;
  require(tree->is_array() == (message.kind == JsonRpcMessage::Kind::Batch), "the readers disagree on a batch");
  if (message.kind != JsonRpcMessage::Kind::Request) return;

  // The reply carries the id as it was written.
  const std::string reply = jsonrpc_result(message.id, message.params);
  json::Reader reader(reply, json::kValueMaxDepth + 2);
  reader.pass_numbers_beyond_range();
  std::string_view key;
  require(reader.begin_object() && *reader.next_member(key) && key == "id", "the reply does not begin with its id");
  const auto id = reader.read_raw();
  require(id && *id == message.id, "the id is not written back as it came");
  require(parse_as_the_message_reader(jsonrpc_error(message.id, -32601, message.method), json::kValueMaxDepth + 2)
              .has_value(),
          "an error reply is no JSON");

  if (message.method == "tools/call") read_arguments(read_tool_call(message.params).arguments);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t step = 1 + data[0] % 64;  // the pieces the body arrives in
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

  const auto end = find_head_end(input);
  const McpRequestHead head = parse_mcp_head(input.substr(0, end.value_or(input.size())));
  (void)refuse_mcp_request(head, kToken);
  (void)mcp_response_head(mcp_body_too_large());
  if (!end) return 0;

  const std::string_view rest = input.substr(*end + 4);
  McpBodyReader whole(head);
  whole.feed(rest);
  McpBodyReader pieces = read_in_pieces(head, rest, step);
  require(whole.state() == pieces.state(), "the body reads otherwise in pieces");
  if (whole.state() != McpBodyReader::State::Done) return 0;
  require(whole.body() == pieces.body(), "the body reads otherwise in pieces");
  if (const auto declared = whole.declared_length()) require(whole.body().size() == *declared, "a body of another length");
  require(whole.body().size() <= kMcpBodyLimit, "a body over the limit");
  read_message(whole.body());
  return 0;
}
