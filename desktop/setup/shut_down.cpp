#include <optional>
#include <utility>

#include "desktop/setup/profile_start.h"
#include "desktop/setup/setup.h"
#include "desktop/state/app_state.h"
#include "desktop/state/core_threads.h"
#include "platform/lifecycle/stop_signals.h"
#include "shell/ipc/command_runtime.h"

namespace velnor::desktop {

void shut_down(platform::App& app, shell::CommandRuntime& runtime) {
  // A stop signal from now on ends the process at once: the way out of an end that hangs.
  platform::end_at_once_on_stop_signal();
  if (auto start = app.state.get<ProfileStart>()) start->stop();
  runtime.join();
  auto state = app.state.get<AppState>();
  if (state) {
    // The running core ends once its queue has lost this last sender.
    std::optional<CoreCommandSender> last = state->server.with([](ServerPart& s) {
      s.core_event_signal.reset();
      return std::exchange(s.core_tx, std::nullopt);
    });
    last.reset();
  }
  if (auto threads = app.state.get<CoreThreads>()) threads->join();
  if (state) {
    // Every core has let go of the database: this handle is its last, so it closes here.
    ProfilePart closed = state->profile.with([](ProfilePart& p) {
      ProfilePart out;
      out.profile_db = std::exchange(p.profile_db, nullptr);
      out.db_key = std::exchange(p.db_key, {});
      return out;
    });
    crypto::wipe_string(closed.db_key);
  }
}

}  // namespace velnor::desktop
