#include "desktop/setup/setup.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <fmt/format.h>

#include "base/text.h"
#include "desktop/account/account_commands.h"
#include "desktop/events/event_forwarder.h"
#include "desktop/files/saved_downloads.h"
#include "desktop/links/deep_links.h"
#include "desktop/mcp/mcp_state.h"
#include "desktop/profile/profile_files.h"
#include "desktop/server/server_config_file.h"
#include "desktop/settings/startup_mode_file.h"
#include "desktop/setup/profile_start.h"
#include "desktop/setup/setup_hooks.h"
#include "desktop/state/app_state.h"
#include "desktop/state/core_threads.h"
#include "desktop/state/profile_services.h"
#include "desktop/sync/sync_state.h"
#include "desktop/update/updater.h"
#include "native/actor/actor_text.h"
#include "platform/folders/known_folders.h"
#include "platform/window/windows.h"
#include "shell/ipc/command_runtime.h"
#include "shell/window/main_window.h"
#include "shell/window/tray_menu.h"

namespace velnor::desktop {

namespace fs = std::filesystem;
using Diagnostics = std::function<void(std::string_view)>;

/// The start of the line written when a program without a window cannot resume its device; the core's
/// error text follows.
constexpr std::string_view kResumeWithoutWindowFailedLine = "resume without a window failed: ";
constexpr std::string_view kNoRuntimeToResumeLine =
    "no command runtime: the device is not resumed, and the server sends it nothing";

RestoreEnvironment RestoreEnvironment::from_process() {
  RestoreEnvironment env;
  if (const char* path = std::getenv("VELNOR_RESTORE_BACKUP"); path != nullptr && is_valid_utf8(path))
    env.backup_path = std::string(path);
  env.code = native::take_secret_env("VELNOR_BACKUP_CODE");
  return env;
}

SetupOptions SetupOptions::from_process(std::vector<std::string> args, UpdaterConfig updater) {
  SetupOptions o;
  o.args = std::move(args);
  o.endpoints = EndpointEnvironment::from_process();
  o.keys = native::KeyEnvironment::from_process();
  o.restore = RestoreEnvironment::from_process();
  o.updater = std::move(updater);
  return o;
}

namespace {

// Whether the main window is shown at start: always in window mode; in tray mode (also when the data
// directory cannot be found) unless the autostart entry started the program.
bool shows_window_at_start(platform::App& app, const std::vector<std::string>& args) {
  if (auto dir = app.folders.app_data(); dir && load_startup_mode(*dir) == StartupMode::Window) return true;
  return std::find(args.begin(), args.end(), kAutostartArg) == args.end();
}

platform::PlatformResult<void> show_main_window(platform::App& app) {
  auto window = app.windows.find(shell::kMainWindowLabel);
  if (!window) return {};
  return window->show();
}

// Step 4. The updater facility, over the platform's installer; without an endpoint and key it stays off
// (its check says so) and start-up goes on.
void add_updater(platform::App& app, const UpdaterConfig& config, const Diagnostics& say) {
  if (!config.configured()) say("updater not configured (no release endpoint or verification key): updates are off");
  UpdaterSettings settings;
  settings.config = config;
  settings.current_version = app.info.version;
  app.state.manage(std::make_shared<UpdaterFacility>(std::move(settings), app.installer));
}

void start_events_without_window(platform::App& app, std::shared_ptr<AppState> state, const Diagnostics& say) {
  shell::CommandRuntime* runtime = shell::registered_runtime(app);
  if (runtime == nullptr) {
    say("no command runtime: the event forwarder does not run, and nothing that arrives is applied");
    return;
  }
  start_event_forwarder(app, *runtime, std::move(state), [](platform::App& a) { return forward_core_events(a); });
}

// Without a window no page asks for `resume`, which brings the stored registration into the core (its
// device id, so that the server routes the device's stream to it, and its cached state): once the
// profile has opened with a core, the program asks for it itself, as a page's first call does.
std::function<void()> resume_once_open(platform::App& app, std::shared_ptr<AppState> state, Diagnostics say) {
  return [&app, state = std::move(state), say = std::move(say)] {
    shell::CommandRuntime* runtime = shell::registered_runtime(app);
    if (runtime == nullptr) return say(kNoRuntimeToResumeLine);
    runtime->spawn([](std::shared_ptr<AppState> s, Diagnostics line) -> boost::asio::awaitable<void> {
      auto resumed = co_await resume_profile(*s);
      if (!resumed) line(std::string(kResumeWithoutWindowFailedLine) + escape_control_chars(resumed.error()));
    }(state, say));
  };
}

}  // namespace

platform::PlatformResult<void> setup(platform::App& app, SetupOptions options) {
  const Diagnostics say = options.diagnostics ? options.diagnostics : Diagnostics(actor::write_stderr_line);

  // 1-2. The main window, created hidden, then shown unless the autostart entry started a tray start.
  if (auto window = shell::create_main_window(app); !window) return unexpected(std::move(window).error());
  if (shows_window_at_start(app, options.args)) {
    if (auto shown = show_main_window(app); !shown) return shown;
  }
  // 3. The autostart facility is part of the application handle, made with its "--autostart" argument.
  // 4. The updater.
  add_updater(app, options.updater, say);
  // 5. The shell's own states.
  app.state.manage(std::make_shared<PendingUpdate>());
  app.state.manage(std::make_shared<SavedDownloads>());
  // 6-7. Notification state and deep links.
  start_notification_check(app);
  start_deep_links(app);
  // 8. The tray.
  if (auto tray = shell::build_tray(app); !tray) return tray;
  // 9. The settings files and the endpoints.
  auto dir = app.folders.app_data();
  if (!dir) return unexpected(std::move(dir).error());
  load_mcp_config(app, *dir);
  manage_sync_state(app, *dir);
  const ResolvedEndpoints endpoints = resolve_endpoints(options.endpoints, load_server_config(*dir));
  // 10. The assistant.
  auto assistant_dir = app.folders.app_data();
  if (!assistant_dir) return unexpected(std::move(assistant_dir).error());
  init_assistant(app, *assistant_dir);

  // The cores run on threads the program's end waits for (shut_down).
  CoreStarter start_core = std::move(options.start_core);
  if (!start_core) {
    auto threads = std::make_shared<CoreThreads>();
    app.state.manage(threads);
    start_core = kept_core_starter(app.state.get<CoreThreads>());
  }
  // The profiles of any data folder but the default one keep their keys under accounts of their own.
  auto default_dir = app.folders.default_app_data();
  std::string account_scope = native::key_account_scope(*dir, default_dir ? *default_dir : fs::path());
  auto services = std::make_shared<ProfileServices>(ProfileServices{
      native::KeySources{app.secrets, std::move(options.keys), std::move(account_scope)}, std::move(start_core),
      app.info.version});
  app.state.manage(services);

  // 11-18. The profile's start reaches the credential store, which may take its time or not answer: it
  // runs off the main thread, while the profile is "opening".
  std::string id = read_active_profile(*dir).value_or(default_profile_id());
  const AppState::Endpoints state_endpoints{endpoints.kc_url, endpoints.http_url, endpoints.server};
  auto state = std::shared_ptr<AppState>(AppState::opening(id, profile_paths(*dir, id).sidecar, state_endpoints));
  app.state.manage(state);
  ProfileStartInput start_input{*dir, std::move(id), std::move(options.restore), endpoints.ws_url, say, nullptr};
  if (options.without_window) start_input.core_started = resume_once_open(app, state, say);
  app.state.manage(ProfileStart::begin(app, app.state.get<AppState>(), app.state.get<ProfileServices>(),
                                       std::move(start_input)));
  // 19. Without a window nothing calls start_events: the forwarder starts here. It waits for the core the
  // profile's start brings, as it follows every core the shell replaces; that start resumes the device.
  if (options.without_window) start_events_without_window(app, state, say);
  return {};
}

}  // namespace velnor::desktop
