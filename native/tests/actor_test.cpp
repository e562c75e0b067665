/*
 * Checks a command queue, its one-shot replies and the loop serving them on one thread, from the
 * text helpers up to runtime startup. A test sends a TestCmd through the queue; the loop hands it
 * to dispatch_test, which acts out the scripted behaviour and answers through the reply slot the
 * command carries. Probe is shared between the actor thread and the test thread, so its containers
 * are read under its mutex. The loop ends only when the senders are gone, so a sender must be
 * released before its actor thread is joined.
 */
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
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "base/gcc_false_alarm.h"
#include "native/actor/actor_runtime.h"
#include "native/actor/actor_text.h"
#include "native/actor/command_loop.h"
#include "native/actor/request.h"
#include "native/actor/request_await.h"

namespace velnor::actor {
namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;

// A command of the tests: it works for `work`, then answers `answer` (or throws, or never ends).
struct TestCmd {
  std::string label{};
  std::chrono::milliseconds work{0};
  bool unlimited = false;
  bool throws = false;
  bool forever = false;
  int answer = 0;
  // Travels inside the command, so destroying a command that was never answered also drops the
  // slot, and the waiting caller gets an error instead of blocking forever.
  ReplyTo<int> reply{};

  std::string_view name() const { return label; }
  bool runs_unlimited() const { return unlimited; }
};

// Records what the loop wrote and how commands overlapped.
struct Probe {
  std::mutex mutex;
  std::vector<std::string> lines;
  std::vector<std::string> served;
  // "serve <label>" and "line" with the instant each happened on the actor thread, in order.
  std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> events;
  std::atomic<int> running{0};
  std::atomic<int> max_running{0};

  DiagnosticSink sink() {
    // The returned function keeps a pointer to this Probe, so the Probe must outlive the loop that
    // writes through it. It takes the mutex itself, so it must not be called by code already
    // holding that mutex.
    return [this](std::string_view line) {
      std::lock_guard lock(mutex);
      lines.emplace_back(line);
      events.emplace_back("line", std::chrono::steady_clock::now());
    };
  }
  std::vector<std::string> lines_copy() {
    std::lock_guard lock(mutex);
    return lines;
  }
};

// Takes the command by value so that the coroutine frame owns it and its reply slot: abandoning
// the coroutine destroys both. The probe is only referenced and must outlive the frame.
asio::awaitable<void> dispatch_test(TestCmd cmd, Probe& probe) {
  const int now = ++probe.running;
  int seen = probe.max_running.load();
  // Raises the recorded maximum without a lock. A failed exchange reloads seen, so the loop stops
  // once the stored maximum is at least now. With now 2 and seen 1 it stores 2; with now 1 and
  // seen 1 it does nothing.
  while (now > seen && !probe.max_running.compare_exchange_weak(seen, now)) {
  }
  // A destructor does the decrement so that the count also falls when the command throws, or when
  // the frame is destroyed while still suspended on its timer.
  struct Leave {
    Probe& p;
    ~Leave() { --p.running; }
  } leave{probe};
  {
    // The lock is confined to this block so that it is released before the first suspension. Held
    // across the wait, it would block the sink and the test thread for as long as the command
    // runs.
    std::lock_guard lock(probe.mutex);
    probe.served.push_back(cmd.label);
    probe.events.emplace_back("serve " + cmd.label, std::chrono::steady_clock::now());
  }
  asio::steady_timer t(co_await asio::this_coro::executor);
  t.expires_after(cmd.forever ? std::chrono::hours(24) : std::chrono::steady_clock::duration(cmd.work));
  // A command with no work skips the timer and answers without suspending here.
  if (cmd.work.count() > 0 || cmd.forever) co_await t.async_wait(asio::use_awaitable);
  // Thrown before the send, so the reply slot is destroyed unanswered along with the command.
  if (cmd.throws) throw std::runtime_error("boom in " + cmd.label);
  cmd.reply.send(cmd.answer);
}

// One actor thread serving TestCmd with the given limits; joins when destroyed (after the senders go).
struct TestActor {
  // Declared before the thread, and used by the actor thread through this, so it must stay alive
  // until the destructor has joined.
  Probe probe;
  std::optional<CommandSender<TestCmd>> sender;
  std::thread thread;

  explicit TestActor(ActorLimits limits) {
    auto [tx, rx] = make_command_queue<TestCmd>();
    sender.emplace(std::move(tx));
    // Shared ownership lets both nested lambdas refer to one receiver, which lives as long as a
    // closure holding it.
    auto holder = std::make_shared<CommandReceiver<TestCmd>>(std::move(rx));
    thread = std::thread([this, holder, limits]() mutable {
      run_actor_thread([this, holder, limits]() -> asio::awaitable<void> {
        co_await serve_commands(
            *holder, [this](TestCmd c) { return dispatch_test(std::move(c), probe); }, limits, probe.sink());
      });
    });
  }
  ~TestActor() {
    // Must come before the join: the loop returns only once its queue has no sender left, so
    // joining first would wait forever.
    sender.reset();
    if (thread.joinable()) thread.join();
  }

  Reply<int> ask(TestCmd cmd) {
    // Blocks the calling thread until the command is answered or dropped. The builder runs during
    // this call, which is why capturing cmd by reference is sound.
    return request_blocking<int>(*sender, [&](ReplyTo<int> r) {
      cmd.reply = std::move(r);
      // A variable captured by reference is not moved implicitly on return, hence the explicit
      // move.
      return std::move(cmd);
    });
  }
};

// Short limits keep the suite fast; the margins leave room for a loaded machine under sanitizers.
constexpr ActorLimits kFast{std::chrono::milliseconds(600), std::chrono::milliseconds(150)};

TEST(ActorText, DurationForm) {
  // Trailing zeros of the fraction are cut and a negative duration is shown as zero. For
  // 6'000'250'000 ns, the 250'000 ns beyond 6 s are 0.00025 s, giving 6.00025s.
  const std::pair<std::chrono::nanoseconds, const char*> cases[] = {
      {30s, "30s"},
      {5500ms, "5.5s"},
      {std::chrono::nanoseconds(6'000'250'000), "6.00025s"},
      {0s, "0s"},
      {std::chrono::nanoseconds(1), "0.000000001s"},
      {std::chrono::nanoseconds(5'000'000'001), "5.000000001s"},
      {std::chrono::nanoseconds(-5), "0s"},
  };
  for (const auto& [d, text] : cases) EXPECT_EQ(format_duration(d), text) << d.count();
}

TEST(ActorText, PanicPayloadText) {
  EXPECT_EQ(panic_payload_text(std::make_exception_ptr(std::runtime_error("bad state"))), "bad state");
  // The literal decays to const char* when passed by value, so this covers a thrown C string, as
  // distinct from the std::string below.
  EXPECT_EQ(panic_payload_text(std::make_exception_ptr("static text")), "static text");
  EXPECT_EQ(panic_payload_text(std::make_exception_ptr(std::string("owned text"))), "owned text");
  EXPECT_EQ(panic_payload_text(std::make_exception_ptr(42)), "<non-string panic payload>");
}

TEST(ActorText, SlowIsStrictlyLonger) {
  EXPECT_FALSE(is_slow(5s, 5s));
  EXPECT_TRUE(is_slow(5s + std::chrono::nanoseconds(1), 5s));
  EXPECT_EQ(expired_command_line(30s, "list_drafts"),
            "core actor: command timed out after 30s and was dropped — the server likely never answered this "
            "request kind (old server / new client?): list_drafts");
  EXPECT_EQ(slow_command_line(5500ms, "open_dm"), "core actor: slow command held the actor for 5.5s: open_dm");
}

TEST(CommandQueue, OrderAndEnd) {
  auto [tx, rx] = make_command_queue<int>();
  {
    auto copy = tx;
    // send returns the item when it could not be queued, so an empty result means it was accepted.
    EXPECT_FALSE(copy.send(1));
    EXPECT_FALSE(tx.send(2));
  }
  auto a = rx.try_take();
  ASSERT_TRUE(a.item);
  EXPECT_EQ(*a.item, 1);
  {
    auto moved = std::move(tx);  // the last sender goes with this scope
  }
  auto b = rx.try_take();
  ASSERT_TRUE(b.item) << "items still queued come before the end";
  EXPECT_EQ(*b.item, 2);
  EXPECT_TRUE(rx.try_take().ended);
}

TEST(CommandQueue, SendAfterReceiverGoneHandsItemBackAndQueuedRepliesDrop) {
  auto [tx, rx0] = make_command_queue<ReplySender<int>>();
  auto [reply_to, reply] = make_reply_slot<int>();
  // Held in an optional so that the test can destroy the receiver at a chosen moment while the
  // sender lives on.
  std::optional<CommandReceiver<ReplySender<int>>> rx(std::move(rx0));
  EXPECT_FALSE(tx.send(std::move(reply_to)));
  rx.reset();
  EXPECT_TRUE(tx.is_closed());
  EXPECT_FALSE(reply.wait().has_value()) << "a command queued when the receiver goes drops its reply";
  auto [again, unused] = make_reply_slot<int>();
  EXPECT_TRUE(tx.send(std::move(again)).has_value());
}

TEST(ReplySlot, DeliversOnceOrReportsDrop) {
  {
    auto [tx, rx] = make_reply_slot<std::string>();
    // The answer may arrive before or after the wait below begins; both orders must give the same
    // result.
    std::thread t([tx = std::move(tx)]() mutable { EXPECT_TRUE(tx.send("done")); });
    EXPECT_EQ(rx.wait(), std::optional<std::string>("done"));
    t.join();
  }
  {
    auto [tx, rx] = make_reply_slot<int>();
    { auto gone = std::move(tx); }
    // Ready means settled, not answered: a dropped sender also makes the slot ready, and only the
    // empty result tells the two apart.
    EXPECT_TRUE(rx.ready());
    EXPECT_FALSE(rx.wait().has_value());
  }
  {
    auto [tx, rx] = make_reply_slot<int>();
    { auto gone = std::move(rx); }
    EXPECT_FALSE(tx.receiver_waiting());
    EXPECT_FALSE(tx.send(1)) << "an answer nobody waits for is discarded";
  }
}

TEST(ReplySlot, AwaitedFromCoroutineWhileAnotherThreadAnswers) {
  asio::io_context io;
  auto [tx, rx] = make_reply_slot<int>();
  std::optional<int> got;
  asio::co_spawn(
      io,
      [&, rx = std::move(rx)]() mutable -> asio::awaitable<void> {
        co_await wait_ready(rx);
        // wait_ready only suspends until the slot is settled; the value is fetched separately. got
        // needs no lock, because the coroutine runs inside io.run() on the thread that reads it
        // afterwards.
        got = rx.take();
      },
      asio::detached);
  std::thread t([tx = std::move(tx)]() mutable {
    std::this_thread::sleep_for(20ms);
    tx.send(7);
  });
  io.run();  // the pending wait keeps the runtime alive until the answer
  t.join();
  EXPECT_EQ(got, std::optional<int>(7));
}

TEST(Request, RoadTexts) {
  EXPECT_EQ(sender_or_error<TestCmd>(std::nullopt).error(), "no server configured — set your server URL first");

  auto [tx, rx0] = make_command_queue<TestCmd>();
  {
    auto rx = std::move(rx0);
  }
  bool built = false;
  // The receiver is already gone, yet the builder is still called, since the command must exist
  // before sending it can fail. A refused send gives a different error text from a command that
  // was queued and then dropped.
  auto stopped = request_blocking<int>(tx, [&](ReplyTo<int> r) {
    built = true;
    return TestCmd{.label = "x", .reply = std::move(r)};
  });
  EXPECT_TRUE(built);
  EXPECT_EQ(stopped.error(), "core actor stopped");

  auto [tx2, rx2] = make_command_queue<TestCmd>();
  std::thread actor([rx = std::move(rx2)]() mutable {
    for (;;) {
      auto t = rx.try_take();
      if (t.ended) return;
      // Empty but not ended: a sender still exists, so the thread polls again after a short sleep.
      if (!t.item) {
        std::this_thread::sleep_for(1ms);
        continue;
      }
      if (t.item->label == "fail") t.item->reply.send(unexpected(std::string("not found")));
      // "drop": the command and its reply slot go unanswered
    }
  });
  auto failed = request_blocking<int>(tx2, [](ReplyTo<int> r) { return TestCmd{.label = "fail", .reply = std::move(r)}; });
  EXPECT_EQ(failed.error(), "not found") << "an operation's error reaches the caller unchanged";
  auto dropped = request_blocking<int>(tx2, [](ReplyTo<int> r) { return TestCmd{.label = "drop", .reply = std::move(r)}; });
  EXPECT_EQ(dropped.error(), "core command timed out or the core actor stopped");
  { auto last = std::move(tx2); }
  // Can finish only because the last sender was destroyed just above, which makes try_take report
  // the end.
  actor.join();
}

// Limits no command of a test comes near, however loaded the machine: for tests of order, not of time.
constexpr ActorLimits kNoLimits{std::chrono::hours(1), std::chrono::hours(1)};

TEST(CommandLoop, ServesCommandsFromManyThreadsOneAtATimeInOrder) {
  TestActor actor(kNoLimits);
  std::vector<std::thread> callers;
  std::vector<std::vector<std::string>> order(4);
  for (int c = 0; c < 4; ++c) {
    callers.emplace_back([&, c] {
      for (int i = 0; i < 5; ++i) {
        // GCC 12's false -Wrestrict on a literal joined to a string (base/gcc_false_alarm.h).
        VELNOR_GCC_FALSE_ALARM("-Wrestrict")
        const std::string label = "c" + std::to_string(c) + "-" + std::to_string(i);
        VELNOR_GCC_FALSE_ALARM_END
        auto r = actor.ask(TestCmd{.label = label, .work = 1ms, .answer = c * 10 + i});
        // In a lambda run by a thread, a failed ASSERT leaves only that lambda; the other callers
        // carry on.
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(*r, c * 10 + i);
      }
    });
  }
  for (auto& t : callers) t.join();
  EXPECT_EQ(actor.probe.max_running.load(), 1);
  std::vector<std::string> served;
  {
    // The actor thread is still running here, so the list is copied under the lock.
    std::lock_guard lock(actor.probe.mutex);
    served = actor.probe.served;
  }
  ASSERT_EQ(served.size(), 20u);
  for (int c = 0; c < 4; ++c) {  // each caller's commands in its own order
    // Starts below the first index so that 0 passes. For "c2-3" the prefix "c2-" matches caller 2
    // and the text after the dash gives 3, which must exceed the previous index.
    int last = -1;
    for (const auto& s : served) {
      // GCC 12's false -Wrestrict on a literal joined to a string (base/gcc_false_alarm.h).
      VELNOR_GCC_FALSE_ALARM("-Wrestrict")
      if (s.rfind("c" + std::to_string(c) + "-", 0) != 0) continue;
      VELNOR_GCC_FALSE_ALARM_END
      const int i = std::stoi(s.substr(s.find('-') + 1));
      EXPECT_GT(i, last);
      last = i;
    }
  }
  EXPECT_TRUE(actor.probe.lines_copy().empty());
}

// Only lower bounds on time and the order of what the actor did: nothing here depends on how loaded the
// machine is.
TEST(CommandLoop, StuckCommandIsDroppedAndNextServedAtOnce) {
  // The slow threshold is an hour, so the 300 ms timeout is the only limit that can produce a
  // line.
  constexpr ActorLimits limits{std::chrono::milliseconds(300), std::chrono::hours(1)};
  TestActor actor(limits);
  const auto asked_at = std::chrono::steady_clock::now();  // before the actor's start instant
  auto stuck = std::async(std::launch::async, [&] { return actor.ask(TestCmd{.label = "stuck", .forever = true}); });
  for (;;) {  // "next" is queued while "stuck" runs
    {
      std::lock_guard lock(actor.probe.mutex);
      // dispatch_test records the label as it starts, so a non-empty list shows that "stuck" is
      // already running.
      if (!actor.probe.served.empty()) break;
    }
    std::this_thread::yield();
  }
  auto next = actor.ask(TestCmd{.label = "next", .answer = 5});
  EXPECT_EQ(stuck.get().error(), "core command timed out or the core actor stopped");
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(*next, 5);

  // Copied before the lock below is taken: lines_copy locks the same non-recursive mutex, and
  // calling it under that lock would deadlock.
  const auto lines = actor.probe.lines_copy();
  ASSERT_EQ(lines.size(), 1u) << "only the expiry line, no slow line";
  EXPECT_EQ(lines[0], expired_command_line(limits.command_timeout, "stuck"));
  std::lock_guard lock(actor.probe.mutex);
  const auto& ev = actor.probe.events;
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[0].first, "serve stuck");
  EXPECT_EQ(ev[1].first, "line");
  EXPECT_EQ(ev[2].first, "serve next") << "the queued command is the next thing the actor does";
  // asked_at was taken before the command could start, so the measured span can only be longer
  // than the real run, and a loaded machine cannot make this fail.
  EXPECT_GE(ev[1].second - asked_at, limits.command_timeout) << "never dropped before its limit";
}

TEST(CommandLoop, SlowLineAndUnlimitedCommand) {
  TestActor actor(kFast);
  EXPECT_TRUE(actor.ask(TestCmd{.label = "quick", .work = 5ms}).has_value());
  // 250 ms lies between the 150 ms slow threshold and the 600 ms timeout, so the command is
  // answered and also reported. The next one runs 800 ms, past both limits, yet is neither dropped
  // nor reported.
  EXPECT_TRUE(actor.ask(TestCmd{.label = "slow", .work = 250ms}).has_value());
  auto long_run = actor.ask(TestCmd{.label = "apply_inbound", .work = 800ms, .unlimited = true, .answer = 9});
  ASSERT_TRUE(long_run.has_value()) << "the unlimited command is never abandoned";
  EXPECT_EQ(*long_run, 9);
  const auto lines = actor.probe.lines_copy();
  ASSERT_EQ(lines.size(), 1u) << "nothing for the quick or the unlimited command";
  // The measured time varies from run to run, so only the text on either side of the fraction is
  // compared.
  EXPECT_EQ(lines[0].rfind("core actor: slow command held the actor for 0.", 0), 0u) << lines[0];
  EXPECT_TRUE(lines[0].ends_with("s: slow")) << lines[0];
}

TEST(CommandLoop, EscapedFailureDropsOnlyThatReply) {
  TestActor actor(kFast);
  auto failed = actor.ask(TestCmd{.label = "explodes", .throws = true});
  // The caller sees the same text as for a timeout; what was thrown appears only in the diagnostic
  // line.
  EXPECT_EQ(failed.error(), "core command timed out or the core actor stopped");
  // Commands are served in order on one thread, so once this one is answered the line about
  // "explodes" has been written and can be read.
  auto after = actor.ask(TestCmd{.label = "after", .answer = 3});
  ASSERT_TRUE(after.has_value());
  const auto lines = actor.probe.lines_copy();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "core actor: command explodes failed unexpectedly and was dropped: boom in explodes");
}

TEST(CommandLoop, LastSenderGoingMidCommandStillDeliversThenEnds) {
  auto [tx, rx] = make_command_queue<TestCmd>();
  auto [reply_to, reply] = make_reply_slot<Reply<int>>();
  EXPECT_FALSE(tx.send(TestCmd{.label = "busy", .work = 50ms, .answer = 1, .reply = std::move(reply_to)}));
  Probe probe;
  std::atomic<bool> ended{false};
  std::thread t([&, rx = std::move(rx)]() mutable {
    run_actor_thread([&]() -> asio::awaitable<void> {
      co_await serve_commands(rx, [&](TestCmd c) { return dispatch_test(std::move(c), probe); }, kFast,
                              probe.sink());
      ended = true;
    });
  });
  // Gives "busy" time to start, so that the last sender normally goes in the middle of its 50 ms
  // of work.
  std::this_thread::sleep_for(10ms);
  { auto gone = std::move(tx); }
  auto got = reply.wait();
  ASSERT_TRUE(got && got->has_value());
  // The first dereference opens the optional, which is empty if the slot was dropped; the second
  // opens the Reply, which may hold an error.
  EXPECT_EQ(**got, 1);
  t.join();
  EXPECT_TRUE(ended);
}

TEST(CommandLoop, DeadlineCountsRunThatFinishesInTheSameWakeup) {
  asio::io_context io;
  std::optional<RunOutcome> outcome;
  bool finished = false;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        const auto deadline = std::chrono::steady_clock::now() + 30ms;
        auto op = [&]() -> asio::awaitable<void> {
          asio::steady_timer t(co_await asio::this_coro::executor);
          t.expires_at(deadline);  // due at the very instant of the deadline
          co_await t.async_wait(asio::use_awaitable);
          finished = true;
        };
        // The operation's timer and the deadline fall due at the same instant, so both can be
        // ready in one wakeup, and the finished run must win. The op closure lives in this
        // suspended frame, so its captures stay valid while it runs.
        outcome = co_await run_with_deadline(op(), deadline);
      },
      asio::detached);
  io.run();
  EXPECT_TRUE(finished);
  EXPECT_EQ(outcome, RunOutcome::completed);
}

TEST(ActorStartup, PanicAndErrorLines) {
  asio::io_context io;
  std::vector<std::string> lines;
  // Copies each line into a string, because a string_view does not own its text.
  DiagnosticSink sink = [&](std::string_view l) { lines.emplace_back(l); };
  std::vector<std::optional<int>> results;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        auto panics = []() -> asio::awaitable<Result<int, std::string>> {
          throw 17;
          // Never reached, but it makes the lambda a coroutine. Without it the throw would happen
          // in the call to panics(), before run_startup could catch it.
          co_return 0;
        };
        auto fails = []() -> asio::awaitable<Result<int, std::string>> {
          co_return unexpected(std::string("storage error: disk I/O error"));
        };
        auto works = []() -> asio::awaitable<Result<int, std::string>> { co_return 4; };
        results.push_back(co_await run_startup<int>(panics(), sink));
        results.push_back(co_await run_startup<int>(fails(), sink));
        results.push_back(co_await run_startup<int>(works(), sink));
      },
      asio::detached);
  io.run();
  ASSERT_EQ(results.size(), 3u);
  EXPECT_FALSE(results[0]);
  EXPECT_FALSE(results[1]);
  EXPECT_EQ(results[2], std::optional<int>(4));
  // Two lines for three starts: a successful start writes nothing.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "core-actor PANICKED while starting (a bug, not a network problem): <non-string panic payload>");
  EXPECT_EQ(lines[1], "core-actor failed to start: storage error: disk I/O error");
}

TEST(ActorRuntime, BuildFailureClosesTheQueue) {
  auto [tx, rx] = make_command_queue<TestCmd>();
  // A command already queued when the runtime fails to build is dropped unanswered.
  auto [early_reply_to, early_reply] = make_reply_slot<Reply<int>>();
  ASSERT_FALSE(tx.send(TestCmd{.label = "early", .reply = std::move(early_reply_to)}).has_value());
  // The holder is moved into the closure below, leaving no other owner. When that closure is
  // destroyed the receiver goes too, which closes the queue and drops "early"; a copy kept here
  // would leave early_reply waiting forever.
  auto holder = std::make_shared<CommandReceiver<TestCmd>>(std::move(rx));
  bool ran = false;
  testing::internal::CaptureStderr();
  const bool built = run_actor_thread(
      [holder = std::move(holder), &ran]() -> asio::awaitable<void> {
        ran = true;
        co_return;
      },
      []() -> std::unique_ptr<asio::io_context> {
        // Stands in for creating the runtime, so the failure comes before the actor's coroutine
        // can run.
        throw std::system_error(std::make_error_code(std::errc::too_many_files_open));
      });
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(built);
  EXPECT_FALSE(ran);
  EXPECT_EQ(err, "core-actor runtime failed to build: Too many open files\n");
  // settle turns the raw slot result into a Reply, mapping a dropped slot to the same error text
  // that request_blocking gives.
  EXPECT_EQ(velnor::actor::detail::settle<int>(early_reply.wait()).error(),
            "core command timed out or the core actor stopped");
  auto later = request_blocking<int>(tx, [](ReplyTo<int> r) { return TestCmd{.label = "late", .reply = std::move(r)}; });
  EXPECT_EQ(later.error(), "core actor stopped");
}

}  // namespace
}  // namespace velnor::actor
