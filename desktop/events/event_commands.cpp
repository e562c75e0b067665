/*
 * Serves four commands: start_events fetches AppState and starts the forwarder through code here,
 * while the other three are plain table rows handed to the core, two of them naming a function for
 * the reply.
 */
#include "desktop/events/event_commands.h"

#include <utility>

#include "desktop/events/event_forwarder.h"
#include "desktop/road/core_road.h"
#include "desktop/views/core_reply_views.h"
#include "desktop/views/view_records.h"
#include "native/commands/core_commands.h"

namespace velnor::desktop {
namespace {

using shell::CommandContext;

Result<void, std::string> start_events(CommandContext& ctx) {
  auto state = ctx.state<AppState>("state");
  if (!state) return unexpected(std::move(state).error());
  // The returned bool is dropped, so a call that finds a forwarder running succeeds as well. The
  // lambda supplies the one-argument body that is expected and leaves the waits at their defaults,
  // 2000 ms and 300 ms.
  start_event_forwarder(ctx.app, ctx.runtime, std::move(*state),
                        [](platform::App& app) { return forward_core_events(app); });
  return {};
}

constexpr json::Field<commands::RekeyProgress> kRekeyProgressArgs[] = {
    road::arg<&commands::RekeyProgress::conv>("conv"),
};

constexpr shell::CommandRow kEventRows[] = {
    shell::main_command<&start_events>("start_events"),
    // The events the forwarder would emit, taken one at a time instead: none filtered, none handed to the
    // assistant.
    core_command<commands::PollEvents, &polled_event_json>("poll"),
    core_command<commands::Metrics>("metrics"),
    core_command<kRekeyProgressArgs, &rekey_progress_json>("rekey_progress"),
};

}  // namespace

std::span<const shell::CommandRow> event_command_rows() { return kEventRows; }

}  // namespace velnor::desktop
