#include "native/dispatch/dispatch_core_command.h"

#include <array>
#include <memory>
#include <optional>
#include <utility>

#include "core/api/devices.h"
#include "core/api/handshake.h"
#include "native/actor/command_loop.h"
#include "native/dispatch/arms.h"

namespace velnor {

std::string command_not_available_text(CommandKind kind) {
  std::string text(kCommandNotAvailablePrefix);
  text += command_name(kind);
  return text;
}

namespace dispatch {

namespace {
template <commands::Payload P>
void refuse(CoreCommand& cmd) {
  answer_error(cmd.as<P>(), command_not_available_text(P::kind));
}

using Refuse = void (*)(CoreCommand&);
constexpr std::array<Refuse, kCoreCommandCount> kRefusals = {
#define VELNOR_COMMAND_REFUSAL(Name) &refuse<commands::Name>,
    VELNOR_CORE_COMMANDS(VELNOR_COMMAND_REFUSAL)
#undef VELNOR_COMMAND_REFUSAL
};
}  // namespace

void answer_not_available(CoreCommand& cmd) { kRefusals[static_cast<std::size_t>(cmd.kind())](cmd); }

}  // namespace dispatch

namespace {
/// The core's reconnect step: a new link, the greeting, and the device's steps after it.
boost::asio::awaitable<CoreResult<void>> reconnect_session(CoreState& state) {
  static const ReconnectDeviceSteps kDeviceSteps = api::device::reconnect_device_steps();
  co_return co_await reconnect_and_resume(state, kDeviceSteps);
}
}  // namespace

boost::asio::awaitable<Result<void, std::string>> reconnect_with_timeout(CoreState& state,
                                                                         std::chrono::nanoseconds limit) {
  auto outcome = std::make_shared<std::optional<CoreResult<void>>>();
  auto step = [](CoreState& s, std::shared_ptr<std::optional<CoreResult<void>>> out) -> boost::asio::awaitable<void> {
    out->emplace(co_await reconnect_session(s));
  };
  std::exception_ptr failure;
  const auto ran = co_await actor::run_with_deadline(step(state, outcome), std::chrono::steady_clock::now() + limit,
                                                     &failure);
  // An expired step ends through its cancellation, which it may report as a failure: the limit is the answer.
  if (ran == actor::RunOutcome::expired) co_return unexpected(std::string(kReconnectTimedOutText));
  if (failure) std::rethrow_exception(failure);  // the actor reports it and drops the reply
  if (!outcome->has_value()) co_return unexpected(std::string(kReconnectTimedOutText));
  if (!**outcome) co_return unexpected(core_error_text(std::move(**outcome).error()));
  co_return Result<void, std::string>{};
}

boost::asio::awaitable<void> dispatch_core_command(CoreCommand cmd, CoreState& state, DispatchLimits limits) {
  if (co_await dispatch::dispatch_messaging(cmd, state)) co_return;
  if (co_await dispatch::dispatch_workspace_admin(cmd, state)) co_return;
  if (co_await dispatch::dispatch_conversations(cmd, state)) co_return;
  if (co_await dispatch::dispatch_channels(cmd, state)) co_return;
  if (co_await dispatch::dispatch_read_state(cmd, state)) co_return;
  if (co_await dispatch::dispatch_plugin_content(cmd, state)) co_return;
  if (co_await dispatch::dispatch_scheduled(cmd, state)) co_return;
  if (co_await dispatch::dispatch_open_channels(cmd, state)) co_return;
  if (co_await dispatch::dispatch_direct_messages(cmd, state)) co_return;
  if (co_await dispatch::dispatch_backup(cmd, state)) co_return;
  const auto n = static_cast<std::size_t>(cmd.kind());
  if (n <= static_cast<std::size_t>(CommandKind::ClosePoll)) {
    co_await dispatch::dispatch_0_73(cmd, state, limits);
  } else if (n <= static_cast<std::size_t>(CommandKind::ScheduleRecurringMessage)) {
    co_await dispatch::dispatch_74_147(cmd, state);
  } else {
    co_await dispatch::dispatch_148_220(cmd, state);
  }
}

}  // namespace velnor
