#pragma once
// Reading a command's arguments from its payload. A command's payload parameters are a table of
// json::Field over the members of one record: each field's key is the JSON member name (camelCase), and
// `required` marks a required parameter (a field over a std::optional member is an optional one). The
// table is either the record's own json::Record table:
//
//   struct NotifyArgs { std::string title, body; bool sound = false, chime = false; std::optional<std::string> conv; };
//   template <> struct json::Record<NotifyArgs> {
//     static constexpr std::string_view expecting = "notify arguments";
//     static constexpr json::Field<NotifyArgs> fields[] = {
//         json::required<&NotifyArgs::title>("title"), ..., json::field<&NotifyArgs::conv>("conv")};
//   };
//
// or a table of its own over any record, read with read_args_with (the core commands read their payloads
// so: desktop/road/core_road.h).
//
// Parameters are read in table order and the first failure ends the reading:
//   - a raw byte payload fails the first parameter: bytes_payload_error;
//   - a required member that is absent: missing_key_error (a payload that is no object has no members);
//   - a member that does not fit its type (JSON null for a required one included): invalid_args_error with
//     the JSON reader's description; an optional member that is null reads as none;
//   - members that no parameter names are ignored.
// A command without payload parameters (NoArgs, or an empty table) never looks at the payload.

#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "base/result.h"
#include "shell/ipc/arg_errors.h"
#include "json/record.h"
#include "platform/ipc/invoke.h"

namespace velnor::shell {

struct NoArgs {};

/// Reads the parameters of `fields`, in order, into `out`, which starts from the caller's value.
template <class A>
Result<void, std::string> read_args_into(std::string_view command, const platform::Payload& payload,
                                         std::span<const json::Field<A>> fields, A& out) {
  if (fields.empty()) return {};
  const auto* value = std::get_if<json::Value>(&payload);
  if (value == nullptr) return unexpected(bytes_payload_error(command, fields.front().key));
  for (const auto& f : fields) {
    const json::Value* member = value->is_object() ? value->find(f.key) : nullptr;
    if (member == nullptr) {
      if (f.required) return unexpected(missing_key_error(command, f.key));
      continue;
    }
    json::ValueReader reader(*member);
    if (auto r = f.from_value(reader, out); !r) return unexpected(invalid_args_error(f.key, command, r.error().message));
  }
  return {};
}

/// The record A read from the parameters of `fields`; members that no field names keep their defaults.
template <class A>
Result<A, std::string> read_args_with(std::string_view command, const platform::Payload& payload,
                                      std::span<const json::Field<A>> fields) {
  A out{};
  if (auto r = read_args_into(command, payload, fields, out); !r) return unexpected(std::move(r).error());
  return out;
}

/// The record A read by its own json::Record table.
template <class A>
Result<A, std::string> read_args(std::string_view command, const platform::Payload& payload) {
  if constexpr (std::is_same_v<A, NoArgs>) {
    return A{};
  } else {
    return read_args_with<A>(command, payload, json::Record<A>::fields);
  }
}

}  // namespace velnor::shell
