#pragma once
// A core for the shell's tests: it stands in for the running core of an AppState (replace_core), keeps
// every payload it is sent, in order, and answers by script. Any core command can be scripted.
//
//   FakeCore core(*state);
//   core.reply(std::string("msg:1"));       // the next command's reply value (of its exact reply type)
//   core.fail("trust_gate:bob");            // the next one fails with this text
//   core.drop();                            // the next one's reply slot is dropped unanswered
//   core.on<commands::Metrics>([](const commands::Metrics&) { return CoreMetrics{}; });  // every Metrics
//   shell.invoke("send_message", R"({"conv":"c","body":"b"})");
//   EXPECT_EQ(core.sent<commands::SendMessage>().body, "b");
//   core.close();                           // the queue closes: later pushes fail "core actor stopped"
//
// The script is one queue of answers, taken by the commands in the order they arrive, whatever their
// kind; once it is used up, a command of a kind with a standing answer (on<P>) gets that answer, and any
// other command has its reply slot dropped. A value of another type than the command's reply type fails
// the test and drops the slot.
//
// Threading: the core serves on a thread of its own; every member may be called from any thread. Payloads
// are recorded before they are answered, so what a call's answer shows has arrived.

#include <any>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "desktop/state/app_state.h"
#include "desktop/tests/setup_test_support.h"
#include "native/commands/core_commands.h"

namespace velnor::desktop::testing {

/// One answer of a fake core's script.
struct ScriptedAnswer {
  enum Kind { Value, Error, Drop } kind;
  std::any value;    // Value: the reply value, none for a command that answers nothing
  std::string text;  // Error: the error text
};

class FakeCore {
 public:
  /// Puts itself in place of `state`'s core, with `signal` as the core's inbound signal.
  explicit FakeCore(AppState& state, InboundNotify signal = InboundNotify());
  ~FakeCore();
  FakeCore(const FakeCore&) = delete;
  FakeCore& operator=(const FakeCore&) = delete;

  // ---- the script

  /// The next command answers `value`, which must be of its reply type.
  template <class V>
  void reply(V value) {
    add(ScriptedAnswer{ScriptedAnswer::Value, std::any(std::move(value)), {}});
  }
  void reply(const char* text) { reply(std::string(text)); }
  /// The next command, one that answers nothing, succeeds.
  void reply() { add(ScriptedAnswer{ScriptedAnswer::Value, {}, {}}); }
  /// The next command fails with `text`.
  void fail(std::string text) { add(ScriptedAnswer{ScriptedAnswer::Error, {}, std::move(text)}); }
  /// The next command's reply slot is dropped unanswered.
  void drop() { add(ScriptedAnswer{ScriptedAnswer::Drop, {}, {}}); }
  /// Every command P the script leaves unanswered gets `answer(payload)`.
  template <commands::Payload P>
  void on(std::function<CommandResult<P>(const P&)> answer) {
    std::lock_guard lock(mutex_);
    standing_[P::kind] = [answer = std::move(answer)](CoreCommand& c) {
      P& p = c.as<P>();
      p.reply.send(answer(p));
    };
  }
  /// Closes the queue, as a core that ended: every later push fails. The payloads stay readable.
  void close();

  // ---- what arrived

  /// Commands received so far.
  std::size_t count() const;
  std::vector<CommandKind> kinds() const;
  /// The `i`-th payload of kind P received (a failed test and a blank payload when there is none).
  template <commands::Payload P>
  const P& sent(std::size_t i = 0) const {
    CoreCommand* c = find(P::kind, i);
    if (c == nullptr) {
      static const P blank{};
      return blank;
    }
    return c->as<P>();
  }
  /// How many payloads of kind P arrived.
  template <commands::Payload P>
  std::size_t count_of() const {
    std::size_t n = 0;
    for (CommandKind k : kinds()) n += k == P::kind ? 1 : 0;
    return n;
  }
  /// Waits until `n` commands have arrived; false after a minute.
  bool wait_count(std::size_t n) const;

 private:
  void add(ScriptedAnswer a);
  void serve();
  void settle(CoreCommand& command);
  CoreCommand* find(CommandKind kind, std::size_t i) const;
  void stop_serving();

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::deque<ScriptedAnswer> script_;
  std::map<CommandKind, std::function<void(CoreCommand&)>> standing_;
  // The payloads, each on the heap where it stays while the list grows.
  std::vector<std::unique_ptr<CoreCommand>> received_;
  bool woken_ = false;
  bool stopping_ = false;
  std::optional<CoreCommandReceiver> rx_;
  std::thread thread_;
};

/// The program's shell with every command, set up on the fake platform without a server (AppState is
/// registered and holds no core), and a FakeCore put in its core's place on first use.
class FakeCoreShell {
 public:
  FakeCoreShell();

  FakeCore& core();
  /// A new FakeCore in place of the one in use, which closes.
  FakeCore& fresh_core();
  AppState& state() { return *state_; }
  platform::App& app() { return setup_.shell.app(); }
  platform::FakePlatform& fakes() { return setup_.shell.fakes(); }
  platform::ReplyOutcome invoke(std::string command, std::string_view args = "{}") {
    return setup_.shell.invoke(std::move(command), args);
  }
  platform::ReplyOutcome invoke_bytes(std::string command, std::vector<std::uint8_t> body = {}) {
    return setup_.shell.invoke_bytes(std::move(command), std::move(body));
  }

 private:
  SetupShell setup_;
  std::shared_ptr<AppState> state_;
  std::optional<FakeCore> core_;
};

}  // namespace velnor::desktop::testing
