#include "desktop/events/event_commands.h"

#include <utility>

#include "desktop/events/event_forwarder.h"

namespace velnor::desktop {
namespace {

using shell::CommandContext;

Result<void, std::string> start_events(CommandContext& ctx) {
  auto state = ctx.state<AppState>("state");
  if (!state) return unexpected(std::move(state).error());
  start_event_forwarder(ctx.app, ctx.runtime, std::move(*state),
                        [](platform::App& app) { return forward_core_events(app); });
  return {};
}

constexpr shell::CommandRow kEventRows[] = {
    shell::main_command<&start_events>("start_events"),
};

}  // namespace

std::span<const shell::CommandRow> event_command_rows() { return kEventRows; }

}  // namespace velnor::desktop
