#pragma once
// The parent's side of the crash harness's child (victim.h): starts it on a profile folder, writes its
// commands, collects its answers and its own lines on a reader thread, and kills it.
//
// Threading: one thread drives it; the reader thread only fills the answers under the lock.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace velnor::crash {

struct VictimStart {
  std::filesystem::path program;  // this harness's own program
  std::string url;
  std::filesystem::path dir;
  std::string key;
  std::string arm;  // "POINT:N" to arm at start, or empty
  std::filesystem::path log;  // the child's standard error
  std::optional<unsigned> as_user;  // a user id the child takes before anything else (a root harness)
  std::filesystem::path power_cut;  // the power cut's journal: the child runs over its file layer (power_cut.h)
  bool refuse_checkpoint_sync = false;
};

/// A command's answer: whether it succeeded, and its text.
struct Answer {
  bool ok = false;
  std::string text;
};

class VictimProcess {
 public:
  VictimProcess() = default;
  ~VictimProcess();
  VictimProcess(const VictimProcess&) = delete;
  VictimProcess& operator=(const VictimProcess&) = delete;

  /// Starts the child and waits until it says it started; the reason when it does not (its database would
  /// not open, it died).
  std::optional<std::string> start(const VictimStart& how, std::chrono::milliseconds limit);
  /// Writes one command; its number, for wait(). A dead child takes the command and never answers.
  int post(const std::string& command);
  /// The answer to command `n`, waiting at most `limit` and calling `meanwhile` between looks; none when the
  /// child died (or the time ran out) first.
  std::optional<Answer> wait(int n, std::chrono::milliseconds limit, const std::function<void()>& meanwhile = {});
  /// post() and wait() in one.
  std::optional<Answer> call(const std::string& command, std::chrono::milliseconds limit,
                             const std::function<void()>& meanwhile = {});
  /// Whether the answer to `n` is in.
  bool answered(int n);
  /// Whether the child still runs (reaps it when it has ended).
  bool alive();
  /// How it ended: a signal number, or -1 for an exit (or while it runs).
  int killed_by() const { return killed_by_; }
  int exit_code() const { return exit_code_; }
  /// SIGKILL, then reaped. Nothing when it has ended already.
  void kill();
  /// Asks it to quit and waits for its end (then kills it, if it lingers).
  void quit(std::chrono::milliseconds limit);
  /// The "! unreadable" lines it wrote, in order.
  std::vector<std::string> unreadable();
  /// The messages it was told were not delivered ("! not-delivered CONV ID"), over all its lives.
  std::set<std::string> not_delivered();
  /// The messages it was told were both sent ("! sent CONV ID") and not delivered, over all its lives, in
  /// the order the second of the two came: none in a passing run.
  std::vector<std::string> sent_and_not_delivered();
  /// Whether it was told the message of `id` was sent, in any of its lives.
  bool told_sent(const std::string& id);

 private:
  void read_loop(int fd);
  void reap(bool block);

  pid_t pid_ = -1;
  int in_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<int, Answer> answers_;
  std::vector<std::string> notes_;
  std::set<std::string> not_delivered_;  // message ids; a restart forgets none
  std::set<std::string> sent_;           // message ids told sent; a restart forgets none
  std::vector<std::string> told_both_;
  bool eof_ = false;
  int next_ = 0;
  int killed_by_ = -1;
  int exit_code_ = -1;
};

}  // namespace velnor::crash
