#pragma once
// The time limits of the assistant's short runs of its command-line agent. A run past its limit is ended
// and counts as failed. Tests shorten them through the assistant state.

#include <chrono>

namespace velnor::desktop {

struct CliLimits {
  std::chrono::milliseconds version{std::chrono::seconds(10)};    // one candidate's "--version"
  std::chrono::milliseconds self_test{std::chrono::seconds(120)};  // the self-test's one prompt
};

}  // namespace velnor::desktop
