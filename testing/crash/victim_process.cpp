/*
 * Runs the harness's child process and talks to it over two pipes. start spawns it and waits for
 * its first notice; from then on post writes numbered commands, while a reader thread sorts the
 * child's output lines into answers, notices and send events. These and the end-of-output flag are
 * shared under mutex_, and changed_ wakes whoever waits for them. Every ending goes through reap,
 * which records how the child ended, closes its input and joins the reader, so the next start
 * finds no thread running.
 */
#include "testing/crash/victim_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

extern char** environ;

namespace velnor::crash {

namespace {

using Clock = std::chrono::steady_clock;

// A pipe may take only part of the text, so the rest is written in further rounds.
void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the child is gone: its answers never come
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

VictimProcess::~VictimProcess() { kill(); }

std::optional<std::string> VictimProcess::start(const VictimStart& how, std::chrono::milliseconds limit) {
  kill();  // a child of an earlier start ends first
  int to_child[2];
  int from_child[2];
  // Close-on-exec keeps the pipes' original descriptors out of the child; the copies that dup2
  // makes on standard input and output lack the flag and survive.
  if (::pipe2(to_child, O_CLOEXEC) != 0) return std::string("pipe: ") + std::strerror(errno);
  if (::pipe2(from_child, O_CLOEXEC) != 0) {
    ::close(to_child[0]);
    ::close(to_child[1]);
    return std::string("pipe: ") + std::strerror(errno);
  }
  std::vector<std::string> argv = {how.program.string(), "--child", "--url", how.url, "--dir", how.dir.string(),
                                   "--key", how.key};
  if (!how.arm.empty()) {
    argv.push_back("--arm");
    argv.push_back(how.arm);
  }
  if (how.as_user) {
    argv.push_back("--as-user");
    argv.push_back(std::to_string(*how.as_user));
  }
  if (!how.power_cut.empty()) {
    argv.push_back("--power-cut");
    argv.push_back(how.power_cut.string());
    if (how.refuse_checkpoint_sync) argv.push_back("--refuse-checkpoint-sync");
  }
  // The pointers are taken only once argv is complete, since a later push_back could move the
  // strings they point into.
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, how.log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  const int spawned = ::posix_spawn(&pid_, cargv[0], &actions, nullptr, cargv.data(), environ);
  // The child's ends are closed here whether or not the spawn worked. If the parent kept the write
  // end of from_child, read_loop would never see the end of the output.
  posix_spawn_file_actions_destroy(&actions);
  ::close(to_child[0]);
  ::close(from_child[1]);
  if (spawned != 0) {
    ::close(to_child[1]);
    ::close(from_child[0]);
    pid_ = -1;
    // posix_spawn returns the error number itself, so the text comes from spawned and not from
    // errno.
    return std::string("spawn: ") + std::strerror(spawned);
  }
  in_ = to_child[1];
  {
    std::lock_guard lock(mutex_);
    // Answers and notices belong to one life and are dropped. The told send events stay, and next_
    // is not reset, so a command number is not used again in a later life.
    answers_.clear();
    notes_.clear();
    eof_ = false;
  }
  killed_by_ = -1;
  exit_code_ = -1;
  reader_ = std::thread([this, fd = from_child[0]] { read_loop(fd); });

  std::unique_lock lock(mutex_);
  const bool settled = changed_.wait_for(lock, limit, [&] {
    if (eof_) return true;
    for (const auto& n : notes_)
      if (n == "started" || n.starts_with("start-failed")) return true;
    return false;
  });
  // The notices are looked at before settled, so a child that gave its reason and then exited is
  // reported with that reason. After a failure here pid_ may still be set; the next kill collects
  // the child.
  for (const auto& n : notes_) {
    if (n == "started") return std::nullopt;
    if (n.starts_with("start-failed")) return n;
  }
  return settled ? std::string("the child died before it started") : std::string("the child did not start in time");
}

void VictimProcess::read_loop(int fd) {
  std::string pending;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buf, static_cast<std::size_t>(n));
    // One read may bring several lines or part of one; an unfinished line stays in pending for the
    // next read.
    for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      std::lock_guard lock(mutex_);
      if (line.starts_with("! not-delivered ") || line.starts_with("! sent ")) {
        // The events of its sends, kept over all its lives.
        const std::string id = line.substr(line.rfind(' ') + 1);
        const bool sent = line.starts_with("! sent ");
        std::set<std::string>& told = sent ? sent_ : not_delivered_;
        // insert succeeds only the first time an id is told on this side, so an id told both ways
        // enters told_both_ once, when its second kind of event arrives, even if events repeat.
        if (told.insert(id).second && (sent ? not_delivered_ : sent_).contains(id)) told_both_.push_back(id);
      } else if (line.starts_with("! ")) {
        notes_.push_back(line.substr(2));
      } else {
        const auto space = line.find(' ');
        int number = -1;
        std::from_chars(line.data(), line.data() + std::min(space, line.size()), number);
        std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
        Answer a;
        // "7 ok yes" gives number 7, ok set and the text "yes"; a bare "7 ok" gives an empty text.
        // For "7 err no database" the text is cut again after "err ", leaving "no database".
        a.ok = rest == "ok" || rest.starts_with("ok ");
        a.text = rest.size() > 3 ? rest.substr(3) : std::string();
        if (!a.ok && rest.starts_with("err ")) a.text = rest.substr(4);
        answers_[number] = std::move(a);
      }
      changed_.notify_all();
    }
  }
  ::close(fd);
  std::lock_guard lock(mutex_);
  eof_ = true;
  changed_.notify_all();
}

// A number is handed out even when there is no child to write to; wait on it then ends without an
// answer.
int VictimProcess::post(const std::string& command) {
  const int n = ++next_;
  if (in_ >= 0) write_all(in_, std::to_string(n) + " " + command + "\n");
  return n;
}

bool VictimProcess::answered(int n) {
  std::lock_guard lock(mutex_);
  return answers_.contains(n);
}

std::optional<Answer> VictimProcess::wait(int n, std::chrono::milliseconds limit, const std::function<void()>& meanwhile) {
  const auto end = Clock::now() + limit;
  std::unique_lock lock(mutex_);
  for (;;) {
    // Answers are looked up before eof_, so one that arrived just before the child died is still
    // returned. It stays in the map, and waiting again for the same number finds it.
    if (auto it = answers_.find(n); it != answers_.end()) return it->second;
    if (eof_ || Clock::now() >= end) return std::nullopt;
    if (meanwhile) {
      // meanwhile runs without the lock, so the reader can go on storing lines and the callback
      // may use methods that lock mutex_. A notification may pass unseen during that time, hence
      // the second look before sleeping.
      lock.unlock();
      meanwhile();
      lock.lock();
      if (answers_.contains(n) || eof_) continue;
    }
    // The short limit brings meanwhile round again about every 5 ms, even when the child says
    // nothing.
    changed_.wait_for(lock, std::chrono::milliseconds(5));
  }
}

std::optional<Answer> VictimProcess::call(const std::string& command, std::chrono::milliseconds limit,
                                          const std::function<void()>& meanwhile) {
  return wait(post(command), limit, meanwhile);
}

// Without block, a child still running makes waitpid return 0 and nothing changes. Callers must
// not hold mutex_: read_loop takes it before it ends, and the join would wait forever.
void VictimProcess::reap(bool block) {
  if (pid_ < 0) return;
  int status = 0;
  const pid_t r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  if (r != pid_) return;
  if (WIFSIGNALED(status)) killed_by_ = WTERMSIG(status);
  if (WIFEXITED(status)) exit_code_ = WEXITSTATUS(status);
  pid_ = -1;
  if (in_ >= 0) {
    ::close(in_);
    in_ = -1;
  }
  if (reader_.joinable()) reader_.join();
}

bool VictimProcess::alive() {
  bool closed = false;
  {
    std::lock_guard lock(mutex_);
    closed = eof_;
  }
  // Its output closes as it dies: the end follows at once.
  reap(closed);
  // pid_ is cleared only by a successful reap, so this also tells whether the exit status has been
  // collected.
  return pid_ >= 0;
}

void VictimProcess::kill() {
  if (pid_ >= 0) ::kill(pid_, SIGKILL);
  reap(true);
}

// The limit applies twice, first to the answer and then to the exit, so a silent child may take up
// to double that before it is killed. One that ends in time keeps its own exit code, as the last
// kill then finds pid_ cleared.
void VictimProcess::quit(std::chrono::milliseconds limit) {
  if (pid_ < 0) return;
  (void)call("quit", limit);
  const auto end = Clock::now() + limit;
  while (alive() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  kill();
}

// Covers the current life only, since start clears the notices. "unreadable c1 bob" is returned as
// "c1 bob".
std::vector<std::string> VictimProcess::unreadable() {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& n : notes_)
    if (n.starts_with("unreadable ")) out.push_back(n.substr(11));
  return out;
}

std::set<std::string> VictimProcess::not_delivered() {
  std::lock_guard lock(mutex_);
  return not_delivered_;
}

bool VictimProcess::told_sent(const std::string& id) {
  std::lock_guard lock(mutex_);
  return sent_.contains(id);
}

std::vector<std::string> VictimProcess::sent_and_not_delivered() {
  std::lock_guard lock(mutex_);
  return told_both_;
}

}  // namespace velnor::crash
