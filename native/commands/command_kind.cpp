/*
 * Looks up a command's name by its number in an array spelled from the same macro list, so entry 4
 * gives "OpenDm" and 227 gives "UnknownCommand".
 */
#include "native/commands/command_kind.h"

#include <array>

namespace velnor {

namespace {
constexpr std::array<std::string_view, kCoreCommandCount> kNames = {
#define VELNOR_COMMAND_NAME(Name) #Name,
    VELNOR_CORE_COMMANDS(VELNOR_COMMAND_NAME)
#undef VELNOR_COMMAND_NAME
};
}  // namespace

std::string_view command_name(CommandKind kind) {
  const auto i = static_cast<std::size_t>(kind);
  return i < kNames.size() ? kNames[i] : std::string_view("UnknownCommand");
}

}  // namespace velnor
