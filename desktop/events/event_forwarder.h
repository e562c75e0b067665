#pragma once
// The event forwarder: one long-lived task on the command runtime that pulls the core's events one poll
// after another, each poll with the messages of the write batch it applied in the same answer
// (commands::PollEventBatch), and hands each event, in order, to the interface as "velnor://event" (every
// webview), after offering it to the assistant. Signals of the "sync" plugin go to the shell's SyncState instead and never reach a
// webview. After an empty or failed poll it lets go of the sender and waits for the core's inbound
// signal (at most `signal_wait`), or sleeps `idle_sleep` when no signal is set, then reads the sender and
// the signal from AppState again: so it follows a core that the shell replaced, and outlives a queue
// that closed. It has no exit of its own.
//
// At most one forwarder runs: AppState::events_started is set by an exchange when one starts and cleared
// once its task has ended, whatever ended it.

#include <chrono>
#include <functional>
#include <memory>

#include <boost/asio/awaitable.hpp>

#include "desktop/state/app_state.h"
#include "platform/app/app.h"
#include "shell/ipc/command_runtime.h"

namespace velnor::desktop {

/// The name under which the interface receives live events.
inline constexpr std::string_view kCoreEventName = "velnor://event";
/// The plugin whose signals belong to the shell's sync status.
inline constexpr std::string_view kSyncPluginId = "sync";

struct ForwarderWaits {
  std::chrono::milliseconds signal_wait{2000};  // the longest wait for the inbound signal
  std::chrono::milliseconds idle_sleep{300};    // the pause when no signal is set
};

/// The forwarder's body. Never returns normally.
boost::asio::awaitable<void> forward_core_events(platform::App& app, ForwarderWaits waits = {});

using ForwarderBody = std::function<boost::asio::awaitable<void>(platform::App&)>;

/// Starts `body` on the runtime's task pool unless a forwarder runs already (the assistant's start at
/// launch comes first). True when it started one. When the task ends, `events_started` is cleared.
bool start_event_forwarder(platform::App& app, shell::CommandRuntime& runtime, std::shared_ptr<AppState> state,
                           ForwarderBody body);

}  // namespace velnor::desktop
