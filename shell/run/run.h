#pragma once
// The program's run: single instance, the window-event and command handlers, then the event loop, whose
// readiness calls the setup step once. Returns the exit code when the loop ends (the tray's "quit" ends it
// with 0). A setup step that fails ends the program: "Failed to setup app: " and its error on standard
// error, exit code 1.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/ipc/command_table.h"
#include "platform/app/app.h"
#include "platform/instance/single_instance.h"
#include "platform/platform_result.h"

namespace velnor::shell {

class CommandRuntime;

/// The setup step, called on the main thread when the event loop is ready.
using SetupHook = std::function<platform::PlatformResult<void>(platform::App&)>;

/// The variable that lets several instances run side by side.
inline constexpr const char* kAllowMultiInstanceVar = "VELNOR_ALLOW_MULTI_INSTANCE";

/// Whether that variable, as the environment holds it (nullptr when unset), lets several instances run:
/// any value that is valid UTF-8, the empty one included.
bool allow_multi_instance(const char* value) noexcept;

/// Runs in the running instance for every later launch: the launch's arguments go to the deep-link
/// facility, and the main window comes forward, link or not. The working directory is not used.
void second_instance_handler(platform::App& app, const platform::SecondLaunch& launch);

/// Ends the program as a failed setup step does: "Failed to setup app: " and `error` on standard error,
/// then the event loop's end with exit code 1 (the process's end at once when the loop does not run).
/// Callable from any thread.
void fail_setup(platform::App& app, std::string_view error);

/// `args` is the process's argument list, program path first.
int run(platform::App& app, const CommandTable& table, CommandRuntime& runtime, std::vector<std::string> args,
        const SetupHook& setup);

}  // namespace velnor::shell
