/*
 * Runs the receiving end of a command queue on its own thread, in place of an AppState's core.
 * Each command taken is first recorded, then answered from the script, by a standing handler, or
 * by dropping its reply slot. One mutex guards the script, the record and the flags, and one
 * condition variable serves both the serving thread and tests waiting for a count.
 */
#include "desktop/tests/fake_core.h"

#include <gtest/gtest.h>

#include <utility>

#include "native/actor/command_queue.h"

namespace velnor::desktop::testing {

namespace {

// Gives payload P the scripted answer.
template <commands::Payload P>
void answer_as(CoreCommand& command, ScriptedAnswer& a) {
  using V = typename P::Reply;
  P& p = command.as<P>();
  switch (a.kind) {
    case ScriptedAnswer::Drop: {
      // The slot moves into a local that dies at the return, so it goes unanswered while the rest
      // of the payload stays recorded.
      auto gone = std::move(p.reply);
      return;
    }
    case ScriptedAnswer::Error:
      p.reply.send(unexpected(std::move(a.text)));
      return;
    case ScriptedAnswer::Value:
      if constexpr (std::is_void_v<V>) {
        if (a.value.has_value()) ADD_FAILURE() << "fake core: a value scripted for " << command.name();
        p.reply.send({});
      } else {
        // The pointer form of any_cast gives null on a type mismatch instead of throwing on the
        // serving thread. The match is exact: an int scripted for a std::size_t reply is refused.
        V* v = std::any_cast<V>(&a.value);
        if (v == nullptr) {
          ADD_FAILURE() << "fake core: the value scripted for " << command.name() << " is not of its reply type";
          auto gone = std::move(p.reply);
          return;
        }
        p.reply.send(std::move(*v));
      }
      return;
  }
}

void answer_command(CoreCommand& command, ScriptedAnswer& a) {
  switch (command.kind()) {
#define VELNOR_FAKE_CORE_ANSWER(Name)        \
  case CommandKind::Name:                    \
    answer_as<commands::Name>(command, a);   \
    return;
    VELNOR_CORE_COMMANDS(VELNOR_FAKE_CORE_ANSWER)
#undef VELNOR_FAKE_CORE_ANSWER
  }
}

}  // namespace

FakeCore::FakeCore(AppState& state, InboundNotify signal) {
  auto [tx, rx] = actor::make_command_queue<CoreCommand>();
  rx_.emplace(std::move(rx));
  state.replace_core(std::move(tx), std::move(signal));
  // The thread starts last because serve() uses rx_ at once.
  thread_ = std::thread([this] { serve(); });
}

FakeCore::~FakeCore() { stop_serving(); }

void FakeCore::stop_serving() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  // serve() uses rx_ without the mutex, so the thread is joined before the receiver is cancelled
  // and reset. A second call, as when the destructor follows close(), finds nothing left to join
  // or reset.
  if (thread_.joinable()) thread_.join();
  if (rx_) rx_->cancel_wait();
  rx_.reset();  // the receiving end goes: later pushes are refused
}

void FakeCore::close() { stop_serving(); }

void FakeCore::add(ScriptedAnswer a) {
  std::lock_guard lock(mutex_);
  script_.push_back(std::move(a));
}

void FakeCore::serve() {
  for (;;) {
    auto taken = rx_->try_take();
    if (taken.item) {
      settle(*taken.item);
      continue;
    }
    std::unique_lock lock(mutex_);
    if (stopping_) return;
    // Cleared before the callback is registered: it may run at once, and clearing afterwards would
    // lose that wake-up and leave an item waiting.
    woken_ = false;
    if (!taken.ended) {
      // The callback locks mutex_, which is not recursive, so holding it across on_ready could
      // deadlock.
      lock.unlock();
      // Runs at once, here, when an item came in meanwhile.
      rx_->on_ready([this] {
        {
          std::lock_guard l(mutex_);
          woken_ = true;
        }
        changed_.notify_all();
      });
      lock.lock();
    }
    changed_.wait(lock, [&] { return woken_ || stopping_; });
    if (stopping_) return;
  }
}

void FakeCore::settle(CoreCommand& command) {
  std::optional<ScriptedAnswer> scripted;
  std::function<void(CoreCommand&)> standing;
  CoreCommand* kept = nullptr;
  {
    std::lock_guard lock(mutex_);
    // The command is moved from here on, so the rest works on the recorded copy through kept.
    received_.push_back(std::make_unique<CoreCommand>(std::move(command)));
    kept = received_.back().get();
    if (!script_.empty()) {
      scripted.emplace(std::move(script_.front()));
      script_.pop_front();
    } else if (auto s = standing_.find(kept->kind()); s != standing_.end()) {
      // Copied out so that it runs without the lock; a handler may then call members such as
      // count().
      standing = s->second;
    }
  }
  changed_.notify_all();
  if (standing) {
    standing(*kept);
    return;
  }
  if (!scripted) scripted.emplace(ScriptedAnswer{ScriptedAnswer::Drop, {}, {}});
  answer_command(*kept, *scripted);
}

std::size_t FakeCore::count() const {
  std::lock_guard lock(mutex_);
  return received_.size();
}

std::vector<CommandKind> FakeCore::kinds() const {
  std::lock_guard lock(mutex_);
  std::vector<CommandKind> out;
  for (const auto& c : received_) out.push_back(c->kind());
  return out;
}

CoreCommand* FakeCore::find(CommandKind kind, std::size_t i) const {
  std::lock_guard lock(mutex_);
  std::size_t seen = 0;
  for (const auto& c : received_) {
    // The counter moves only on a matching kind, so i = 1 skips one match and returns the second.
    if (c->kind() == kind && seen++ == i) return c.get();
  }
  ADD_FAILURE() << "fake core: no command " << command_name(kind) << " number " << i << " arrived";
  return nullptr;
}

bool FakeCore::wait_count(std::size_t n) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return received_.size() >= n; });
}

FakeCoreShell::FakeCoreShell() : setup_(SetupShell::AllCommands{}) {
  auto o = setup_.options();
  o.keys.db_key = crypto::SecretString("fake core shell key");
  if (!setup_.run(std::move(o))) ADD_FAILURE() << "setup failed";
  state_ = setup_.state();
  if (!state_) ADD_FAILURE() << "AppState is not registered";
}

FakeCore& FakeCoreShell::core() {
  if (!core_) core_.emplace(*state_);
  return *core_;
}

FakeCore& FakeCoreShell::fresh_core() {
  // The old core closes before the next one is put in place.
  core_.reset();
  return core();
}

}  // namespace velnor::desktop::testing
