// The program started headless against the protocol test server again and again, each run ended by
// SIGTERM a second after its link is up: every run must end with exit status 0 and leave no single-instance
// socket behind. A run whose exit raced a core thread still closing its database used to end in SIGSEGV
// now and then.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <array>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testing/process/child_process.h"
#include "testing/server/router.h"
#include "testing/server/ws_door.h"

namespace velnor::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kProgram = VELNOR_PROGRAM;
constexpr const char* kAppId = "chat.velnor.desktop";

constexpr int kStarts = 50;
// Runs side by side, each with a home and a test server of its own.
constexpr int kLanes = 5;
constexpr auto kLinkLimit = 60s;
constexpr auto kExitLimit = 10s;
// A raw key in SQLCipher's own form opens the database without the passphrase's key derivation, which the
// sanitizer flavour makes cost seconds of every start.
constexpr const char* kRawDbKey = "x'3c5e7f1a9b2d4c6e8f0a1b3c5d7e9f2a4b6c8d0e1f3a5b7c9d2e4f6a8b0c1d3e'";

struct Lane {
  explicit Lane(const fs::path& folder)
      : home(folder),
        router(std::make_shared<test_server::Router>()),
        door(router, test_server::WsDoorOptions{}) {}

  fs::path home;
  std::shared_ptr<test_server::Router> router;
  test_server::WsDoor door;
  std::vector<std::string> failures;

  std::vector<std::string> env() const {
    return environment_with({
        {"HOME", home.string()},
        {"XDG_DATA_HOME", (home / "data").string()},
        {"XDG_CONFIG_HOME", (home / "config").string()},
        {"XDG_RUNTIME_DIR", (home / "run").string()},
        {"TMPDIR", home.string()},
        {"DISPLAY", std::nullopt},
        {"WAYLAND_DISPLAY", std::nullopt},
        // No session bus: the credential store is unreachable at once; the key comes from the variable.
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home / "no-bus").string()},
        {"VELNOR_DB_KEY", kRawDbKey},
        {"VELNOR_WS", door.url()},
        {"VELNOR_ALLOW_MULTI_INSTANCE", std::nullopt},
    });
  }

  void run_once(int n) {
    const std::size_t before = door.accepted();
    Child program;
    const fs::path out = home / ("run-" + std::to_string(n) + ".out");
    const fs::path err = home / ("run-" + std::to_string(n) + ".err");
    if (!program.start({kProgram.string()}, env(), out, err)) {
      failures.push_back("start " + std::to_string(n) + ": cannot start the program");
      return;
    }
    const bool linked = eventually([&] { return door.accepted() > before; }, kLinkLimit);
    if (!linked) {
      failures.push_back("start " + std::to_string(n) + ": no link within the limit; " +
                         describe_status(program.wait_for(0ms)) + "\n" + read_text(err));
      return;
    }
    std::this_thread::sleep_for(1s);
    program.signal(SIGTERM);
    const auto status = program.wait_for(kExitLimit);
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
      failures.push_back("start " + std::to_string(n) + ": " + describe_status(status) + "\n" + read_text(err));
      return;
    }
    if (fs::exists(home / "run" / kAppId / "instance.sock"))
      failures.push_back("start " + std::to_string(n) + ": the single-instance socket was left behind");
  }
};

TEST(HeadlessStarts, FiftyStartsEachEndedBySigtermExitCleanly) {
  TempFolder root("velnor-headless-starts");
  ASSERT_FALSE(root.path().empty());
  std::vector<std::unique_ptr<Lane>> lanes;
  for (int i = 0; i < kLanes; ++i) {
    const fs::path home = root.path() / ("lane-" + std::to_string(i));
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all);
    lanes.push_back(std::make_unique<Lane>(home));
  }
  std::vector<std::thread> runs;
  for (int i = 0; i < kLanes; ++i) {
    runs.emplace_back([&lane = *lanes[i], i] {
      for (int n = i; n < kStarts; n += kLanes) lane.run_once(n);
    });
  }
  for (auto& t : runs) t.join();
  for (const auto& lane : lanes) {
    for (const auto& failure : lane->failures) ADD_FAILURE() << failure;
    lane->door.stop();
  }
  for (int i = 0; i < kLanes; ++i) {
    const auto left = processes_with_environment("TMPDIR=" + lanes[i]->home.string());
    EXPECT_TRUE(left.empty()) << left.size() << " processes left running";
    kill_processes(left);
  }
}

}  // namespace
}  // namespace velnor::testing
