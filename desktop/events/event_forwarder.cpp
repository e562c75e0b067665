#include "desktop/events/event_forwarder.h"

#include <optional>
#include <string>
#include <utility>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "desktop/setup/setup_hooks.h"
#include "desktop/sync/sync_state.h"
#include "desktop/views/ui_event.h"
#include "native/actor/await_ready.h"
#include "native/commands/request_helpers.h"
#include "platform/events/event_sink.h"

namespace velnor::desktop {

namespace {

namespace asio = boost::asio;
using namespace boost::asio::experimental::awaitable_operators;

asio::awaitable<void> sleep_for(std::chrono::milliseconds d) {
  asio::steady_timer timer(co_await asio::this_coro::executor, d);
  co_await timer.async_wait(asio::use_awaitable);
}

// Ends at the signal or after `limit`, whichever comes first; the loser is cancelled.
asio::awaitable<void> wait_signal(InboundNotify signal, std::chrono::milliseconds limit) {
  co_await (actor::wait_ready(signal) || sleep_for(limit));
}

bool is_sync_signal(const CoreEvent& event) {
  const auto* signal = event.get_if<CoreEvent::PluginSignal>();
  return signal != nullptr && signal->plugin_id == kSyncPluginId;
}

// One event: a sync signal to SyncState (dropped when none is registered), anything else to the assistant
// and then to every webview. A failed emit loses the event for the interface only.
void deliver(platform::App& app, CoreEvent event) {
  if (is_sync_signal(event)) {
    const auto& signal = std::get<CoreEvent::PluginSignal>(event.value);
    if (auto sync = app.state.get<SyncState>()) sync->on_sync_signal(signal.from_user, signal.payload);
    return;
  }
  forward_event_to_assistant(app, event);
  std::string payload;
  ui_event_serialize(to_ui_event(std::move(event)), payload);
  (void)app.events.emit(kCoreEventName, std::move(payload));
}

// The sender and the signal in effect now; none when AppState is not registered or holds no core.
struct PassInputs {
  std::optional<CoreCommandSender> sender;
  std::optional<InboundNotify> signal;
};

PassInputs read_pass_inputs(platform::App& app) {
  PassInputs in;
  auto state = app.state.get<AppState>();
  if (!state) return in;
  if (auto tx = state->core_sender()) in.sender = std::move(*tx);
  in.signal = state->server.with([](const ServerPart& s) { return s.core_event_signal; });
  return in;
}

bool cancelled(asio::cancellation_state state) { return state.cancelled() != asio::cancellation_type::none; }

}  // namespace

asio::awaitable<void> forward_core_events(platform::App& app, ForwarderWaits waits) {
  for (;;) {
    if (cancelled(co_await asio::this_coro::cancellation_state)) co_return;
    PassInputs in = read_pass_inputs(app);
    // Drain while the core has events, each answer the events of one poll and those of the write batch it
    // applied; the first empty or failed answer ends the drain.
    while (in.sender) {
      auto answer = co_await request_command<commands::PollEventBatch>(*in.sender);
      if (!answer || answer->empty()) break;
      for (CoreEvent& event : *answer) deliver(app, std::move(event));
    }
    in.sender.reset();
    if (in.signal) {
      co_await wait_signal(*in.signal, waits.signal_wait);
    } else {
      co_await sleep_for(waits.idle_sleep);
    }
  }
}

bool start_event_forwarder(platform::App& app, shell::CommandRuntime& runtime, std::shared_ptr<AppState> state,
                           ForwarderBody body) {
  if (state->events_started.exchange(true)) return false;
  start_assistant_on_launch(app);
  runtime.spawn_service(body(app), [state] { state->events_started.store(false); });
  return true;
}

}  // namespace velnor::desktop
