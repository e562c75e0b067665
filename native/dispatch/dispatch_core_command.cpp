// The dispatcher: one table of arms indexed by command kind, gathered at compile time from the areas' tables
// (each area's file holds its rows; arms.h checks them as they are compiled). Serving a command is one index
// and one call.

#include "native/dispatch/dispatch_core_command.h"

#include <array>
#include <cstddef>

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

/// The first arm of an area's table.
constexpr const Arm* area_table(commands::CommandArea area) {
  using commands::CommandArea;
  switch (area) {
    case CommandArea::device: return kDeviceArms.data();
    case CommandArea::conversation: return kConversationArms.data();
    case CommandArea::messaging: return kMessagingArms.data();
    case CommandArea::open_channel: return kOpenChannelArms.data();
    case CommandArea::workspace: return kWorkspaceArms.data();
    case CommandArea::notification: return kNotificationArms.data();
    case CommandArea::scheduled: return kScheduledArms.data();
    case CommandArea::plugin_content: return kPluginContentArms.data();
    case CommandArea::backup: return kBackupArms.data();
    case CommandArea::account: return kAccountArms.data();
  }
  return nullptr;
}

/// Every command's arm, by kind: its place in its area's table.
constexpr std::array<const Arm*, kCoreCommandCount> kArms = [] {
  std::array<const Arm*, kCoreCommandCount> arms{};
  for (std::size_t i = 0; i < kCoreCommandCount; ++i) {
    const auto kind = static_cast<CommandKind>(i);
    arms[i] = area_table(kAreaOfKind[i]) + place_in_area(kind);
  }
  return arms;
}();

}  // namespace

void answer_not_available(CoreCommand& cmd) { kRefusals[static_cast<std::size_t>(cmd.kind())](cmd); }

boost::asio::awaitable<void> answered() { co_return; }

}  // namespace dispatch

boost::asio::awaitable<void> dispatch_core_command(CoreCommand cmd, CoreState& state, DispatchLimits limits) {
  co_await (*dispatch::kArms[static_cast<std::size_t>(cmd.kind())])(cmd, state, limits);
}

}  // namespace velnor
