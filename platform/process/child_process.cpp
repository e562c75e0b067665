/*
 * Starts children with posix_spawn, follows them through a pidfd and collects their status and
 * output. spawn makes the pipes, queues the child's setup and gives the parent's ends to a
 * ChildProcess. The rest turns on status_: once it is set, try_reap and reap answer from it, kill
 * sends nothing and the destructor has no child left to end. run_to_exit builds on these with a
 * single poll loop over the output pipes and the pidfd.
 */
#include "platform/process/child_process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
// glibc 2.36 declares these without C linkage.
extern "C" {
#include <sys/pidfd.h>
}
#include <sys/wait.h>
#include <unistd.h>

#include "base/text.h"

extern char** environ;

namespace velnor::platform {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  // Without this test, a self-move would close the very descriptor it is meant to keep.
  if (this != &other) {
    reset();
    fd_ = other.release();
  }
  return *this;
}

int UniqueFd::release() noexcept {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void UniqueFd::reset() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool ProcessKiller::kill() const noexcept {
  return pidfd_ && ::pidfd_send_signal(pidfd_.get(), SIGKILL, nullptr, 0) == 0;
}

namespace {

// A pipe whose two ends close on exec; the child's end is placed on its stream by dup2, which clears it.
struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

Result<Pipe, std::string> make_pipe() {
  // pipe2 sets close-on-exec as the pipe is made, leaving no moment in which another thread's
  // spawn could inherit the ends.
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return unexpected(errno_text(errno));
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// The file actions and attributes of one spawn, released on every exit.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Connects the child's stream `target` to /dev/null or to its end of `pipe`.
int connect_stream(SpawnSetup& setup, int target, Stdio mode, const Pipe* pipe, bool child_reads) {
  if (mode == Stdio::Null)
    return posix_spawn_file_actions_addopen(&setup.actions, target, "/dev/null", child_reads ? O_RDONLY : O_WRONLY,
                                            0);
  // A child that reads gets the read end (stdin), one that writes the write end (stdout, stderr).
  // `pipe` may be null only in Null mode, which has returned above.
  const int end = child_reads ? pipe->read.get() : pipe->write.get();
  return posix_spawn_file_actions_adddup2(&setup.actions, end, target);
}

// Builds the null-terminated array that posix_spawn expects. The pointers borrow from `texts`,
// which must outlive the array and stay unchanged.
std::vector<char*> pointers(const std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (const auto& t : texts) out.push_back(const_cast<char*>(t.c_str()));
  out.push_back(nullptr);
  return out;
}

ExitStatus status_of(int wait_status) {
  // The two cases need different macros: a child killed by SIGKILL gives {true, 9}, one that calls
  // exit(3) gives {false, 3}.
  if (WIFSIGNALED(wait_status)) return ExitStatus{true, WTERMSIG(wait_status)};
  return ExitStatus{false, WEXITSTATUS(wait_status)};
}

}  // namespace

Result<ChildProcess, std::string> ChildProcess::spawn(const SpawnOptions& options) {
  std::optional<Pipe> in, out, err;
  const std::pair<Stdio, std::optional<Pipe>*> streams[] = {
      {options.stdin_mode, &in}, {options.stdout_mode, &out}, {options.stderr_mode, &err}};
  // If a later pipe cannot be made, the earlier ones close as their optionals go out of scope.
  for (auto [mode, slot] : streams) {
    if (mode != Stdio::Pipe) continue;
    auto made = make_pipe();
    if (!made) return unexpected(std::move(made).error());
    *slot = std::move(*made);
  }

  SpawnSetup setup;
  // File actions run in the child in the order they are added: the streams are placed first, and
  // closing all higher descriptors comes last, since it would take the pipe ends that dup2 still
  // needs. `rc` keeps the first error and skips the remaining steps.
  int rc = connect_stream(setup, STDIN_FILENO, options.stdin_mode, in ? &*in : nullptr, true);
  if (rc == 0) rc = connect_stream(setup, STDOUT_FILENO, options.stdout_mode, out ? &*out : nullptr, false);
  if (rc == 0) rc = connect_stream(setup, STDERR_FILENO, options.stderr_mode, err ? &*err : nullptr, false);
  if (rc == 0 && !options.working_dir.empty())
    rc = posix_spawn_file_actions_addchdir_np(&setup.actions, options.working_dir.c_str());
  // Nothing of the parent's but the three streams reaches the child.
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
  sigset_t empty, defaults;
  sigemptyset(&empty);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  if (rc == 0) rc = posix_spawnattr_setsigmask(&setup.attributes, &empty);
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
  // The mask and the default signals set above take effect only with these flags.
  if (rc == 0) rc = posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // The posix_spawn functions return the error number instead of setting errno, hence `rc` here.
  if (rc != 0) return unexpected(errno_text(rc));

  std::vector<std::string> argv_texts;
  argv_texts.reserve(options.args.size() + 1);
  argv_texts.push_back(options.program);
  argv_texts.insert(argv_texts.end(), options.args.begin(), options.args.end());
  // Taken once argv_texts is complete, because adding strings later could move them and leave the
  // pointers dangling.
  auto argv = pointers(argv_texts);
  auto envp = pointers(options.environment);

  pid_t pid = -1;
  // With search_path set, "tool" is looked up in PATH, but "bin/tool" is run as a path.
  const bool search = options.search_path && options.program.find('/') == std::string::npos;
  rc = search ? ::posix_spawnp(&pid, options.program.c_str(), &setup.actions, &setup.attributes, argv.data(), envp.data())
              : ::posix_spawn(&pid, options.program.c_str(), &setup.actions, &setup.attributes, argv.data(), envp.data());
  if (rc != 0) return unexpected(errno_text(rc));

  ChildProcess child;
  child.pid_ = pid;
  const int pidfd = ::pidfd_open(pid, 0);
  if (pidfd < 0) {
    // errno is saved before the cleanup calls can overwrite it. The child is killed and waited for
    // here, as there is no pidfd to hold it by.
    const int e = errno;
    ::kill(pid, SIGKILL);
    int ignored = 0;
    while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
    }
    // Marks the child as reaped, so the destructor does not wait a second time for a pid that may
    // by now belong to another process.
    child.status_ = ExitStatus{true, SIGKILL};
    return unexpected(errno_text(e));
  }
  child.pidfd_ = UniqueFd(pidfd);
  // Only the parent's ends move out. The child's ends close when spawn returns; a write end left
  // open here would keep reads of the child's output from reaching end of file.
  if (in) child.stdin_ = std::move(in->write);
  if (out) child.stdout_ = std::move(out->read);
  if (err) child.stderr_ = std::move(err->read);
  return child;
}

// The source is left with pid -1 and no status, so its destructor does not touch the child.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::move(other.pidfd_)),
      stdin_(std::move(other.stdin_)),
      stdout_(std::move(other.stdout_)),
      stderr_(std::move(other.stderr_)),
      status_(std::exchange(other.status_, std::nullopt)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // A child still held here is killed and reaped before the new one is taken over, so the
    // assignment can block until it has ended.
    end();
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::move(other.pidfd_);
    stdin_ = std::move(other.stdin_);
    stdout_ = std::move(other.stdout_);
    stderr_ = std::move(other.stderr_);
    status_ = std::exchange(other.status_, std::nullopt);
  }
  return *this;
}

ChildProcess::~ChildProcess() { end(); }

void ChildProcess::end() noexcept {
  // Skips an empty or moved-from handle and a child that was already reaped.
  if (pid_ > 0 && !status_) {
    kill();
    (void)reap();
  }
  pid_ = -1;
}

Result<ProcessKiller, std::string> ChildProcess::killer() const {
  // A duplicate refers to the same process but has its own lifetime, so the killer keeps working
  // after this handle has closed its pidfd.
  const int fd = ::fcntl(pidfd_.get(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return unexpected(errno_text(errno));
  return ProcessKiller(UniqueFd(fd));
}

bool ChildProcess::kill() noexcept {
  if (status_ || !pidfd_) return false;
  return ::pidfd_send_signal(pidfd_.get(), SIGKILL, nullptr, 0) == 0;
}

Result<std::optional<ExitStatus>, std::string> ChildProcess::try_reap() {
  // The stored status must answer repeated calls, since a child can be waited for only once.
  if (status_) return status_;
  int wait_status = 0;
  for (;;) {
    const pid_t got = ::waitpid(pid_, &wait_status, WNOHANG);
    if (got == pid_) break;
    // Zero from WNOHANG means the child is still running.
    if (got == 0) return std::optional<ExitStatus>();
    if (errno != EINTR) return unexpected(errno_text(errno));
  }
  status_ = status_of(wait_status);
  return status_;
}

Result<ExitStatus, std::string> ChildProcess::reap() {
  if (status_) return *status_;
  int wait_status = 0;
  // Blocks until the child ends; a wait interrupted by a signal is started again.
  while (::waitpid(pid_, &wait_status, 0) < 0) {
    if (errno != EINTR) return unexpected(errno_text(errno));
  }
  status_ = status_of(wait_status);
  return *status_;
}

Result<RunOutput, std::string> run_to_exit(const SpawnOptions& options, std::chrono::milliseconds limit,
                                           std::size_t output_limit) {
  auto spawned = ChildProcess::spawn(options);
  if (!spawned) return unexpected(std::move(spawned).error());
  ChildProcess& child = *spawned;
  UniqueFd out = child.take_stdout();
  UniqueFd err = child.take_stderr();
  child.take_stdin().reset();  // the child reads the end of its input at once

  RunOutput run;
  // A steady clock keeps changes to the system time from stretching or cutting the limit.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool exited = false;
  char buffer[8192];
  auto drain = [&](UniqueFd& fd, std::string& into) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    // End of file and read errors both close the descriptor, which takes the stream out of the
    // poll loop.
    if (n <= 0) {
      fd.reset();
      return;
    }
    // Bytes past the limit are read but dropped, so the child can go on writing. With a limit of
    // 10 and 8 bytes kept, a read of 5 adds 2.
    const std::size_t room = output_limit > into.size() ? output_limit - into.size() : 0;
    into.append(buffer, std::min(room, static_cast<std::size_t>(n)));
  };

  // The loop goes on after the exit, because the pipes may still hold output that has not been
  // read.
  while (!exited || out || err) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The cast truncates, so less than a millisecond left already counts as past the limit.
    if (left.count() <= 0) break;
    pollfd fds[3];
    nfds_t n = 0;
    // Positions shift as streams close: with out gone, err sits at 0 and the pidfd at 1. An index
    // of -1 marks an entry that was not polled.
    const int out_at = out ? static_cast<int>(n) : -1;
    if (out) fds[n++] = pollfd{out.get(), POLLIN, 0};
    const int err_at = err ? static_cast<int>(n) : -1;
    if (err) fds[n++] = pollfd{err.get(), POLLIN, 0};
    const int exit_at = !exited ? static_cast<int>(n) : -1;
    if (!exited) fds[n++] = pollfd{child.pidfd(), POLLIN, 0};
    // One wait lasts at most a minute, which also keeps the value within int. With 90,000 ms left,
    // poll gets 60,000 and the next round the remainder.
    const int ready = ::poll(fds, n, static_cast<int>(std::min<std::int64_t>(left.count(), 60'000)));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return unexpected(errno_text(errno));
    }
    // Any event counts, not just POLLIN: a closed write end may report only POLLHUP, and drain has
    // to run to see the end of file.
    if (out_at >= 0 && fds[out_at].revents != 0) drain(out, run.out);
    if (err_at >= 0 && fds[err_at].revents != 0) drain(err, run.err);
    if (exit_at >= 0 && fds[exit_at].revents != 0) {
      auto status = child.try_reap();
      if (!status) return unexpected(std::move(status).error());
      if (*status) {
        exited = true;
        run.status = **status;
      }
    }
  }
  // Past the limit: a child still running is killed (the handle's end reaps it) and has no status. One that
  // has exited keeps its status even when something it left behind holds its pipes open.
  if (!exited) {
    // The status of this reap is discarded, so run.status stays empty and tells the caller that
    // time ran out.
    child.kill();
    (void)child.reap();
  }
  return run;
}

std::vector<std::string> environment_without(std::span<const std::string_view> drop) {
  std::vector<std::string> out;
  // environ itself can be null, for instance after clearenv, so it is tested as well as the
  // entries.
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string_view entry(*e);
    // "PATH=/bin" gives the name "PATH". Names must match in full, and an entry without "=" is
    // compared whole.
    const std::string_view name = entry.substr(0, entry.find('='));
    if (std::find(drop.begin(), drop.end(), name) != drop.end()) continue;
    out.emplace_back(entry);
  }
  return out;
}

}  // namespace velnor::platform
