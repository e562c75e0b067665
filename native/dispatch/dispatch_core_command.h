#pragma once
// The command dispatcher: serves one CoreCommand on the core actor's thread by running the arm of its kind,
// which runs the core operation and answers the reply slot once, with the operation's value or with the
// display text of its CoreError. The arms are one table indexed by kind (arms.h); every kind has exactly one,
// which the build checks. Include only where the actor runs (it pulls in Asio's awaitable).

#include <chrono>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "base/result.h"
#include "core/state/core_state.h"
#include "native/commands/core_command.h"

namespace velnor {

/// Time limits of the dispatcher's own; tests shorten them.
struct DispatchLimits {
  /// The reconnect command's limit: shorter than the actor's command limit, so it answers first.
  std::chrono::nanoseconds reconnect_timeout = std::chrono::seconds(20);
};

inline constexpr std::string_view kReconnectTimedOutText = "reconnect timed out — the server is still unreachable";

/// The refusal of a command whose core operation a build does not have; the command's name follows.
inline constexpr std::string_view kCommandNotAvailablePrefix = "core command not available yet: ";
std::string command_not_available_text(CommandKind kind);

/// Serves `cmd` with exclusive use of `state` for the whole run. Suspends only while its operation waits;
/// immediate commands complete without suspending. Abandoning the run (destroying it at a wait point)
/// drops the reply unanswered; what the operation already did stays done.
boost::asio::awaitable<void> dispatch_core_command(CoreCommand cmd, CoreState& state, DispatchLimits limits = {});

/// The reconnect step under `limit`: success, the step's error text, or kReconnectTimedOutText when the
/// limit passes first. A step that completes in the same wakeup as the limit counts as completed.
boost::asio::awaitable<Result<void, std::string>> reconnect_with_timeout(CoreState& state,
                                                                         std::chrono::nanoseconds limit);

}  // namespace velnor
