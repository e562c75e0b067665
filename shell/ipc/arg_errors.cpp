/*
 * Formats the error texts for command arguments and shared state, with plain fmt patterns and no
 * state of its own.
 */
#include "shell/ipc/arg_errors.h"

#include <fmt/format.h>

namespace velnor::shell {

std::string missing_key_error(std::string_view command, std::string_view key) {
  return fmt::format("command {} missing required key {}", command, key);
}

// Takes the key before the command, unlike the other functions; both are string views, so swapped
// arguments still compile.
std::string invalid_args_error(std::string_view key, std::string_view command, std::string_view description) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, description);
}

std::string bytes_payload_error(std::string_view command, std::string_view key) {
  return fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", command, key);
}

std::string state_missing_error(std::string_view command, std::string_view key) {
  return fmt::format("command {} needs the shared state `{}`, which is not registered", command, key);
}

}  // namespace velnor::shell
