#pragma once
// CommitThread: the thread a ProfileDb commits its write batches on when the caller has other work to do
// meanwhile (ProfileDb::start_commit). It runs one commit at a time: start() hands it over and returns,
// wait() gives its outcome. The thread is made by the first start() and joined when the CommitThread
// goes; when the system gives none, start() says so and the caller commits itself.
//
// Threading: start() and wait() are called by one thread at a time, in turn (each start() followed by a
// wait()); what the caller did before start() happens before the commit, and the commit before wait()
// returns.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "core/core_error.h"

namespace velnor::native {

class CommitThread {
 public:
  CommitThread() = default;
  ~CommitThread();
  CommitThread(const CommitThread&) = delete;
  CommitThread& operator=(const CommitThread&) = delete;

  /// Runs `commit` on the thread; false when no thread could be made (nothing is run).
  bool start(std::function<CoreResult<void>()> commit);
  /// Waits for the commit start() handed over and gives its outcome.
  CoreResult<void> wait();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable changed_;  // a commit was handed over or is done, or the thread stops
  std::function<CoreResult<void>()> job_;
  std::optional<CoreResult<void>> outcome_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace velnor::native
