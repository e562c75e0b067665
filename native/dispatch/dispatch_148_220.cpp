// Arms of the commands 148 to 220: the scheduled-message variables and the cached user profiles, both
// immediate, and the event poll. The other commands of the range answer the not-available text until their operations are
// part of the core.

#include <utility>

#include "core/api/local_state.h"
#include "core/events/event_poll.h"
#include "native/dispatch/arms.h"

namespace velnor::dispatch {

using namespace velnor::commands;

boost::asio::awaitable<void> dispatch_148_220(CoreCommand& cmd, CoreState& state) {
  switch (cmd.kind()) {
    case CommandKind::SetScheduledVar: {
      auto& p = cmd.as<SetScheduledVar>();
      core_set_scheduled_var(state, std::move(p.key), std::move(p.value));
      answer(p);
      break;
    }
    case CommandKind::ScheduledVars:
      answer(cmd.as<commands::ScheduledVars>(), core_scheduled_vars(state));
      break;
    case CommandKind::RemoveScheduledVar: {
      auto& p = cmd.as<RemoveScheduledVar>();
      core_remove_scheduled_var(state, p.key);
      answer(p);
      break;
    }
    case CommandKind::UserProfiles:
      answer(cmd.as<UserProfiles>(), core_local_snapshot_205(state));
      break;
    case CommandKind::PollEvents: {
      auto& p = cmd.as<PollEvents>();
      answer_result(p, co_await api::poll_events(state));
      break;
    }
    default:
      answer_not_available(cmd);
      break;
  }
}

}  // namespace velnor::dispatch
