#pragma once
// The threads of the cores the program starts. Each core runs on a thread of its own that is kept here,
// so that the program's end can wait until every core has let go of its database: a process that reaches
// its exit while a core still closes its database crashes in the database's teardown. A core ends once
// its queue has lost its last sender (a retired core soon after its replacement; the last one when the
// program drops its sender at the end).
//
// Thread-safe. Threads of cores that have ended are joined at the next start.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "desktop/profile/profile_open.h"

namespace velnor::desktop {

class CoreThreads {
 public:
  CoreThreads() = default;
  /// Lets go of the threads still running (only join() waits for them).
  ~CoreThreads();
  CoreThreads(const CoreThreads&) = delete;
  CoreThreads& operator=(const CoreThreads&) = delete;

  /// Starts `run` on a new thread kept here; throws std::system_error when the system gives none.
  void start(std::function<void()> run);
  /// Waits until every thread started here has ended.
  void join();

 private:
  struct Running {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> ended;
  };
  std::mutex mutex_;
  std::vector<Running> running_;
};

/// The product's starter (spawn_core_actor with the product's seams), each core on a thread kept by
/// `threads`.
CoreStarter kept_core_starter(std::shared_ptr<CoreThreads> threads);

}  // namespace velnor::desktop
