/*
 * Runs each core on a thread recorded in a mutex-guarded list. A start also collects the threads
 * that have finished, while join() takes the whole list and waits. The starter built at the end
 * routes core creation through this list and shares its ownership. Senders must be dropped before
 * join(), or it keeps waiting for their cores.
 */
#include "desktop/state/core_threads.h"

#include <utility>

#include "native/dispatch/spawn_core_actor.h"
#include "native/mls_engine/engine_seam.h"

namespace velnor::desktop {

CoreThreads::~CoreThreads() {
  // Only join() waits: a core whose sender someone still holds would never let a destructor return.
  for (Running& r : running_) r.thread.detach();
}

void CoreThreads::start(std::function<void()> run) {
  auto ended = std::make_shared<std::atomic<bool>>(false);
  std::vector<Running> finished;
  {
    std::lock_guard lock(mutex_);
    // Created before the list changes, so a failed start leaves the list as it was. The thread
    // uses only run and ended, not this object, and so may outlive it once detached.
    std::thread thread([run = std::move(run), ended]() mutable {
      run();
      // Frees what run captured before the thread is marked as ended.
      run = nullptr;
      ended->store(true);
    });
    for (auto it = running_.begin(); it != running_.end();) {
      if (it->ended->load()) {
        finished.push_back(std::move(*it));
        it = running_.erase(it);
      } else {
        ++it;
      }
    }
    running_.push_back(Running{std::move(thread), std::move(ended)});
  }
  for (Running& r : finished) r.thread.join();
}

void CoreThreads::join() {
  std::vector<Running> all;
  {
    std::lock_guard lock(mutex_);
    all.swap(running_);
  }
  // Waiting happens outside the lock, so start() is not blocked; a thread started after the swap
  // is not waited for.
  for (Running& r : all) r.thread.join();
}

CoreStarter kept_core_starter(std::shared_ptr<CoreThreads> threads) {
  return [threads = std::move(threads)](CoreThreadInput input) -> Result<CoreCommandSender, std::string> {
    CoreActorOptions options;
    options.start_thread = [threads](std::function<void()> run) { threads->start(std::move(run)); };
    return spawn_core_actor(native::CoreStartArgs{std::move(input.ws_url), std::move(input.version),
                                                  std::move(input.signal), std::move(input.db)},
                            native::CoreStartSeams{native::device_mls_engine_seam(), {}, {}}, std::move(options));
  };
}

}  // namespace velnor::desktop
