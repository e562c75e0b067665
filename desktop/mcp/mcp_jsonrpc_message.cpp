/*
 * Reads a body into a JsonRpcMessage and writes the reply envelopes. read_members walks an
 * object's members once, storing values and noting which were present; read_jsonrpc_message
 * settles the kind from those notes only after the whole text has proved to be JSON. The envelope
 * writers insert the id unescaped, so it must already be JSON text, as read_members stores it.
 */
#include "desktop/mcp/mcp_jsonrpc_message.h"

#include <utility>

#include "json/reader.h"
#include "json/writer.h"

namespace velnor::desktop {

namespace {

using MessageKind = JsonRpcMessage::Kind;

// Presence is kept apart from the values because a wrong type still counts:
// {"id":1,"method":5,"result":0} is a Request with an empty method, not a Response.
struct ObjectMembers {
  bool has_id = false;
  bool has_method = false;
  bool has_outcome = false;  // "result" or "error"
};

/// Reads the members of the object at the reader's position into `out`; false when the text is not JSON.
bool read_members(json::Reader& reader, JsonRpcMessage& out, ObjectMembers& seen) {
  if (!reader.begin_object()) return false;
  std::string_view key;
  for (;;) {
    auto more = reader.next_member(key);
    if (!more) return false;
    if (!*more) return true;
    if (key == "id") {
      auto raw = reader.read_raw();
      if (!raw) return false;
      // Any JSON value will do, null included, so {"id":null,"method":"ping"} is a Request and
      // gets an answer.
      out.id.assign(*raw);
      seen.has_id = true;
    } else if (key == "method") {
      seen.has_method = true;
      auto value = json::read_value(reader, json::ObjectMode::Sorted);
      if (!value) return false;
      // The last "method" wins even when it is no string: "ping" followed by 7 leaves the empty
      // text.
      out.method = value->is_string() ? value->as_string() : std::string();
    } else if (key == "params") {
      auto value = json::read_value(reader, json::ObjectMode::Sorted);
      if (!value) return false;
      out.params = value->is_object() ? std::move(*value) : json::Value();
    } else {
      if (key == "result" || key == "error") seen.has_outcome = true;
      if (!reader.skip_value()) return false;
    }
  }
}

}  // namespace

JsonRpcMessage read_jsonrpc_message(std::string_view body) {
  JsonRpcMessage out;
  json::Reader reader(body, json::kValueMaxDepth);
  // A number beyond a double's range is still JSON: an id comes back as written, and in the params it
  // reads as null, which every argument that wants a value refuses as that argument.
  reader.pass_numbers_beyond_range();
  const auto type = reader.peek();
  if (!type) return out;
  ObjectMembers seen;
  if (*type == json::Type::Object) {
    // `out` may be half filled here, so a fresh Invalid message is returned instead.
    if (!read_members(reader, out, seen)) return JsonRpcMessage{};
  } else if (!reader.skip_value()) {
    return out;
  }
  if (!reader.finish()) return JsonRpcMessage{};

  // Arrays come first: they never set has_id and would otherwise pass for notifications, as a bare
  // 42 does.
  if (*type == json::Type::Array) {
    out.kind = MessageKind::Batch;
  } else if (!seen.has_id) {
    out.kind = MessageKind::Notification;
  } else if (!seen.has_method && seen.has_outcome) {
    out.kind = MessageKind::Response;
  } else {
    out.kind = MessageKind::Request;
  }
  // Only a Request keeps its id, method and params.
  if (out.kind != MessageKind::Request) out = JsonRpcMessage{out.kind, {}, {}, {}};
  return out;
}

McpToolCall read_tool_call(const json::Value& params) {
  McpToolCall call;
  const json::Value* name = params.find("name");
  if (name != nullptr && name->is_string()) call.name = name->as_string();
  const json::Value* given = params.find("arguments");
  call.arguments = given != nullptr ? *given : json::Value::object();
  return call;
}

std::string jsonrpc_result(std::string_view id, const json::Value& result) {
  std::string out;
  json::Writer w(out);
  w.begin_object().key("id").raw(id).key("jsonrpc").string("2.0").key("result").value(result).end_object();
  return out;
}

std::string jsonrpc_error(std::string_view id, std::int64_t code, std::string_view message) {
  std::string out;
  json::Writer w(out);
  // The message can quote a name the client sent, so it is written as a JSON string, unlike the
  // raw id.
  w.begin_object().key("error").begin_object().key("code").i64(code).key("message").string(message).end_object();
  w.key("id").raw(id).key("jsonrpc").string("2.0").end_object();
  return out;
}

}  // namespace velnor::desktop
