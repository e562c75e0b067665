// Arms of the account and state commands: the link (closed, reconnect), the device's and account's state,
// the cached profile and snapshots, the settings document (import, export, its plain writes, its sync) and
// the event poll. All but the reconnect, the cached profile, the sync and the poll answer at once.

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "core/api/devices.h"
#include "core/api/handshake.h"
#include "core/api/local_state.h"
#include "core/api/notifications.h"
#include "core/api/resume.h"
#include "core/api/settings_ops.h"
#include "core/events/event_poll.h"
#include "native/actor/command_loop.h"
#include "native/dispatch/arms.h"

namespace velnor {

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

namespace dispatch {

using namespace velnor::commands;

namespace {

boost::asio::awaitable<void> reconnect_arm(Reconnect& p, CoreState& state, const DispatchLimits& limits) {
  (void)p.reply.send(co_await reconnect_with_timeout(state, limits.reconnect_timeout));
}

}  // namespace

constinit const AreaArms<CommandArea::account> kAccountArms = area_arms<CommandArea::account>({
    row<ConnectionClosed, &core_connection_closed>(),
    row<Reconnect, &reconnect_arm>(),
    row<IsApproved, &core_is_approved>(),
    row<Fingerprint, &core_fingerprint>(),
    row<IsFirstDevice, &core_is_first_device>(),
    row<Metrics, &core_metrics>(),
    row<DeviceId, &core_device_id>(),
    row<ResumedDevice, &core_resumed_device>(),
    row<CachedProfile, &api::device::cached_profile>(),
    row<commands::ConversationMetaSnapshot, &core_conversation_meta_snapshot>(),
    row<CachedWorkspaces, &core_local_snapshot_49>(),
    row<Posture, &core_posture>(),
    row<SelfRole, &core_self_role>(),
    row<ImportUserSettings, on_state(&core_import_user_settings)>(),
    row<ExportUserSettings, on_state(&core_export_user_settings)>(),
    row<SetWorkspaceOrder, on_state(&core_set_workspace_order)>(),
    row<SetPluginEnabled, on_state(&core_set_plugin_enabled)>(),
    row<SetHomeStreams, on_state(&core_set_home_streams)>(),
    row<SyncSettings, &api::notifications::sync_settings>(),
    row<PollEvents, &api::poll_events>(),
    row<PollEventBatch, &api::poll_event_batch>(),
});

}  // namespace dispatch

}  // namespace velnor
