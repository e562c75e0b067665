#include "platform/gtk/gtk_lifecycle.h"

#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/gtk/main_thread.h"
#include "platform/lifecycle/restart.h"

namespace velnor::platform::gtk {
namespace {

gboolean on_stop_signal(gpointer self) {
  static_cast<GtkLifecycle*>(self)->request_exit(0);
  return G_SOURCE_CONTINUE;
}

}  // namespace

GtkLifecycle::GtkLifecycle(std::vector<std::string> args)
    : args_(std::move(args)), loop_(g_main_loop_new(nullptr, FALSE)) {}

GtkLifecycle::~GtkLifecycle() { g_main_loop_unref(loop_); }

int GtkLifecycle::run(std::function<void()> on_ready) {
  {
    std::lock_guard lock(mutex_);
    running_ = true;
  }
  mark_loop_running();
  const guint sigint = g_unix_signal_add(SIGINT, on_stop_signal, this);
  const guint sigterm = g_unix_signal_add(SIGTERM, on_stop_signal, this);
  if (on_ready) post(std::move(on_ready));
  g_main_loop_run(loop_);
  g_source_remove(sigint);
  g_source_remove(sigterm);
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
