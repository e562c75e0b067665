#include "platform/headless/headless_lifecycle.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/lifecycle/restart.h"

namespace velnor::platform {
namespace {

std::atomic<bool> g_stop_signal{false};

extern "C" void on_stop_signal(int) { g_stop_signal.store(true); }

}  // namespace

int HeadlessLifecycle::run(std::function<void()> on_ready) {
  {
    std::lock_guard lock(mutex_);
    running_ = true;
  }
  std::signal(SIGINT, on_stop_signal);
  std::signal(SIGTERM, on_stop_signal);
  if (on_ready) on_ready();
  std::unique_lock lock(mutex_);
  for (;;) {
    if (exit_code_) break;
    if (g_stop_signal.load()) {
      exit_code_ = 0;
      break;
    }
    if (work_.empty()) {
      // A signal handler cannot notify; the loop looks for it at this pace.
      changed_.wait_for(lock, std::chrono::milliseconds(200));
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
