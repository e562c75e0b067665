#include "platform/gtk/gtk_lifecycle.h"

#include <glib-unix.h>

#include <cstdio>
#include <cstdlib>

#include "platform/gtk/main_thread.h"
#include "platform/lifecycle/restart.h"
#include "platform/lifecycle/stop_signals.h"

namespace velnor::platform::gtk {

GtkLifecycle::GtkLifecycle(std::vector<std::string> args)
    : args_(std::move(args)), loop_(g_main_loop_new(nullptr, FALSE)) {}

GtkLifecycle::~GtkLifecycle() { g_main_loop_unref(loop_); }

int GtkLifecycle::run(std::function<void()> on_ready) {
  install_stop_signals();
  {
    std::lock_guard lock(mutex_);
    running_ = true;
  }
  mark_loop_running();
  // The stop signals reach the loop as a byte on their pipe; one that came before the loop ends it before
  // anything starts.
  const int stop_fd = stop_signal_fd();
  const guint stop_watch = stop_fd < 0 ? 0 : g_unix_fd_add(
      stop_fd, G_IO_IN,
      +[](gint, GIOCondition, gpointer self) -> gboolean {
        if (stop_signal_pending()) static_cast<GtkLifecycle*>(self)->request_exit(0);
        return G_SOURCE_CONTINUE;
      },
      this);
  if (stop_signal_pending()) {
    request_exit(0);
  } else if (on_ready) {
    post(std::move(on_ready));
  }
  g_main_loop_run(loop_);
  if (stop_watch != 0) g_source_remove(stop_watch);
  if (stop_signal_pending()) take_stop_signal();
  mark_loop_ended();
  std::lock_guard lock(mutex_);
  running_ = false;
  return exit_code_.value_or(0);
}

void GtkLifecycle::post(std::function<void()> work) { post_to_main(std::move(work)); }

bool GtkLifecycle::request_exit(int code) {
  {
    std::lock_guard lock(mutex_);
    if (!running_) return false;
    if (!exit_code_) exit_code_ = code;
  }
  // Quitting from the loop itself: a quit asked for before the loop runs is not lost.
  post_to_main([loop = loop_] { g_main_loop_quit(loop); });
  return true;
}

void GtkLifecycle::exit_now(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

void GtkLifecycle::restart() { restart_process(args_); }

}  // namespace velnor::platform::gtk
