#pragma once
// The texts of the commands' argument errors, the same for every command; the caller sees them unchanged.

#include <string>
#include <string_view>

namespace velnor::shell {

/// "command {} missing required key {}"
std::string missing_key_error(std::string_view command, std::string_view key);
/// "invalid args `{}` for command `{}`: {}", the key, the command and the JSON reader's description.
std::string invalid_args_error(std::string_view key, std::string_view command, std::string_view description);
/// "command {} expected a value for key {} but the IPC call used a bytes payload"
std::string bytes_payload_error(std::string_view command, std::string_view key);
/// A shared state a command needs was never registered.
std::string state_missing_error(std::string_view command, std::string_view key);

}  // namespace velnor::shell
