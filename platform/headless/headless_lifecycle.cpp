#include "platform/headless/headless_lifecycle.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/lifecycle/restart.h"
#include "platform/lifecycle/stop_signals.h"

namespace velnor::platform {

int HeadlessLifecycle::run(std::function<void()> on_ready) {
  install_stop_signals();
  {
    std::lock_guard lock(mutex_);
    running_ = true;
  }
  // A stop signal that came before the loop ends it before anything starts.
  if (on_ready && !stop_signal_pending()) on_ready();
  std::unique_lock lock(mutex_);
  for (;;) {
    if (exit_code_) break;
    if (stop_signal_pending()) {
      take_stop_signal();
      exit_code_ = 0;
      break;
    }
    if (work_.empty()) {
      // A signal handler cannot notify; the loop looks for it at this pace.
      changed_.wait_for(lock, std::chrono::milliseconds(100));
      continue;
    }
    auto work = std::move(work_.front());
    work_.pop_front();
    lock.unlock();
    work();
    lock.lock();
  }
  running_ = false;
  return *exit_code_;
}

void HeadlessLifecycle::post(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    work_.push_back(std::move(work));
  }
  changed_.notify_one();
}

bool HeadlessLifecycle::request_exit(int code) {
  {
    std::lock_guard lock(mutex_);
    if (!running_) return false;
    if (!exit_code_) exit_code_ = code;
  }
  changed_.notify_one();
  return true;
}

void HeadlessLifecycle::exit_now(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

void HeadlessLifecycle::restart() { restart_process(args_); }

}  // namespace velnor::platform
