#pragma once
// The event loop of the desktop: GLib's default main loop on the main thread (the one that opened the
// display), which ends on request_exit or a stop signal (SIGINT, SIGTERM: exit code 0; see
// stop_signals.h), watched by a source of the loop. Posted work runs on that loop.
// restart() starts this program's file again in place of the process, with the same arguments.

#include <glib.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/lifecycle/lifecycle.h"

namespace velnor::platform::gtk {

class GtkLifecycle final : public Lifecycle {
 public:
  /// `args`: this process's argument list, program path first, for restart().
  explicit GtkLifecycle(std::vector<std::string> args);
  ~GtkLifecycle() override;
  GtkLifecycle(const GtkLifecycle&) = delete;
  GtkLifecycle& operator=(const GtkLifecycle&) = delete;

  int run(std::function<void()> on_ready) override;
  void post(std::function<void()> work) override;
  bool request_exit(int code) override;
  void exit_now(int code) override;
  void restart() override;

 private:
  const std::vector<std::string> args_;
  GMainLoop* loop_;
  std::mutex mutex_;
  bool running_ = false;
  std::optional<int> exit_code_;
};

}  // namespace velnor::platform::gtk
