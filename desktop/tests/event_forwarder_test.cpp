/*
 * Runs the event forwarder against a scripted core on its own thread and checks what reaches the
 * shell's event log. The forwarder polls through the sender held in AppState, the core answers
 * each poll with the next scripted batch, and every event in it is emitted in order, except plugin
 * signals whose id is exactly "sync". An empty answer ends the drain until the inbound signal or a
 * timeout. Tests install or replace the sender and signal in AppState, whose events_started flag
 * admits one forwarder at a time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <stdexcept>
#include <thread>

#include "desktop/events/event_commands.h"
#include "desktop/events/event_forwarder.h"
#include "native/actor/command_queue.h"
#include "native/commands/core_commands.h"
#include "shell/tests/support/test_shell.h"

namespace velnor::desktop {
namespace {

using namespace std::chrono_literals;
using platform::ReplyOutcome;
using PollAnswer = actor::Reply<std::vector<CoreEvent>>;

CoreEvent plugin_signal(std::string plugin, std::string payload = "{}") {
  return CoreEvent{CoreEvent::PluginSignal{"c", std::move(plugin), "u", std::move(payload), 9}};
}
CoreEvent deleted(std::string conv) { return CoreEvent{CoreEvent::Deleted{std::move(conv)}}; }

// A core that serves only the forwarder's poll, from a script: each poll takes the next answer (the events of
// one poll and its batch), an empty script answers "no event". It runs until the last sender of its queue is gone, or until stop() drops its end.
class EventCore {
 public:
  EventCore() {
    auto [tx, rx] = actor::make_command_queue<CoreCommand>();
    sender_ = std::move(tx);
    // The receiver moves into the thread's own closure, so it goes away when serve returns; from
    // then on, polls sent to this core fail.
    thread_ = std::thread([this, rx = std::move(rx)]() mutable { serve(rx); });
  }
  // Joins before the members go, because the thread uses them and destroying a joinable
  // std::thread ends the program.
  ~EventCore() { stop(); }

  /// The one sender the test hands out (AppState's); the core keeps none.
  CoreCommandSender take_sender() { return std::move(*std::exchange(sender_, std::nullopt)); }
  void script(CoreEvent event) {
    std::vector<CoreEvent> one;
    one.push_back(std::move(event));
    script_batch(std::move(one));
  }
  // Takes the lock because a test may add answers while the thread is already serving polls.
  void script_batch(std::vector<CoreEvent> events) {
    std::lock_guard lock(mutex_);
    script_.emplace_back(std::move(events));
  }
  int polls() const { return polls_.load(); }
  // May be called more than once: the joinable check turns the destructor's call after an explicit
  // stop into a no-op.
  void stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  void serve(CoreCommandReceiver& rx) {
    while (!stopping_) {
      // Taking without blocking lets the loop look at stopping_ about every millisecond; a
      // blocking take could keep stop() waiting for a command that never comes.
      auto taken = rx.try_take();
      if (taken.ended) return;
      if (!taken.item) {
        std::this_thread::sleep_for(1ms);
        continue;
      }
      // Expects no other kind of command, so a test must not send one through this core's sender.
      auto& poll = taken.item->as<commands::PollEventBatch>();
      PollAnswer answer = std::vector<CoreEvent>();
      {
        std::lock_guard lock(mutex_);
        if (!script_.empty()) {
          answer = std::move(script_.front());
          script_.pop_front();
        }
      }
      // Counted before the answer goes out, so whoever has the answer also sees the count. The
      // reverse does not hold: a count reached does not mean the events are emitted yet.
      ++polls_;
      poll.reply.send(std::move(answer));
    }
  }

  // Filled until take_sender empties it, which works once. While it is held here, the queue cannot
  // end by itself.
  std::optional<CoreCommandSender> sender_;
  std::mutex mutex_;
  std::deque<PollAnswer> script_;
  std::atomic<int> polls_{0};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// Tests the condition before the time, so one that already holds returns at once. The long default
// limit costs time only when a test fails.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

struct EventShell {
  EventShell() : shell({event_command_rows()}) {
    // Begins without a core, so a forwarder started now finds no sender until install provides
    // one.
    state = AppState::degraded("default", "/nonexistent/velnor.db.rk", "not opened", {"http://k", "http://h", {}});
    shell.app().state.manage(state);
  }
  void install(CoreCommandSender tx, std::optional<InboundNotify> signal) {
    // Sender and signal change in one call, so they are replaced as a pair; passing nullopt also
    // clears an earlier signal.
    state->server.with([&](ServerPart& s) {
      s.core_tx = std::move(tx);
      s.core_event_signal = std::move(signal);
    });
  }
  std::vector<std::string> payloads() {
    std::vector<std::string> out;
    for (auto& e : shell.fakes().events.events()) {
      EXPECT_EQ(e.name, "velnor://event");
      out.push_back(e.payload);
    }
    return out;
  }
  // Goes around the start_events command so that a test can choose its own waits. They are
  // captured by value because the forwarder is still running after this function returns.
  bool start(ForwarderWaits waits) {
    return start_event_forwarder(shell.app(), shell.runtime(), state,
                                 [waits](platform::App& app) { return forward_core_events(app, waits); });
  }

  // Declared before the shell and therefore destroyed after it, so this reference outlives the
  // shell.
  std::shared_ptr<AppState> state;
  shell::testing::TestShell shell;
};

constexpr std::string_view kDeletedA = R"({"kind":"deleted","conversation":"a"})";
constexpr std::string_view kDeletedB = R"({"kind":"deleted","conversation":"b"})";
constexpr std::string_view kDeletedC = R"({"kind":"deleted","conversation":"c"})";

TEST(EventForwarder, OneForwarderDrainsABurstInOrderOnce) {
  EventCore core;
  core.script(deleted("a"));
  core.script(deleted("b"));
  core.script(deleted("c"));
  EventShell s;
  s.install(core.take_sender(), InboundNotify());

  EXPECT_EQ(s.shell.invoke("start_events"), (ReplyOutcome{true, "null"}));
  EXPECT_EQ(s.shell.invoke("start_events"), (ReplyOutcome{true, "null"})) << "a second call starts nothing";
  EXPECT_TRUE(s.state->events_started.load());
  ASSERT_TRUE(s.shell.fakes().events.wait_for(3));
  // Three scripted answers and the first empty one make four polls.
  EXPECT_TRUE(eventually([&] { return core.polls() >= 4; })) << "the burst ends at the first empty answer";
  // Leaves time for a duplicate or stray event to turn up before the exact comparison.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(s.payloads(), (std::vector<std::string>{std::string(kDeletedA), std::string(kDeletedB),
                                                    std::string(kDeletedC)}));
}

TEST(EventForwarder, TheEventsOfOneAnswerAreDeliveredInTheirOrder) {
  EventCore core;
  std::vector<CoreEvent> batch;
  batch.push_back(deleted("a"));
  batch.push_back(plugin_signal("sync"));
  batch.push_back(deleted("b"));
  core.script_batch(std::move(batch));
  core.script(deleted("c"));
  EventShell s;
  s.install(core.take_sender(), InboundNotify());
  ASSERT_TRUE(s.start({}));
  ASSERT_TRUE(s.shell.fakes().events.wait_for(3));
  // One batch of three, one single event and the empty answer: three polls for four events, of
  // which three are emitted.
  EXPECT_TRUE(eventually([&] { return core.polls() >= 3; }));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(s.payloads(), (std::vector<std::string>{std::string(kDeletedA), std::string(kDeletedB),
                                                    std::string(kDeletedC)}))
      << "the sync signal inside the answer goes to the shell, the others in order";
}

TEST(EventForwarder, SyncSignalsGoToTheShellOnly) {
  EventCore core;
  core.script(plugin_signal("sync"));
  core.script(plugin_signal("Sync"));
  // Differs from "sync" by a trailing space alone. With "Sync" and "syn" it shows that the match
  // is exact: no trimming, no case folding, no prefixes. Five events go in and four come out.
  core.script(plugin_signal("sync "));
  core.script(plugin_signal("syn"));
  core.script(deleted("a"));
  EventShell s;
  s.install(core.take_sender(), InboundNotify());
  ASSERT_TRUE(s.start({}));
  ASSERT_TRUE(s.shell.fakes().events.wait_for(4));
  const auto got = s.payloads();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_NE(got[0].find(R"("pluginId":"Sync")"), std::string::npos) << got[0];
  EXPECT_NE(got[1].find(R"("pluginId":"sync ")"), std::string::npos) << got[1];
  EXPECT_NE(got[2].find(R"("pluginId":"syn")"), std::string::npos) << got[2];
  EXPECT_EQ(got[3], kDeletedA);
  // rfind at position 0 tests for a prefix: each payload must be either a plugin signal or the
  // deletion of "a", never both or neither.
  for (const auto& p : got) EXPECT_EQ(p.rfind(R"({"kind":"pluginSignal")", 0) == 0, p != kDeletedA) << p;
}

TEST(EventForwarder, WaitsForACoreAndFollowsAReplacedOne) {
  EventShell s;
  // Neither sender nor signal: it looks again after each idle sleep.
  ASSERT_TRUE(s.start({60s, 20ms}));
  // Several 20 ms idle sleeps pass without a core, so the forwarder has to survive empty rounds
  // before the first one is installed.
  std::this_thread::sleep_for(100ms);

  auto first = std::make_unique<EventCore>();
  first->script(deleted("a"));
  s.install(first->take_sender(), std::nullopt);
  ASSERT_TRUE(s.shell.fakes().events.wait_for(1));

  // The first core's queue closes: its polls fail, and the forwarder takes whatever AppState holds next.
  first->stop();
  std::this_thread::sleep_for(100ms);
  EventCore second;
  second.script(deleted("b"));
  s.install(second.take_sender(), std::nullopt);
  ASSERT_TRUE(s.shell.fakes().events.wait_for(2));
  EXPECT_EQ(s.payloads(), (std::vector<std::string>{std::string(kDeletedA), std::string(kDeletedB)}));
}

TEST(EventForwarder, TheInboundSignalEndsTheWait) {
  EventCore core;
  EventShell s;
  // AppState receives a copy, yet notify() on this object wakes the forwarder, so copies must
  // share one underlying signal.
  const InboundNotify signal;
  s.install(core.take_sender(), signal);
  // Only the signal can end a wait within the test's time.
  ASSERT_TRUE(s.start({std::chrono::hours(1), 20ms}));
  ASSERT_TRUE(eventually([&] { return core.polls() >= 1; }));
  // Gives an unwanted second poll time to happen before the count is read.
  std::this_thread::sleep_for(50ms);
  const int idle_polls = core.polls();
  EXPECT_EQ(idle_polls, 1) << "an empty answer ends the drain until the signal";

  // The event must be scripted before the signal. The other way round, the forwarder could wake to
  // an empty script and go back to waiting for an hour.
  core.script(deleted("a"));
  signal.notify();
  ASSERT_TRUE(s.shell.fakes().events.wait_for(1));
  EXPECT_EQ(s.payloads(), std::vector<std::string>{std::string(kDeletedA)});
}

// The co_return after the throw is never reached, but it makes this a coroutine: the count and the
// exception then happen when it is awaited, not when it is called. The counter must outlive the
// run, since only its pointer is copied.
boost::asio::awaitable<void> failing_forwarder(std::atomic<int>* runs) {
  ++*runs;
  throw std::runtime_error("forwarder fault");
  co_return;
}

TEST(EventForwarder, AFailedForwarderCanBeStartedAgain) {
  EventShell s;
  std::atomic<int> runs{0};
  auto failing = [&runs](platform::App&) { return failing_forwarder(&runs); };
  ASSERT_TRUE(start_event_forwarder(s.shell.app(), s.shell.runtime(), s.state, failing));
  // The flag has to clear first, because a start while it is set is refused.
  ASSERT_TRUE(eventually([&] { return !s.state->events_started.load(); }));
  ASSERT_TRUE(start_event_forwarder(s.shell.app(), s.shell.runtime(), s.state, failing));
  ASSERT_TRUE(eventually([&] { return runs.load() == 2 && !s.state->events_started.load(); }));

  // A running forwarder keeps the flag until the runtime cancels it.
  EXPECT_EQ(s.shell.invoke("start_events"), (ReplyOutcome{true, "null"}));
  EXPECT_TRUE(s.state->events_started.load());
  // Refused because the forwarder started by the command holds the flag; the failing one never
  // runs, so runs stays at 2.
  EXPECT_FALSE(start_event_forwarder(s.shell.app(), s.shell.runtime(), s.state, failing));
  // Ends the running forwarder and waits for it, so the flag is read only after it has been
  // released.
  s.shell.runtime().join();
  EXPECT_FALSE(s.state->events_started.load());
  EXPECT_EQ(runs.load(), 2);
}

}  // namespace
}  // namespace velnor::desktop
