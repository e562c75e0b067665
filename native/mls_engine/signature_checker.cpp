#include "native/mls_engine/signature_checker.h"

#include <sched.h>

#include <algorithm>
#include <system_error>
#include <utility>

namespace velnor::native {

namespace {

/// The cores this process may run on (its affinity), or the machine's when that cannot be read.
std::size_t usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    if (const int n = CPU_COUNT(&set); n > 0) return static_cast<std::size_t>(n);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

std::size_t signature_check_threads() {
  static const std::size_t threads = std::clamp<std::size_t>(usable_cores() - 1, 1, kMaxSignatureCheckThreads);
  return threads;
}

struct SignatureChecker::Job {
  enum class State { queued, running, done };
  mls::SignatureCheck check;
  State state = State::queued;
  bool outcome = false;
};

SignatureChecker::SignatureChecker(std::size_t threads) : wanted_threads_(std::max<std::size_t>(threads, 1)) {}

SignatureChecker::~SignatureChecker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_all();
  for (std::thread& t : threads_) t.join();
}

bool SignatureChecker::make_threads() {
  while (threads_.size() < wanted_threads_) {
    try {
      threads_.emplace_back([this, index = threads_.size()] { run_jobs(index); });
    } catch (const std::system_error&) {
      break;  // the threads made so far do the checks; with none, every read runs its own check
    }
  }
  return !threads_.empty();
}

void SignatureChecker::start(std::vector<mls::SignatureCheck> checks) {
  {
    std::lock_guard lock(mutex_);
    // A job a thread is running stays its own until it is done; nobody reads it any more.
    jobs_.clear();
  }
  add(std::move(checks));
}

void SignatureChecker::add(std::vector<mls::SignatureCheck> checks) {
  {
    std::lock_guard lock(mutex_);
    if (!make_threads()) return;
    for (mls::SignatureCheck& check : checks) jobs_.push_back(std::make_shared<Job>(Job{std::move(check)}));
  }
  queued_.notify_all();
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

void SignatureChecker::run_jobs(std::size_t index) {
  const auto queued = [](const std::shared_ptr<Job>& j) { return j->state == Job::State::queued; };
  std::unique_lock lock(mutex_);
  for (;;) {
    std::shared_ptr<Job> job;
    queued_.wait(lock, [&] {
      if (stopping_) return true;
      if (index == 0) {
        auto it = std::find_if(jobs_.rbegin(), jobs_.rend(), queued);
        if (it != jobs_.rend()) job = *it;
      } else {
        auto it = std::find_if(jobs_.begin(), jobs_.end(), queued);
        if (it != jobs_.end()) job = *it;
      }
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
