/*
 * Moves work between threads through idle sources of GLib's default main context. run_on_main
 * queues a CrossCall and sleeps until its work is done or the loop has ended, while post_to_main
 * queues and leaves. One mutex guards the ended flag and the done flag of every call, and one
 * condition variable wakes all waiters, each of which checks its own call.
 */
#include "platform/gtk/main_thread.h"

#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace velnor::platform::gtk {
namespace {

// The default id belongs to no thread, so on_main_thread() is false everywhere until the display
// is open.
std::atomic<std::thread::id> g_main_thread{};
std::mutex g_mutex;
std::condition_variable g_changed;
// False before the first loop too: a call made early from another thread waits for the loop to
// start.
bool g_loop_ended = false;

struct CrossCall {
  std::function<void()> work;
  bool done = false;
};

gboolean run_posted(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  // Makes the source run once; GLib then calls drop_posted, which frees the function.
  return G_SOURCE_REMOVE;
}

void drop_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

PlatformResult<void> open_display() {
  // A static local is initialised once even with several threads calling, and a failure is
  // remembered as well.
  static const bool opened = [] {
    const bool ok = gtk_init_check(nullptr, nullptr);
    if (ok) g_main_thread.store(std::this_thread::get_id());
    return ok;
  }();
  if (!opened) return unexpected(std::string(kNoDisplayText));
  return {};
}

bool on_main_thread() noexcept { return g_main_thread.load() == std::this_thread::get_id(); }

bool run_on_main(const std::function<void()>& work) {
  if (on_main_thread()) {
    work();
    return true;
  }
  // Shared with the queued closure, which may still exist after the waiter has left.
  auto call = std::make_shared<CrossCall>();
  call->work = work;
  {
    std::lock_guard lock(g_mutex);
    if (g_loop_ended) return false;
  }
  post_to_main([call] {
    call->work();
    {
      std::lock_guard lock(g_mutex);
      call->done = true;
    }
    g_changed.notify_all();
  });
  std::unique_lock lock(g_mutex);
  g_changed.wait(lock, [&] { return call->done || g_loop_ended; });
  // Work that finished before the loop ended still counts as done.
  return call->done;
}

void post_to_main(std::function<void()> work) {
  // An idle source is always queued, even from the main thread itself, and is dropped unrun when the
  // context goes away.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(work)), drop_posted);
}

void mark_loop_ended() {
  {
    std::lock_guard lock(g_mutex);
    g_loop_ended = true;
  }
  g_changed.notify_all();
}

void mark_loop_running() {
  std::lock_guard lock(g_mutex);
  g_loop_ended = false;
}

bool loop_has_ended() noexcept {
  std::lock_guard lock(g_mutex);
  return g_loop_ended;
}

bool iterate_until(const std::function<bool()>& done, int timeout_ms) {
  mark_loop_running();
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    // done is asked before the clock, so a condition already met succeeds even with a timeout of
    // 0.
    if (std::chrono::steady_clock::now() >= end) return false;
    // The iteration does not block, or an idle context could hold the loop past its deadline; the
    // short sleep keeps it from spinning.
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace velnor::platform::gtk
