// velnor-desktop: the program's entry point. It assembles the platform, the command table and the command
// runtime, and runs the shell until the event loop ends. Built with the desktop window layer and given a
// display, the program shows its window, tray and notifications on GTK; without a display (or built
// without the layer) it runs headless: the shell, its settings, the profile and the core run, while no
// window or tray is shown (a line on standard error says so).
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/version.h"
#ifdef VELNOR_WINDOW_LAYER
#include "platform/gtk/desktop_platform.h"
#include "platform/gtk/webkit_windows.h"
#endif
#include "desktop/program_commands.h"
#include "desktop/setup/setup.h"
#include "platform/headless/headless_platform.h"
#include "platform/lifecycle/stop_signals.h"
#include "shell/ipc/command_runtime.h"
#include "shell/ipc/command_table.h"
#include "shell/run/run.h"

namespace {

// Deployment values of this build. Without a release endpoint and its verification key the updater is
// off; start-up goes on without it.
constexpr const char* kAppIdentifier = "chat.velnor.desktop";
constexpr const char* kUpdaterEndpoint = "";
constexpr const char* kUpdaterPublicKey = "";

std::filesystem::path program_file(const std::vector<std::string>& args) {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return self;
  return args.empty() ? std::filesystem::path("velnor-desktop") : std::filesystem::absolute(args.front(), ec);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velnor;
  // SIGINT and SIGTERM end the program cleanly from here on, a second one at once.
  platform::install_stop_signals();
  std::vector<std::string> args(argv, argv + argc);
  if (args.size() == 2 && args[1] == "--version") {
    std::printf("velnor-desktop %s\n", VELNOR_VERSION);
    return 0;
  }
  // The secret variables leave the environment here, before any other thread runs; so do the variables
  // of WebKit's remote inspector, which would let any local process run script in a user's page.
#ifdef VELNOR_WINDOW_LAYER
  for (const std::string& name : platform::gtk::remove_inspector_variables(args))
    std::fprintf(stderr, "velnor: %s is ignored: the page's inspector opens only for --automation\n", name.c_str());
#endif
  auto options = desktop::SetupOptions::from_process(args, desktop::UpdaterConfig{kUpdaterEndpoint, kUpdaterPublicKey});

  auto table = shell::CommandTable::build(desktop::program_command_areas());
  if (!table) {
    std::fprintf(stderr, "velnor: the command table does not build: %s\n", table.error().c_str());
    return 1;
  }
  const platform::AppInfo info{"Velnor", VELNOR_VERSION, kAppIdentifier};
  const std::vector<std::string> schemes = {"velnor"};
  shell::CommandRuntime runtime;
  auto run_shell = [&](platform::App& app) {
    const int code = shell::run(app, *table, runtime, args, [&options](platform::App& a) {
      return desktop::setup(a, std::move(options));
    });
    // Nothing of the profile outlives this: its core threads are joined and its database closed.
    desktop::shut_down(app, runtime);
    return code;
  };
#ifdef VELNOR_WINDOW_LAYER
  auto desktop = platform::gtk::DesktopLinuxPlatform::open(info, args, program_file(args), schemes);
  if (desktop) return run_shell((*desktop)->app);
  std::fprintf(stderr, "velnor: %s — running headless (no window, no tray)\n", desktop.error().c_str());
#else
  std::fprintf(stderr, "velnor: no window layer on this machine — running headless (no window, no tray)\n");
#endif
  platform::HeadlessLinuxPlatform headless(info, args, program_file(args), schemes);
  // No page will start the event poll: setup starts it, so what arrives is applied all the same.
  options.without_window = true;
  return run_shell(headless.app);
}
