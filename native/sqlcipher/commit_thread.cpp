/*
 * Hands one job at a time to a lazily made thread through job_ and takes its result back through
 * outcome_, both guarded by mutex_. One condition variable serves both directions, so each waiter
 * checks its own predicate.
 */
#include "native/sqlcipher/commit_thread.h"

#include <system_error>
#include <utility>

namespace velnor::native {

CommitThread::~CommitThread() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool CommitThread::start(std::function<CoreResult<void>()> commit) {
  std::lock_guard lock(mutex_);
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      return false;
    }
  }
  job_ = std::move(commit);
  // A leftover outcome would let wait() return before this commit has run.
  outcome_.reset();
  changed_.notify_all();
  return true;
}

CoreResult<void> CommitThread::wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return outcome_.has_value(); });
  CoreResult<void> outcome = std::move(*outcome_);
  outcome_.reset();
  return outcome;
}

void CommitThread::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || job_; });
    // A commit handed over is run even when the thread is told to stop: its caller waits for it.
    if (!job_) return;
    std::function<CoreResult<void>()> job = std::move(job_);
    // A moved-from std::function may still test as set, and the loop would then call it again.
    job_ = nullptr;
    lock.unlock();
    CoreResult<void> outcome = job();
    lock.lock();
    outcome_ = std::move(outcome);
    changed_.notify_all();
  }
}

}  // namespace velnor::native
