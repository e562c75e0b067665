/*
 * Words the actor's diagnostic lines and returns each without a newline, leaving output to the
 * caller's sink.
 */
#include "native/actor/command_loop.h"

#include <string>

namespace velnor::actor {

// limit is the configured timeout, not a measured time, so the default prints as 30s.
std::string expired_command_line(std::chrono::nanoseconds limit, std::string_view command) {
  std::string line = "core actor: command timed out after " + format_duration(limit) +
                     " and was dropped — the server likely never answered this request kind "
                     "(old server / new client?): ";
  line += command;
  return line;
}

// elapsed is measured and keeps its nanoseconds, less trailing zeros: 5,500,000,000 ns prints as
// 5.5s.
std::string slow_command_line(std::chrono::nanoseconds elapsed, std::string_view command) {
  std::string line = "core actor: slow command held the actor for " + format_duration(elapsed) + ": ";
  line += command;
  return line;
}

std::string failed_command_line(std::string_view command, std::string_view failure) {
  std::string line = "core actor: command ";
  line += command;
  line += " failed unexpectedly and was dropped: ";
  line += failure;
  return line;
}

// For an exception that escaped the start-up; an error the start-up returned goes to
// startup_failed_line.
std::string startup_panic_line(std::string_view payload_text) {
  std::string line = "core-actor PANICKED while starting (a bug, not a network problem): ";
  line += payload_text;
  return line;
}

std::string startup_failed_line(std::string_view error_text) {
  std::string line = "core-actor failed to start: ";
  line += error_text;
  return line;
}

}  // namespace velnor::actor
