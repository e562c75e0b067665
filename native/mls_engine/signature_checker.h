#pragma once
// The engine's signature checks run ahead of its reads: the checks of the application messages a write
// batch is about to decrypt (mls::Group::application_checks_ahead) run on a thread of the checker's own,
// from the last read's backwards, while the core thread applies the frames; a read takes the outcome of
// its own check from here (mls::ChecksAhead) instead of running it. A check that the thread has not
// begun when its read comes is run by the reader itself, so the reads work through the checks from the
// first onwards, the thread from the last backwards, and the two meet in the middle: a read waits only
// for the one check the thread is running when they meet. A check whose read never comes is dropped with
// the next batch's.
//
// A check is a pure function of its key, signed content and signature, and a read takes only the outcome
// of a check with exactly its own three: what a read answers does not depend on whether its check ran
// here, and a failed check fails the read as it always did.
//
// Threading: start() and take() are called by one thread at a time (the engine's, under the engine lock);
// the checker's thread only runs checks. The thread is made at the first start() and joined when the
// checker goes; when the system gives none, nothing is queued and every read runs its own check.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "mls/framing.h"

namespace velnor::native {

class SignatureChecker final : public mls::ChecksAhead {
 public:
  SignatureChecker() = default;
  ~SignatureChecker() override;
  SignatureChecker(const SignatureChecker&) = delete;
  SignatureChecker& operator=(const SignatureChecker&) = delete;

  /// Drops the checks whose reads did not come and queues `checks`, to run in their order.
  void start(std::vector<mls::SignatureCheck> checks);
  std::optional<bool> take(const mls::SignatureCheck& check) override;

  /// How many checks this checker's thread ran; for tests.
  std::size_t checks_run_ahead() const;

 private:
  struct Job;
  void run_jobs();

  mutable std::mutex mutex_;
  std::condition_variable queued_;  // a job is queued, or the checker stops
  std::condition_variable done_;    // a job the thread ran is done
  std::deque<std::shared_ptr<Job>> jobs_;  // in the order of their reads, until read or dropped
  std::size_t ran_ahead_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace velnor::native
