// The core actor end to end: spawned on its own thread over the core test doubles, fed through the request
// helpers from many threads.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "base/gcc_false_alarm.h"
#include "native/commands/request_helpers.h"
#include "native/dispatch/core_actor.h"
#include "testing/core/memory_store.h"
#include "testing/core/recording_mls_engine.h"
#include "testing/core/scripted_transport.h"

namespace velnor {
namespace {

using namespace std::chrono_literals;

/// Collects the actor's diagnostic lines.
struct Lines {
  // Guards `lines`: the actor writes from its own thread while the test reads from another.
  std::mutex mutex;
  std::vector<std::string> lines;
  // The callback keeps a plain pointer to this object, so a `Lines` must outlive the actor's use
  // of its sink. The tests declare it before the sender for that reason: locals are destroyed in
  // reverse order.
  actor::DiagnosticSink sink() {
    return [this](std::string_view line) {
      std::lock_guard lock(mutex);
      // Copies the text, since a `string_view` does not own the characters it points to.
      lines.emplace_back(line);
    };
  }
  // Hands out a copy made under the lock, so the caller can compare it while the actor goes on
  // writing.
  std::vector<std::string> snapshot() {
    std::lock_guard lock(mutex);
    return lines;
  }
};

/// A link whose closed flag throws: the failure escapes the ConnectionClosed arm.
class ThrowingTransport final : public ServerTransport {
 public:
  // Sending, reconnecting and closing succeed without doing anything and receiving yields no
  // frame, which leaves the closed flag as the one source of failure.
  boost::asio::awaitable<CoreResult<void>> send(proto::ClientFrame) override { co_return CoreResult<void>{}; }
  boost::asio::awaitable<std::optional<InboundFrame>> recv() override { co_return std::nullopt; }
  boost::asio::awaitable<std::optional<InboundFrame>> try_recv() override { co_return std::nullopt; }
  bool is_closed() const override { throw std::runtime_error("closed flag unreadable"); }
  boost::asio::awaitable<CoreResult<void>> reconnect() override { co_return CoreResult<void>{}; }
  boost::asio::awaitable<void> close() override { co_return; }
};

// Wraps a transport factory into a start-up routine. The transport, store and engine are built
// when the coroutine runs, not when this function is called, so each start gets its own set. The
// coroutine reads `make_transport` through the closure, which therefore has to stay alive while
// the body runs.
CoreStartup start_over(std::function<std::unique_ptr<ServerTransport>()> make_transport) {
  return [make_transport]() -> boost::asio::awaitable<Result<std::unique_ptr<CoreState>, std::string>> {
    co_return new_core_state(std::make_shared<testing::MemoryStore>(), make_transport(),
                             std::make_unique<testing::RecordingMlsEngine>());
  };
}

CoreStartup scripted_start() {
  return start_over([] { return std::make_unique<testing::ScriptedTransport>(); });
}

// Polls for something another thread brings about: up to 2000 checks with a pause of at least 1 ms
// after each, so a condition that stays false costs two seconds or more. The last check covers a
// change during the final pause. `pred` is called repeatedly and must bear that.
template <class Pred>
bool eventually(Pred pred) {
  for (int i = 0; i < 2000; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return pred();
}

// Six threads send 40 commands each, and each thread writes its own key. No other thread touches
// that key, so its final value tells whether that sender's commands kept their order.
TEST(CoreActor, CommandsFromManyThreadsAreServedInEachSendersOrder) {
  Lines lines;
  CoreCommandSender tx = spawn_core_actor_with(scripted_start(), {.diagnostics = lines.sink()}).value();
  constexpr int kThreads = 6;
  constexpr int kEach = 40;
  std::vector<std::thread> pool;
  for (int t = 0; t < kThreads; ++t) {
    // `t` is copied because the loop goes on changing it; `tx` can be a reference because the
    // threads are joined before it goes out of scope.
    pool.emplace_back([&tx, t] {
      CoreCommandSender mine = tx;  // each caller its own copy, as the shell hands them out
      // Each request waits for its answer before the next is sent. A failed assertion inside the
      // lambda returns from this thread's function and not from the test.
      for (int i = 0; i < kEach; ++i) {
        // GCC 12's false -Wrestrict on a literal joined to a string (base/gcc_false_alarm.h).
        VELNOR_GCC_FALSE_ALARM("-Wrestrict")
        auto done = request_command_blocking<commands::SetScheduledVar>(mine, "t" + std::to_string(t),
                                                                        std::to_string(i));
        VELNOR_GCC_FALSE_ALARM_END
        ASSERT_TRUE(done) << done.error();
      }
    });
  }
  // After the joins, all 240 writes have been answered, so the read that follows sees the final
  // values.
  for (auto& th : pool) th.join();
  auto vars = request_command_blocking<commands::ScheduledVars>(tx);
  ASSERT_TRUE(vars);
  ASSERT_EQ(vars->size(), static_cast<std::size_t>(kThreads));
  // Thread `t` writes "0" up to "39" under its key, so "39" must be what remains; a smaller number
  // would mean an older write landed last.
  for (const auto& [key, value] : *vars) EXPECT_EQ(value, std::to_string(kEach - 1)) << key;
  EXPECT_TRUE(lines.snapshot().empty()) << "nothing is written for quick commands";
}

TEST(CoreActor, FailedStartupClosesTheQueueAndQueuedCommandsAreDropped) {
  Lines lines;
  std::promise<void> gate;
  // A shared future can be copied into the start-up closure, whereas a plain `std::future` can
  // only be moved.
  auto opened = gate.get_future().share();
  CoreStartup failing = [opened]() -> boost::asio::awaitable<Result<std::unique_ptr<CoreState>, std::string>> {
    opened.wait();  // holds the actor in start-up until the test has queued a command
    co_return unexpected(std::string("storage error: database is locked"));
  };
  // `.value()` succeeds although the start-up is going to fail: the sender is handed out while the
  // gate is still shut, so a start-up error cannot be reported through this result.
  CoreCommandSender tx = spawn_core_actor_with(failing, {.diagnostics = lines.sink()}).value();
  // The request blocks until it is answered, so it needs a thread of its own; made here, it would
  // keep the test from ever opening the gate.
  auto queued = std::async(std::launch::async, [&tx] { return request_command_blocking<commands::Metrics>(tx); });
  // A `timeout` status means the request is still pending. The pause after it gives the other
  // thread time to reach the queue, because a command sent after the queue has closed would get
  // the other error text, "core actor stopped".
  ASSERT_TRUE(eventually([&] { return queued.wait_for(0ms) == std::future_status::timeout; }));
  std::this_thread::sleep_for(20ms);
  gate.set_value();
  // The two errors tell the cases apart: this command was accepted and then dropped, while the
  // later one finds the queue closed and is not accepted at all.
  EXPECT_EQ(queued.get().error(), "core command timed out or the core actor stopped");
  ASSERT_TRUE(eventually([&] { return tx.is_closed(); }));
  EXPECT_EQ(request_command_blocking<commands::Metrics>(tx).error(), "core actor stopped");
  EXPECT_EQ(lines.snapshot(), std::vector<std::string>{"core-actor failed to start: storage error: database is locked"});
}

TEST(CoreActor, StartupThatThrowsIsReportedAsAPanic) {
  Lines lines;
  // The `co_return` after the throw is never reached, but it makes the lambda a coroutine. Without
  // it the exception would leave the plain call that creates the awaitable and not the running
  // start-up.
  CoreStartup throwing = []() -> boost::asio::awaitable<Result<std::unique_ptr<CoreState>, std::string>> {
    throw std::logic_error("key table missing");
    co_return unexpected(std::string());
  };
  CoreCommandSender tx = spawn_core_actor_with(throwing, {.diagnostics = lines.sink()}).value();
  ASSERT_TRUE(eventually([&] { return tx.is_closed(); }));
  // A thrown exception gets its own wording, separate from the "failed to start" line of a
  // start-up that returns an error. The text after the colon is the exception's `what()`.
  EXPECT_EQ(lines.snapshot(), std::vector<std::string>{
                                  "core-actor PANICKED while starting (a bug, not a network problem): key table missing"});
}

TEST(CoreActor, FailureEscapingAnArmDropsOnlyThatReply) {
  Lines lines;
  CoreCommandSender tx = spawn_core_actor_with(start_over([] { return std::make_unique<ThrowingTransport>(); }),
                                               {.diagnostics = lines.sink()})
                             .value();
  // The arm asks the transport for its closed flag, which throws. The caller gets no details, just
  // the general text for a reply that was dropped; the cause goes to the diagnostics.
  EXPECT_EQ(request_command_blocking<commands::ConnectionClosed>(tx).error(),
            "core command timed out or the core actor stopped");
  // `Posture` is answered from the state and does not need the broken transport, so its success
  // shows that the actor outlived the exception.
  auto next = request_command_blocking<commands::Posture>(tx);
  ASSERT_TRUE(next) << "the actor serves the next command";
  EXPECT_EQ(*next, "default");
  const auto got = lines.snapshot();
  // One line for the failed command and none for `Posture`. The checks below look for the
  // command's name and the cause, and leave the rest of the wording free.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NE(got[0].find("ConnectionClosed"), std::string::npos) << got[0];
  EXPECT_NE(got[0].find("closed flag unreadable"), std::string::npos) << got[0];
}

TEST(CoreActor, StuckCommandIsDroppedAtTheLimitAndReconnectAnswersBeforeIt) {
  Lines lines;
  // The scripted server accepts every new link and never greets it: the reconnect step waits forever.
  CoreActorOptions options{.limits = {.command_timeout = 300ms, .slow_threshold = 5s},
                           .dispatch = {.reconnect_timeout = 60s},
                           .diagnostics = lines.sink()};
  // The command limit of 300 ms lies far below the reconnect step's 60 s, so the actor's limit
  // ends the command first. The slow threshold of 5 s is out of reach, which keeps a slow-command
  // line out of the count below.
  CoreCommandSender tx = spawn_core_actor_with(scripted_start(), options).value();
  EXPECT_EQ(request_command_blocking<commands::Reconnect>(tx).error(),
            "core command timed out or the core actor stopped");
  EXPECT_EQ(request_command_blocking<commands::SelfRole>(tx).value(), "member") << "the next command is served";
  const auto got = lines.snapshot();
  ASSERT_EQ(got.size(), 1u);
  // The limit is printed in seconds, so 300 ms appears as "0.3s", and the command's name closes
  // the line.
  EXPECT_EQ(got[0],
            "core actor: command timed out after 0.3s and was dropped — the server likely never answered this "
            "request kind (old server / new client?): Reconnect");

  // The same stall with the limits the other way round: the reconnect step gives up after 100 ms,
  // well inside the 5 s command limit. The caller then gets a real answer about the server, and
  // the actor has nothing to write.
  Lines lines2;
  CoreCommandSender tx2 = spawn_core_actor_with(
      scripted_start(), {.limits = {.command_timeout = 5s, .slow_threshold = 5s},
                         .dispatch = {.reconnect_timeout = 100ms},
                         .diagnostics = lines2.sink()})
                              .value();
  EXPECT_EQ(request_command_blocking<commands::Reconnect>(tx2).error(),
            "reconnect timed out — the server is still unreachable");
  EXPECT_TRUE(lines2.snapshot().empty());
}

TEST(CoreActor, NoThreadToBeHadIsReportedAndStartsNothing) {
  auto started = std::make_shared<std::atomic<bool>>(false);
  CoreStartup startup = [started]() -> boost::asio::awaitable<Result<std::unique_ptr<CoreState>, std::string>> {
    started->store(true);
    co_return unexpected(std::string("never"));
  };
  // Watches the flag without owning it. Once `started` is reset, the start-up closure holds the
  // last reference, so the flag's lifetime shows when that closure is destroyed.
  std::weak_ptr<std::atomic<bool>> watch = started;
  started.reset();
  CoreActorOptions options;
  // Stands in for the real thread start and fails the way `std::thread` does when the system has
  // no thread to give.
  options.start_thread = [](std::function<void()>) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  // Both arguments are moved in; a copy of the start-up kept here would hold on to the flag, and
  // `watch` would not expire.
  auto tx = spawn_core_actor_with(std::move(startup), std::move(options));
  ASSERT_FALSE(tx);
  EXPECT_EQ(tx.error(), "failed to spawn thread");
  EXPECT_TRUE(watch.expired()) << "the start-up is released unrun";
}

TEST(CoreActor, CoroutineHelpersShareTheRoad) {
  CoreCommandSender tx = spawn_core_actor_with(scripted_start(), {}).value();
  boost::asio::io_context io;
  // The results are filled in from inside the coroutine, and an empty optional afterwards means
  // that the step was not reached.
  std::optional<CommandResult<commands::SaveDraft>> polled;
  std::optional<CommandResult<commands::IsFirstDevice>> first;
  // The lambda captures the locals by reference, which holds because `io.run()` below finishes the
  // coroutine before they go out of scope.
  boost::asio::co_spawn(
      io,
      [&]() -> boost::asio::awaitable<void> {
        first.emplace(co_await request_is_first_device(tx));
        polled.emplace(co_await request_save_draft(tx, "dm:x", "hello", "", 1));
      },
      boost::asio::detached);
  io.run();
  // `detached` discards an exception thrown by the coroutine, so finding both optionals filled is
  // the proof that it ran to its end.
  ASSERT_TRUE(first && polled);
  EXPECT_EQ(first->value(), false);
  EXPECT_TRUE(polled->has_value()) << "the draft is sent, awaiting no answer";
}

}  // namespace
}  // namespace velnor
