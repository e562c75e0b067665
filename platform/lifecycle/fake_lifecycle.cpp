/*
 * Queues posted work and records exits and restarts under one mutex, with a condition variable
 * that wakes run() and wait_for_work(). Both run() and drain() take one item out under the lock
 * and call it after the lock is released, so an item may itself post more work or request an exit
 * without deadlock.
 */
#include "platform/lifecycle/fake_lifecycle.h"

namespace velnor::platform {

int FakeLifecycle::run(std::function<void()> on_ready) {
  if (on_ready) on_ready();
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return exit_code_.has_value() || !work_.empty(); });
      // Queued work goes before the exit: with two items waiting and code 3 recorded, both items
      // run, then 3 is returned.
      if (work_.empty()) return *exit_code_;
      work = std::move(work_.front());
      work_.pop_front();
    }
    work();
  }
}

void FakeLifecycle::post(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    work_.push_back(std::move(work));
  }
  changed_.notify_all();
}

bool FakeLifecycle::request_exit(int code) {
  {
    std::lock_guard lock(mutex_);
    if (!accept_) return false;
    // The first code stays: after request_exit(2) and request_exit(5), both accepted, run()
    // returns 2.
    if (!exit_code_) exit_code_ = code;
  }
  changed_.notify_all();
  return true;
}

void FakeLifecycle::exit_now(int code) {
  std::lock_guard lock(mutex_);
  // Kept apart from exit_code_, so this does not end a running loop.
  if (!exit_now_code_) exit_now_code_ = code;
}

void FakeLifecycle::restart() {
  std::lock_guard lock(mutex_);
  ++restarts_;
}

std::size_t FakeLifecycle::drain() {
  std::size_t ran = 0;
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard lock(mutex_);
      // Items posted by the work being drained are run and counted too.
      if (work_.empty()) return ran;
      work = std::move(work_.front());
      work_.pop_front();
    }
    work();
    ++ran;
  }
}

bool FakeLifecycle::wait_for_work(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return !work_.empty(); });
}

void FakeLifecycle::accept_exits(bool accept) {
  std::lock_guard lock(mutex_);
  accept_ = accept;
}

std::optional<int> FakeLifecycle::exit_requested() const {
  std::lock_guard lock(mutex_);
  return exit_code_;
}

std::optional<int> FakeLifecycle::exited_now() const {
  std::lock_guard lock(mutex_);
  return exit_now_code_;
}

int FakeLifecycle::restarts() const {
  std::lock_guard lock(mutex_);
  return restarts_;
}

}  // namespace velnor::platform
