/*
 * Wires the program together: it settles whether this process is the one that runs, registers the
 * runtime, installs the window and invoke handlers, and only then enters the event loop, where the
 * setup step runs.
 */
#include "shell/run/run.h"

#include <cstdio>
#include <cstdlib>

#include "base/text.h"
#include "shell/ipc/command_handler.h"
#include "shell/ipc/command_runtime.h"
#include "shell/window/main_window.h"
#include "platform/deep_link/deep_links.h"
#include "platform/lifecycle/lifecycle.h"
#include "platform/window/windows.h"

namespace velnor::shell {

bool allow_multi_instance(const char* value) noexcept { return value != nullptr && is_valid_utf8(value); }

void second_instance_handler(platform::App& app, const platform::SecondLaunch& launch) {
  app.deep_links.handle_second_launch(launch.args);
  focus_main_window(app);
}

void fail_setup(platform::App& app, std::string_view error) {
  std::fprintf(stderr, "Failed to setup app: %.*s\n", static_cast<int>(error.size()), error.data());
  std::fflush(stderr);
  // The immediate exit is the fallback for when the loop does not take the request.
  if (!app.lifecycle.request_exit(1)) app.lifecycle.exit_now(1);
}

int run(platform::App& app, const CommandTable& table, CommandRuntime& runtime, std::vector<std::string> args,
        const SetupHook& setup) {
  if (!allow_multi_instance(std::getenv(kAllowMultiInstanceVar))) {
    auto role = app.single_instance.acquire(
        std::move(args), [&app](platform::SecondLaunch launch) { second_instance_handler(app, launch); });
    if (!role) {
      std::fprintf(stderr, "velnor: single instance unavailable, running without it: %s\n", role.error().c_str());
    } else if (*role == platform::SingleInstance::Role::Forwarded) {
      // Nothing has been registered or installed at this point, so there is nothing to undo.
      return 0;
    }
  }

  register_runtime(app, runtime);
  // The installed invoke handler captures this object's address, so the object must stay in this
  // frame until the handler is cleared below.
  const CommandHandler handler(table, app, runtime);
  app.windows.on_window_event(hide_main_on_close);
  app.windows.on_invoke(handler.as_invoke_handler());

  const int code = app.lifecycle.run([&] {
    // An empty hook counts as a setup that succeeded.
    auto ready = setup ? setup(app) : platform::PlatformResult<void>{};
    if (!ready) fail_setup(app, ready.error());
  });
  app.windows.on_invoke({});  // the handler ends here; no invoke may reach it later
  return code;
}

}  // namespace velnor::shell
