#pragma once
// Child processes. A child starts with posix_spawn from an argument vector, never through a shell, with
// the environment it is given and nothing else, in the working folder it is given, each standard stream a
// pipe or /dev/null, every other descriptor closed, the signal mask empty and SIGPIPE at its default. The
// parent holds the child through a pidfd, so a signal or a wait can never reach a process that took over
// a reused id. A ChildProcess dropped while its child runs kills the child (SIGKILL) and reaps it.
//
// Threading: a ChildProcess has one owner; a ProcessKiller may be used from any thread, also after the
// child has ended (it then does nothing). Errors are the system's texts.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace velnor::platform {

/// An owned file descriptor, closed when dropped.
class UniqueFd {
 public:
  UniqueFd() noexcept = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const noexcept { return fd_; }
  explicit operator bool() const noexcept { return fd_ >= 0; }
  /// Hands the descriptor over; this one holds none afterwards.
  int release() noexcept;
  void reset() noexcept;

 private:
  int fd_ = -1;
};

/// What a child's standard stream is connected to.
enum class Stdio : std::uint8_t { Null, Pipe };

struct SpawnOptions {
  /// The program: a path, run as it is (relative paths from the working folder). Only with `search_path`
  /// is a name without "/" looked up in the parent's PATH.
  std::string program;
  bool search_path = false;
  std::vector<std::string> args;         // after the program's own name
  std::vector<std::string> environment;  // "NAME=value" entries: the child's whole environment
  std::filesystem::path working_dir;     // empty: the parent's
  Stdio stdin_mode = Stdio::Null;
  Stdio stdout_mode = Stdio::Null;
  Stdio stderr_mode = Stdio::Null;
};

/// How a child ended.
struct ExitStatus {
  bool signaled = false;  // ended by a signal rather than by exiting
  int code = 0;           // the exit code, or the signal's number when `signaled`
  friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};

/// Sends the kill to one child, from any thread. Holds its own pidfd.
class ProcessKiller {
 public:
  ProcessKiller() = default;
  explicit ProcessKiller(UniqueFd pidfd) noexcept : pidfd_(std::move(pidfd)) {}
  /// Sends SIGKILL; false when the child has ended already or none is held.
  bool kill() const noexcept;

 private:
  UniqueFd pidfd_;
};

class ChildProcess {
 public:
  /// Starts the child. Fails with the system's text when the program cannot be run (missing, not
  /// executable, not a program) or a pipe or the pidfd cannot be had; then no child is left behind.
  static Result<ChildProcess, std::string> spawn(const SpawnOptions& options);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  /// Kills and reaps a child that has not been reaped yet.
  ~ChildProcess();

  int pid() const noexcept { return pid_; }
  /// Readable once the child has ended (for a poll or an Asio wait).
  int pidfd() const noexcept { return pidfd_.get(); }

  /// The parent's ends of the pipes (empty for a stream that is not a pipe, and after the first take).
  UniqueFd take_stdin() noexcept { return std::move(stdin_); }
  UniqueFd take_stdout() noexcept { return std::move(stdout_); }
  UniqueFd take_stderr() noexcept { return std::move(stderr_); }

  /// A killer that outlives this handle.
  Result<ProcessKiller, std::string> killer() const;
  /// Sends SIGKILL; false when the child has ended already.
  bool kill() noexcept;

  /// The status once the child has ended (it is reaped then); none while it runs.
  Result<std::optional<ExitStatus>, std::string> try_reap();
  /// Waits for the child to end and reaps it.
  Result<ExitStatus, std::string> reap();
  bool reaped() const noexcept { return status_.has_value(); }

 private:
  ChildProcess() = default;
  void end() noexcept;

  int pid_ = -1;
  UniqueFd pidfd_;
  UniqueFd stdin_;
  UniqueFd stdout_;
  UniqueFd stderr_;
  std::optional<ExitStatus> status_;
};

/// What a run to the end left.
struct RunOutput {
  std::optional<ExitStatus> status;  // none when the time limit ended the run (the child was killed)
  std::string out;                   // standard output, at most the output limit
  std::string err;                   // standard error, at most the output limit
};

/// Runs a child to its end, reading its piped output while it runs (so it never stalls on a full pipe) and
/// keeping at most `output_limit` bytes of each stream. At `limit` the child is killed and the run ends
/// without a status. Fails only when the child cannot be started or waited for.
Result<RunOutput, std::string> run_to_exit(const SpawnOptions& options, std::chrono::milliseconds limit,
                                           std::size_t output_limit = std::size_t{1} << 20);

/// This process's environment, without the variables named in `drop`, in its order.
std::vector<std::string> environment_without(std::span<const std::string_view> drop);

}  // namespace velnor::platform
