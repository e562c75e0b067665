#pragma once
// Reading a command's arguments from its payload. A command declares its payload parameters as one record
// type with a json::Record table: each field's key is the JSON member name (camelCase), `json::required`
// marks a required parameter, `json::field` over a std::optional member an optional one:
//
//   struct NotifyArgs { std::string title, body; bool sound = false, chime = false; std::optional<std::string> conv; };
//   template <> struct json::Record<NotifyArgs> {
//     static constexpr std::string_view expecting = "notify arguments";
//     static constexpr json::Field<NotifyArgs> fields[] = {
//         json::required<&NotifyArgs::title>("title"), ..., json::field<&NotifyArgs::conv>("conv")};
//   };
//
// Parameters are read in table order and the first failure ends the reading:
//   - a raw byte payload fails the first parameter: bytes_payload_error;
//   - a required member that is absent: missing_key_error (a payload that is no object has no members);
//   - a member that does not fit its type (JSON null for a required one included): invalid_args_error with
//     the JSON reader's description; an optional member that is null reads as none;
//   - members that no parameter names are ignored.
// A command without payload parameters takes NoArgs and never looks at the payload.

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

template <class A>
Result<A, std::string> read_args(std::string_view command, const platform::Payload& payload) {
  if constexpr (std::is_same_v<A, NoArgs>) {
    return A{};
  } else {
    const auto& fields = json::Record<A>::fields;
    const auto* value = std::get_if<json::Value>(&payload);
    if (value == nullptr) return unexpected(bytes_payload_error(command, fields[0].key));
    A out{};
    for (const auto& f : fields) {
      const json::Value* member = value->is_object() ? value->find(f.key) : nullptr;
      if (member == nullptr) {
        if (f.required) return unexpected(missing_key_error(command, f.key));
        continue;
      }
      json::ValueReader reader(*member);
      if (auto r = f.from_value(reader, out); !r) return unexpected(invalid_args_error(f.key, command, r.error().message));
    }
    return out;
  }
}

}  // namespace velnor::shell
