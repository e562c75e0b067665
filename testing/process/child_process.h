#pragma once
// Child processes for the tests that start programs the way a user does: private folders, children in
// process groups of their own with their output in files, a virtual display and a private session bus of
// the test's own, and a sweep for anything a child left running. Every wait is bounded.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velnor::testing {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

/// A new private folder, removed with everything in it at the end.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

/// This process's environment with `changes` made: a value sets the variable, none removes it.
std::vector<std::string> environment_with(const std::map<std::string, std::optional<std::string>>& changes);

/// A child process in a process group of its own, standard output and error in files. Dropping it ends
/// the whole group (SIGKILL) if it still runs.
class Child {
 public:
  Child() = default;
  /// Starts `argv` with `env`; false when it cannot be started. `extra_fd`, when given, becomes the
  /// child's descriptor 3.
  bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             const std::filesystem::path& out, const std::filesystem::path& err, int extra_fd = -1);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  void signal(int sig) const;
  /// The wait status once the child has ended within `limit`; none while it runs.
  std::optional<int> wait_for(std::chrono::milliseconds limit);
  /// SIGKILL to the group, then the child reaped.
  void kill_group();

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

/// A virtual X display of the test's own, run by `xvfb` (the Xvfb program); `display` is its name (":N")
/// once started.
struct VirtualDisplay {
  Child xvfb;
  std::string display;
  /// Why it does not run, or none. Its logs go into `folder`.
  std::optional<std::string> start(const std::filesystem::path& folder, const std::string& xvfb_program);
};

/// A private D-Bus session bus of the test's own that activates nothing, listening in `folder`; `address`
/// once started.
struct PrivateBus {
  Child daemon;
  std::string address;
  std::optional<std::string> start(const std::filesystem::path& folder, const std::string& daemon_program);
};

/// The whole text of a file ("" when it cannot be read).
std::string read_text(const std::filesystem::path& file);

/// Polls `done` every 50 ms until it holds or `limit` has passed.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit);

/// The processes of this user whose environment holds `entry` (such as "TMPDIR=/tmp/x"), this one apart.
std::vector<pid_t> processes_with_environment(const std::string& entry);
/// SIGKILL to each of them.
void kill_processes(const std::vector<pid_t>& pids);

/// How a wait status reads in a failure message.
std::string describe_status(std::optional<int> status);

}  // namespace velnor::testing
