#pragma once
// The setup step: run once on the main thread when the event loop is ready. It creates the main window
// (shown unless the start-up mode is tray and the launch came from the autostart entry), the shell's
// states, the tray, the settings state and the endpoints, and registers AppState "opening". Then, off the
// main thread (profile_start.h), it carries out a deferred profile deletion and the restores, opens the
// active profile and settles AppState into one of three outcomes: locked (key missing, recovery sidecar
// present), degraded (the profile folder, key or database failed) or normal (the database open; a core
// started when a WebSocket URL is known).
//
// Only the window, the tray and the application data directory end start-up here (the error is
// returned); a restore from the environment and a core thread that cannot be had end it from the
// profile's start. Every problem of the profile itself leaves the program running reduced. Diagnostics
// are single lines, never holding a key or phrase.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/secret.h"
#include "desktop/profile/profile_open.h"
#include "desktop/server/endpoints.h"
#include "desktop/update/pending_update.h"
#include "native/sqlcipher/db_key.h"
#include "platform/app/app.h"
#include "platform/platform_result.h"

namespace velnor::shell {
class CommandRuntime;
}

namespace velnor::desktop {

/// The argument the autostart entry starts the program with.
inline constexpr std::string_view kAutostartArg = "--autostart";

/// A restore asked for through VELNOR_RESTORE_BACKUP (the backup file) and VELNOR_BACKUP_CODE (its code).
struct RestoreEnvironment {
  std::optional<std::string> backup_path;
  std::optional<crypto::SecretString> code;
  /// Reads both; the code leaves the process environment.
  static RestoreEnvironment from_process();
};

struct SetupOptions {
  std::vector<std::string> args;  // the process's arguments, program path first
  EndpointEnvironment endpoints;
  native::KeyEnvironment keys;
  RestoreEnvironment restore;
  UpdaterConfig updater;
  /// Empty: the product's, each core on a thread of the CoreThreads that setup registers.
  CoreStarter start_core;
  std::function<void(std::string_view line)> diagnostics;  // standard error when empty
  /// The program runs without a window (no display, or no window layer): no page will ever call
  /// start_events, so setup starts the event forwarder itself and the core applies what arrives, for the
  /// assistant and the MCP tools, as it does under a window. Its events go to the window layer's sink.
  bool without_window = false;

  /// Everything from the process: its environment (the secret variables leave it) and `args`.
  static SetupOptions from_process(std::vector<std::string> args, UpdaterConfig updater);
};

/// The setup hook. Registers UpdaterFacility, PendingUpdate, SavedDownloads, SyncState, ProfileServices,
/// CoreThreads (with the product's core starter), AppState ("opening") and the ProfileStart that opens the
/// profile off the main thread and settles AppState; without a window it starts the event forwarder last.
platform::PlatformResult<void> setup(platform::App& app, SetupOptions options);

/// The program's end, after the event loop: the profile's start is stopped (the credential store's calls
/// cancelled), the commands end (`runtime.join()`), the core's sender is dropped and every core thread
/// waited for, and the profile's database is let go, so that it is closed before the process exits.
void shut_down(platform::App& app, shell::CommandRuntime& runtime);

}  // namespace velnor::desktop
