#pragma once
// A shell of the tests with the setup step run on the fake platform: the core starter records what each
// core was started with and keeps the receiving end of its queue, so that a test can tell which senders
// are still alive.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "desktop/profile/profile_commands.h"
#include "desktop/program_commands.h"
#include "desktop/server/server_commands.h"
#include "desktop/session/session_commands.h"
#include "desktop/setup/profile_start.h"
#include "desktop/setup/setup.h"
#include "desktop/state/app_state.h"
#include "desktop/tests/shell_test_support.h"
#include "native/actor/command_queue.h"
#include "shell/tests/support/test_shell.h"

namespace velnor::desktop::testing {

class RecordingCores {
 public:
  struct Started {
    CoreThreadInput input;
    CoreCommandReceiver rx;
  };

  CoreStarter starter() {
    return [this](CoreThreadInput input) -> Result<CoreCommandSender, std::string> {
      std::lock_guard lock(mutex_);
      if (refuse_) return unexpected(std::string("failed to spawn thread"));
      auto [tx, rx] = actor::make_command_queue<CoreCommand>();
      started_.push_back(std::make_unique<Started>(Started{std::move(input), std::move(rx)}));
      return std::move(tx);
    };
  }
  void refuse_threads() {
    std::lock_guard lock(mutex_);
    refuse_ = true;
  }
  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return started_.size();
  }
  Started& at(std::size_t i) {
    std::lock_guard lock(mutex_);
    return *started_.at(i);
  }
  /// True once every sender of that core's queue is gone.
  bool ended(std::size_t i) { return at(i).rx.try_take().ended; }

 private:
  mutable std::mutex mutex_;
  bool refuse_ = false;
  std::vector<std::unique_ptr<Started>> started_;
};

/// Every command of the program, as a test shell takes its areas.
inline std::vector<std::span<const shell::CommandRow>> program_areas() {
  auto areas = program_command_areas();
  return {areas.begin(), areas.end()};
}

struct SetupShell {
  SetupShell() : SetupShell(std::vector<std::span<const shell::CommandRow>>{}) {}
  /// With the rows of `more` areas besides the server, profile and session commands.
  explicit SetupShell(std::vector<std::span<const shell::CommandRow>> more) : shell(with_basic_rows(std::move(more))) {}

  static std::vector<std::span<const shell::CommandRow>> with_basic_rows(
      std::vector<std::span<const shell::CommandRow>> more) {
    more.insert(more.begin(), {server_command_rows(), profile_command_rows(), session_command_rows()});
    return more;
  }
  /// With every command of the program.
  struct AllCommands {};
  explicit SetupShell(AllCommands) : shell(program_areas()) {}

  std::filesystem::path data() const { return shell.root() / "data"; }

  SetupOptions options() {
    SetupOptions o;
    o.args = {"/usr/bin/velnor-desktop"};
    o.start_core = cores.starter();
    o.diagnostics = lines.sink();
    o.updater = {"https://updates.example/releases/desktop/latest.json", "key"};
    return o;
  }

  /// The setup step and then the profile's start, waited for; a start that ends the program answers its
  /// error, as the setup step itself does.
  platform::PlatformResult<void> run(SetupOptions o) {
    auto ready = setup(shell.app(), std::move(o));
    if (!ready) return ready;
    auto start = shell.app().state.get<ProfileStart>();
    if (!start) return ready;
    start->join();
    if (auto failed = start->failure()) return unexpected(std::move(*failed));
    return ready;
  }
  platform::PlatformResult<void> run() { return run(options()); }

  std::shared_ptr<AppState> state() { return shell.app().state.get<AppState>(); }

  bool main_visible() {
    auto w = shell.fakes().windows.window("main");
    return w && w->state().visible;
  }

  Lines lines;
  RecordingCores cores;
  shell::testing::TestShell shell;
};

}  // namespace velnor::desktop::testing
