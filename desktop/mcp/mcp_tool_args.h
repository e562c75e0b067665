#pragma once
// How the MCP tools read their arguments. The arguments of a call are one JSON value, normally an object;
// an argument is looked up by its key, and when the value is no object every argument is absent. Texts
// are taken as they are, never trimmed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "json/value.h"

namespace velnor::desktop {

/// "missing required argument: {name}".
std::string missing_argument_error(std::string_view name);

/// The value of `key`, or nullptr when it is absent or `args` is no object.
const json::Value* tool_arg(const json::Value& args, std::string_view key) noexcept;

/// A JSON string of at least one character; anything else is the missing-argument error.
Result<std::string, std::string> required_str_arg(const json::Value& args, std::string_view key);

/// A JSON string of at least one character; anything else (the empty string, null, another type) is none.
std::optional<std::string> optional_str_arg(const json::Value& args, std::string_view key);

/// Any JSON string, the empty one included; anything else is the missing-argument error.
Result<std::string, std::string> any_str_arg(const json::Value& args, std::string_view key);

/// The JSON boolean of `key`, or `fallback` when it is absent or of another type.
bool bool_arg(const json::Value& args, std::string_view key, bool fallback) noexcept;

/// A JSON integer that is not negative; none for anything else (negative, fractional, a string).
std::optional<std::uint64_t> count_arg(const json::Value& args, std::string_view key) noexcept;

/// A JSON integer that fits a signed 64-bit number; anything else is the missing-argument error.
Result<std::int64_t, std::string> i64_arg(const json::Value& args, std::string_view key);

/// The elements of an array that are strings of at least one character, in order, others skipped; no
/// elements when the argument is absent or no array.
std::vector<std::string> str_list_arg(const json::Value& args, std::string_view key);

}  // namespace velnor::desktop
