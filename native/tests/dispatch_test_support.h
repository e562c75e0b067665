#pragma once
// Serving one core command through the dispatcher in a test, against the core test doubles.

#include <string>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "native/commands/core_commands.h"
#include "native/dispatch/dispatch_core_command.h"
#include "testing/core/run_op.h"

namespace velnor::testing {

/// Serves command `P` built from `args` on `state` and gives its answer (or the dropped-reply text).
template <commands::Payload P, class... Args>
CommandResult<P> serve(CoreState& state, DispatchLimits limits, Args... args) {
  auto [reply_to, reply] = actor::make_reply_slot<CommandResult<P>>();
  run_op([&]() -> boost::asio::awaitable<bool> {
    co_await dispatch_core_command(CoreCommand(make_payload<P>(std::move(reply_to), std::move(args)...)), state,
                                   limits);
    co_return true;
  }());
  auto got = reply.take();
  if (!got) return unexpected(std::string(actor::kReplyDroppedText));
  return std::move(*got);
}
template <commands::Payload P, class... Args>
CommandResult<P> serve(CoreState& state, Args... args) {
  return serve<P>(state, DispatchLimits{}, std::move(args)...);
}

}  // namespace velnor::testing
