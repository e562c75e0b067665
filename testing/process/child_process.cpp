/*
 * Starts programs for tests as children in their own process groups, waits for them and cleans up
 * after them. A plain start sends the output to files. The display and bus starters also hand the
 * child a pipe on descriptor 3, and the line read back shows that the program is up and carries
 * its display number or address. The pid and the reaped flag decide what a later signal, wait or
 * kill may still do. The sweep at the end finds processes by an environment entry, so it also
 * reaches those that left the group.
 */
#include "testing/process/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace velnor::testing {

namespace fs = std::filesystem;

TempFolder::TempFolder(const std::string& prefix) {
  // mkdtemp overwrites the X characters in place, so it needs a writable string. If it fails,
  // path_ stays empty and the destructor removes nothing.
  std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // With ec a failed removal is reported there and not thrown, since an exception leaving a
  // destructor would end the program.
  if (!path_.empty()) fs::remove_all(path_, ec);
}

std::vector<std::string> environment_with(const std::map<std::string, std::optional<std::string>>& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    // Every name in `changes` is dropped here, so a value appended below is the only entry for its
    // name. With A set to 2 and B to none, "A=1" and "B=1" are both skipped and only "A=2" is
    // added.
    if (!changes.contains(name)) env.push_back(entry);
  }
  for (const auto& [name, value] : changes)
    if (value) env.push_back(name + "=" + *value);
  return env;
}

bool Child::start(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& out,
                  const fs::path& err, int extra_fd) {
  // The arrays only borrow the characters of `argv` and `env`, which outlive the spawn call. Both
  // must end in a null pointer.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The copy made by dup2 does not carry close-on-exec, so descriptor 3 stays open in the new
  // program even when `extra_fd` itself closes there.
  if (extra_fd >= 0) posix_spawn_file_actions_adddup2(&actions, extra_fd, 3);
  posix_spawnattr_t attrs;
  posix_spawnattr_init(&attrs);
  posix_spawnattr_setflags(&attrs, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // Group 0 gives the child a group whose id is its own pid, which is why kill_group can address
  // the group as -pid_.
  posix_spawnattr_setpgroup(&attrs, 0);
  sigset_t none;
  sigemptyset(&none);
  // A signal mask survives exec, so signals blocked in the calling thread would stay blocked in
  // the child without this.
  posix_spawnattr_setsigmask(&attrs, &none);
  sigset_t defaults;
  // Ignored signals also stay ignored across exec; these three go back to their default action.
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attrs, &defaults);
  // posix_spawn does not search PATH, and it returns the error number itself.
  const int rc = ::posix_spawn(&pid_, args[0], &actions, &attrs, args.data(), envp.data());
  posix_spawnattr_destroy(&attrs);
  posix_spawn_file_actions_destroy(&actions);
  // The pid is unspecified after a failed spawn; -1 turns signal, wait_for and kill_group into
  // no-ops.
  if (rc != 0) pid_ = -1;
  reaped_ = false;
  return rc == 0;
}

Child::~Child() { kill_group(); }

void Child::signal(int sig) const {
  // Once the child is reaped its pid may belong to another process, so nothing is sent. The signal
  // goes to the child alone, not to its group.
  if (pid_ > 0 && !reaped_) ::kill(pid_, sig);
}

// The status is handed out once: after a successful wait, waitpid finds no such child and a
// further call gives none.
std::optional<int> Child::wait_for(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return std::nullopt;
  const auto end = Clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      reaped_ = true;
      return status;
    }
    if (done < 0 && errno != EINTR) return std::nullopt;
    // The deadline is checked after waitpid, so even a limit of zero looks at the child once.
    if (Clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(20ms);
  }
}

void Child::kill_group() {
  if (pid_ <= 0) return;
  ::kill(-pid_, SIGKILL);
  // wait_for may have reaped the child already. Otherwise this blocking wait collects it, as
  // SIGKILL cannot be caught or ignored.
  if (!reaped_) {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    reaped_ = true;
  }
  // Makes a second call do nothing, including the destructor's after an explicit kill.
  pid_ = -1;
}

namespace {

/// Starts `argv` with a pipe on descriptor 3 and reads the one line the child writes there.
std::optional<std::string> start_with_line(Child& child, const std::vector<std::string>& argv,
                                           const fs::path& folder, const std::string& name, std::string& line) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::string("pipe: ") + std::strerror(errno);
  // The write end must not already be descriptor 3: dup2 onto itself would keep close-on-exec.
  const int write_fd = ::fcntl(fds[1], F_DUPFD_CLOEXEC, 10);
  ::close(fds[1]);
  fds[1] = write_fd;
  const bool started = child.start(argv, environment_with({}), folder / (name + ".out"), folder / (name + ".err"),
                                   fds[1]);
  ::close(fds[1]);
  if (!started) {
    ::close(fds[0]);
    return argv[0] + " cannot be started";
  }
  // The parent's copies of the write end are closed by now, so a child that exits without writing
  // ends the loop with end of file.
  char c;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  ::close(fds[0]);
  if (line.empty()) return argv[0] + " did not start: " + read_text(folder / (name + ".err"));
  return std::nullopt;
}

bool executable(const char* path) { return ::access(path, X_OK) == 0; }

}  // namespace

std::optional<std::string> VirtualDisplay::start(const fs::path& folder, const std::string& xvfb_program) {
  if (!executable(xvfb_program.c_str())) return "Xvfb is not installed (Debian package xvfb)";
  std::string number;
  if (auto e = start_with_line(xvfb, {xvfb_program, "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten",
                                      "tcp", "-noreset"},
                               folder, "xvfb", number))
    return e;
  // Xvfb picks a free number itself and writes it to descriptor 3; "99" becomes ":99".
  display = ":" + number;
  return std::nullopt;
}

std::optional<std::string> PrivateBus::start(const fs::path& folder, const std::string& daemon_program) {
  if (!executable(daemon_program.c_str())) return "dbus-daemon is not installed (Debian package dbus)";
  const fs::path config = folder / "bus.conf";
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // the daemon reads it.
  std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><type>session</type><listen>unix:dir="
                        << folder.string()
                        << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                           "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                           "<allow own=\"*\"/></policy></busconfig>\n";
  // With --nofork the daemon stays the direct child, so its pid and group are the ones Child ends.
  return start_with_line(daemon,
                         {daemon_program, "--config-file=" + config.string(), "--nofork", "--print-address=3"},
                         folder, "bus", address);
}

std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  for (;;) {
    // The condition is tested before the clock, so it runs at least once, and once more after the
    // last sleep.
    if (done()) return true;
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(50ms);
  }
}

std::vector<pid_t> processes_with_environment(const std::string& entry) {
  std::vector<pid_t> found;
  std::error_code ec;
  for (const auto& proc : fs::directory_iterator("/proc", ec)) {
    const std::string name = proc.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    if (pid == ::getpid()) continue;
    // An unreadable environ gives "" and so no match.
    const std::string environ_text = read_text(proc.path() / "environ");
    std::size_t at = 0;
    while (at < environ_text.size()) {
      const std::size_t end = environ_text.find('\0', at);
      const std::string_view one(environ_text.data() + at, (end == std::string::npos ? environ_text.size() : end) - at);
      // Entries are separated by NUL and compared whole, so "A=1" does not match "A=10".
      if (one == entry) {
        found.push_back(pid);
        break;
      }
      if (end == std::string::npos) break;
      at = end + 1;
    }
  }
  return found;
}

void kill_processes(const std::vector<pid_t>& pids) {
  for (const pid_t pid : pids) ::kill(pid, SIGKILL);
}

std::string describe_status(std::optional<int> status) {
  if (!status) return "still running";
  // The status is encoded, not a plain exit code: on Linux 256 reads as exit status 1, and 9 as
  // ended by signal 9.
  if (WIFEXITED(*status)) return "exit status " + std::to_string(WEXITSTATUS(*status));
  if (WIFSIGNALED(*status)) return std::string("ended by signal ") + strsignal(WTERMSIG(*status));
  return "status " + std::to_string(*status);
}

}  // namespace velnor::testing
