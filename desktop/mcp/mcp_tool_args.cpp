/*
 * Reads typed arguments out of a call's JSON value. Every reader goes through tool_arg, so a call
 * value that is no object behaves like one without the key; the readers then differ in whether a
 * wrong type becomes an error, a fallback, an empty list or no value.
 */
#include "desktop/mcp/mcp_tool_args.h"

namespace velnor::desktop {

std::string missing_argument_error(std::string_view name) {
  return "missing required argument: " + std::string(name);
}

// The pointer leads into args and is good only while args lives unchanged.
const json::Value* tool_arg(const json::Value& args, std::string_view key) noexcept {
  return args.is_object() ? args.find(key) : nullptr;
}

Result<std::string, std::string> required_str_arg(const json::Value& args, std::string_view key) {
  if (auto text = optional_str_arg(args, key)) return std::move(*text);
  return unexpected(missing_argument_error(key));
}

std::optional<std::string> optional_str_arg(const json::Value& args, std::string_view key) {
  const json::Value* v = tool_arg(args, key);
  // The type is asked first, so null or a number never reaches as_string.
  if (v == nullptr || !v->is_string() || v->as_string().empty()) return std::nullopt;
  return v->as_string();
}

Result<std::string, std::string> any_str_arg(const json::Value& args, std::string_view key) {
  const json::Value* v = tool_arg(args, key);
  if (v == nullptr || !v->is_string()) return unexpected(missing_argument_error(key));
  return v->as_string();
}

bool bool_arg(const json::Value& args, std::string_view key, bool fallback) noexcept {
  const json::Value* v = tool_arg(args, key);
  return v != nullptr && v->is_bool() ? v->as_bool() : fallback;
}

std::optional<std::uint64_t> count_arg(const json::Value& args, std::string_view key) noexcept {
  const json::Value* v = tool_arg(args, key);
  if (v == nullptr || !v->is_number()) return std::nullopt;
  return v->as_number().to_u64();
}

Result<std::int64_t, std::string> i64_arg(const json::Value& args, std::string_view key) {
  const json::Value* v = tool_arg(args, key);
  if (v != nullptr && v->is_number()) {
    // 9223372036854775808 is one past the largest signed value, so it gives no n and falls through
    // to the error below.
    if (auto n = v->as_number().to_i64()) return *n;
  }
  return unexpected(missing_argument_error(key));
}

std::vector<std::string> str_list_arg(const json::Value& args, std::string_view key) {
  std::vector<std::string> out;
  const json::Value* v = tool_arg(args, key);
  if (v == nullptr || !v->is_array()) return out;
  for (const json::Value& e : v->as_array()) {
    // ["a", 7, "", "b"] yields "a" and "b".
    if (e.is_string() && !e.as_string().empty()) out.push_back(e.as_string());
  }
  return out;
}

}  // namespace velnor::desktop
