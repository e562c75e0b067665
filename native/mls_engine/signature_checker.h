#pragma once
// The engine's signature checks run ahead of its reads: the checks of the application messages a write
// batch is about to decrypt (mls::Group::application_checks_ahead) run on threads of the checker's own
// while the core thread applies the frames; a read takes the outcome of its own check from here
// (mls::ChecksAhead) instead of running it. A check that no thread has begun when its read comes is run
// by the reader itself; a read waits only for a check a thread is running. A check whose read never
// comes is dropped with the next batch's.
//
// Which check a thread takes next: the first thread takes the last check not begun, so that it works
// from the last read backwards and meets the reads in the middle, which is what one thread can do best
// beside a reader that runs the checks it reaches first; every further thread takes the first check not
// begun, just ahead of the reads, so that with two threads or more the reads find their checks done.
//
// A check is a pure function of its key, signed content and signature, and a read takes only the outcome
// of a check with exactly its own three: what a read answers does not depend on whether its check ran
// here, and a failed check fails the read as it always did.
//
// Threading: start() and take() are called by one thread at a time (the engine's, under the engine lock);
// the checker's threads only run checks. The threads are made at the first start() and joined when the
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

/// How many threads a signature checker runs: one for each core this process may run on beside the core
/// thread's own, at least one and at most kMaxSignatureCheckThreads. Counted once, at the first call; the
/// engine's checker and the benchmarks that stand beside the catch-up all take this number.
std::size_t signature_check_threads();

/// More threads than this only share a batch's checks among more wake-ups: three keep ahead of a reader
/// that spends about half a check's time on each message's other work.
inline constexpr std::size_t kMaxSignatureCheckThreads = 3;

class SignatureChecker final : public mls::ChecksAhead {
 public:
  explicit SignatureChecker(std::size_t threads = signature_check_threads());
  ~SignatureChecker() override;
  SignatureChecker(const SignatureChecker&) = delete;
  SignatureChecker& operator=(const SignatureChecker&) = delete;

  /// Drops the checks whose reads did not come and queues `checks`, to run in their order.
  void start(std::vector<mls::SignatureCheck> checks);
  /// Queues `checks` behind those already queued, whose reads are still to come.
  void add(std::vector<mls::SignatureCheck> checks);
  std::optional<bool> take(const mls::SignatureCheck& check) override;

  /// How many checks this checker's threads ran; for tests.
  std::size_t checks_run_ahead() const;
  /// How many threads the checker runs (made at the first start); for tests and benchmarks.
  std::size_t threads() const { return wanted_threads_; }

 private:
  struct Job;
  /// The loop of thread `index` (0 takes from the back, the others from the front).
  void run_jobs(std::size_t index);
  /// Makes the threads not made yet; false when the system gave none at all.
  bool make_threads();

  const std::size_t wanted_threads_;
  mutable std::mutex mutex_;
  std::condition_variable queued_;  // a job is queued, or the checker stops
  std::condition_variable done_;    // a job a thread ran is done
  std::deque<std::shared_ptr<Job>> jobs_;  // in the order of their reads, until read or dropped
  std::size_t ran_ahead_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace velnor::native
