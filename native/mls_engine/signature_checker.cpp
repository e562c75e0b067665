#include "native/mls_engine/signature_checker.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace velnor::native {

struct SignatureChecker::Job {
  enum class State { queued, running, done };
  mls::SignatureCheck check;
  State state = State::queued;
  bool outcome = false;
};

SignatureChecker::~SignatureChecker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void SignatureChecker::start(std::vector<mls::SignatureCheck> checks) {
  {
    std::lock_guard lock(mutex_);
    // A job the thread is running stays its own until it is done; nobody reads it any more.
    jobs_.clear();
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread([this] { run_jobs(); });
      } catch (const std::system_error&) {
        return;  // no thread to be had: every read runs its own check, as without a checker
      }
    }
    for (mls::SignatureCheck& check : checks) jobs_.push_back(std::make_shared<Job>(Job{std::move(check)}));
  }
  queued_.notify_one();
}

std::optional<bool> SignatureChecker::take(const mls::SignatureCheck& check) {
  std::unique_lock lock(mutex_);
  auto it = std::find_if(jobs_.begin(), jobs_.end(), [&](const std::shared_ptr<Job>& j) { return j->check.same_as(check); });
  if (it == jobs_.end()) return std::nullopt;
  std::shared_ptr<Job> job = std::move(*it);
  jobs_.erase(it);
  switch (job->state) {
    case Job::State::queued:
      // Not begun: the reader runs it rather than wait for the checks ahead of it.
      job->state = Job::State::running;
      lock.unlock();
      return job->check.run();
    case Job::State::running:
      done_.wait(lock, [&] { return job->state == Job::State::done; });
      return job->outcome;
    case Job::State::done:
      return job->outcome;
  }
  return std::nullopt;
}

std::size_t SignatureChecker::checks_run_ahead() const {
  std::lock_guard lock(mutex_);
  return ran_ahead_;
}

void SignatureChecker::run_jobs() {
  std::unique_lock lock(mutex_);
  for (;;) {
    std::shared_ptr<Job> job;
    // From the last read backwards: the reads take theirs from the first onwards, so the two meet in the
    // middle, and a read never waits for a check it could have run itself.
    queued_.wait(lock, [&] {
      if (stopping_) return true;
      auto it = std::find_if(jobs_.rbegin(), jobs_.rend(),
                             [](const std::shared_ptr<Job>& j) { return j->state == Job::State::queued; });
      if (it != jobs_.rend()) job = *it;
      return job != nullptr;
    });
    if (stopping_) return;
    job->state = Job::State::running;
    lock.unlock();
    const bool outcome = job->check.run();
    lock.lock();
    job->outcome = outcome;
    job->state = Job::State::done;
    ++ran_ahead_;
    done_.notify_all();
  }
}

}  // namespace velnor::native
