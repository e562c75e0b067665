#include "testing/crash/victim.h"

#include <poll.h>
#include <signal.h>
#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/crash_point.h"
#include "native/sqlcipher/backup.h"
#include "testing/crash/group_state.h"
#include "testing/crash/power_cut.h"
#include "testing/crash/stored_messages.h"
#include "testing/crash/world_texts.h"
#include "testing/e2e/e2e_client.h"

namespace velnor::crash {

namespace {

using namespace std::chrono_literals;

// The armed crash point: the process ends at the passage that brings the count to zero.
std::atomic<int> armed_point{-1};
std::atomic<long> passages_left{0};

void trace(std::string line);

void on_crash_point(CrashPoint p) {
  if (armed_point.load(std::memory_order_relaxed) != static_cast<int>(p)) return;
  if (passages_left.fetch_sub(1) != 1) return;
  trace("dies at " + std::string(crash_point_name(p)));
  ::raise(SIGKILL);
}

bool arm(std::string_view point, std::string_view count) {
  const auto named = crash_point_named(point);
  long n = 0;
  auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), n);
  if (!named || ec != std::errc{} || end != count.data() + count.size() || n < 1) return false;
  passages_left.store(n);
  armed_point.store(static_cast<int>(*named));
  set_crash_handler(&on_crash_point);
  return true;
}

/// A limit on the size of every file this process writes from now on, or none. Only the soft limit
/// moves, so that a later call can lift it again; SIGXFSZ is ignored, so a write past it fails with EFBIG.
bool limit_file_size(std::optional<rlim_t> bytes) {
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit now{};
  if (::getrlimit(RLIMIT_FSIZE, &now) != 0) return false;
  now.rlim_cur = bytes ? std::min(*bytes, now.rlim_max) : now.rlim_max;
  return ::setrlimit(RLIMIT_FSIZE, &now) == 0;
}

/// Descriptors the parent left open (its sockets, its databases) must not outlive it in this child.
void close_inherited_descriptors() {
  std::vector<int> open;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    int fd = -1;
    const std::string name = entry.path().filename().string();
    auto [end, err] = std::from_chars(name.data(), name.data() + name.size(), fd);
    if (err == std::errc{} && fd > 2) open.push_back(fd);
  }
  for (int fd : open) ::close(fd);  // the iterator's own descriptor is among them, closed after the walk
}

void say(std::string line) {
  line.push_back('\n');
  std::string_view rest = line;
  while (!rest.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ::_exit(4);  // the parent is gone
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

/// One line of the trace the child writes to its standard error (its log, kept by the parent for the
/// life), stamped with the wall clock: what it served and answered, and what its core told it.
void trace(std::string line) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch()).count();
  line = std::to_string(ms) + " " + line + "\n";
  std::string_view rest = line;
  while (!rest.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

/// Says `line` to the parent and writes it to the trace.
void tell(std::string line) {
  trace(line);
  say(std::move(line));
}

std::vector<std::string> words(std::string_view line) {
  std::vector<std::string> out;
  std::istringstream in{std::string(line)};
  for (std::string w; in >> w;) out.push_back(std::move(w));
  return out;
}

/// Lines from standard input, waiting at most `wait` for more.
class LineReader {
 public:
  std::optional<std::string> next(std::chrono::milliseconds wait) {
    if (auto line = take()) return line;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return std::nullopt;
    char buf[4096];
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n == 0) closed_ = true;
    if (n > 0) pending_.append(buf, static_cast<std::size_t>(n));
    return take();
  }
  bool closed() const { return closed_; }

 private:
  std::optional<std::string> take() {
    const auto end = pending_.find('\n');
    if (end == std::string::npos) return std::nullopt;
    std::string line = pending_.substr(0, end);
    pending_.erase(0, end + 1);
    return line;
  }
  std::string pending_;
  bool closed_ = false;
};

struct Args {
  std::string url;
  std::filesystem::path dir;
  std::string key;
  std::string arm;
  std::optional<unsigned> as_user;
  std::filesystem::path power_cut_journal;  // the power cut's file layer keeps what it needs here
  bool refuse_checkpoint_sync = false;
};

std::optional<Args> parse(int argc, char** argv) {
  Args a;
  for (int i = 0; i < argc; ++i) {
    const std::string_view k = argv[i];
    if (k == "--refuse-checkpoint-sync") {
      a.refuse_checkpoint_sync = true;
      continue;
    }
    if (i + 1 >= argc) return std::nullopt;
    if (k == "--url") a.url = argv[i + 1];
    else if (k == "--dir") a.dir = argv[i + 1];
    else if (k == "--key") a.key = argv[i + 1];
    else if (k == "--arm") a.arm = argv[i + 1];
    else if (k == "--power-cut") a.power_cut_journal = argv[i + 1];
    else if (k == "--as-user") {
      unsigned uid = 0;
      const std::string_view v = argv[i + 1];
      auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), uid);
      if (ec != std::errc{} || end != v.data() + v.size()) return std::nullopt;
      a.as_user = uid;
    } else return std::nullopt;
    ++i;
  }
  if (a.url.empty() || a.dir.empty() || a.key.empty()) return std::nullopt;
  return a;
}

class Victim {
 public:
  explicit Victim(e2e::E2eClient& client, std::string key) : client_(client), key_(std::move(key)) {}

  /// Reports what the core showed as undecryptable since the last call.
  void report_events() {
    const auto& events = client_.events();
    for (; seen_ < events.size(); ++seen_) {
      const auto* m = events[seen_].get_if<CoreEvent::Message>();
      if (m && m->undecryptable) tell("! unreadable " + m->conversation + " " + m->message.sender);
      if (m && !m->undecryptable)
        trace("message " + m->conversation + " " + m->message.id + " from " + m->message.sender + " at " +
              std::to_string(m->message.sent_at) + " \"" + m->message.body + "\"");
      if (const auto* n = events[seen_].get_if<CoreEvent::NotDelivered>())
        tell("! not-delivered " + n->conversation + " " + n->message_id);
      if (const auto* s = events[seen_].get_if<CoreEvent::Sent>()) tell("! sent " + s->conversation + " " + s->message_id);
    }
  }

  /// A link that ended is taken up again, as the shell's interface does.
  void take_up_link() {
    if (client_.call<commands::ConnectionClosed>().value_or(false)) (void)client_.call<commands::Reconnect>();
  }

  /// The answer to one command, "ok …" or "err …".
  std::string serve(const std::vector<std::string>& w) {
    const std::string& verb = w[0];
    const auto arg = [&](std::size_t i) -> std::string { return i < w.size() ? w[i] : std::string(); };
    if (verb == "register") return text_of(client_.call<commands::SubmitRegistration>(arg(1), std::string("desk")));
    if (verb == "resume") {
      auto r = client_.call<commands::Resume>();
      if (!r) return "err " + r.error();
      return "ok " + r->value_or("none");
    }
    if (verb == "dm") return text_of(client_.call<commands::OpenDm>(arg(1), std::string()));
    if (verb == "channel") return text_of(client_.call<commands::CreateChannel>(arg(1), std::string()));
    if (verb == "add") return done(client_.call<commands::AddToChannel>(arg(1), arg(2)));
    if (verb == "offboard") return done(client_.call<commands::Offboard>(arg(1), arg(2)));
    if (verb == "send") return text_of(send_as_user(arg(1), [&] { return client_.call<commands::SendMessage>(arg(1), arg(2)); }));
    if (verb == "edit" || verb == "delete") {
      // The victim's own message of that body (the harness gives every message one of its own).
      auto listed = client_.call<commands::ListMessages>(arg(1));
      if (!listed) return "err " + listed.error();
      const auto target = std::find_if(listed->begin(), listed->end(), [&](const WireMessage& m) { return m.body == arg(2); });
      if (target == listed->end()) return "err " + std::string(kNoSuchMessage);
      const std::string id = target->id;
      if (verb == "delete")
        return text_of(send_as_user(arg(1), [&] { return client_.call<commands::DeleteMessage>(arg(1), id); }));
      return text_of(send_as_user(arg(1), [&] { return client_.call<commands::EditMessage>(arg(1), id, arg(3)); }));
    }
    if (verb == "timer") {
      std::int64_t ms = 0;
      const std::string v = arg(2);
      std::from_chars(v.data(), v.data() + v.size(), ms);
      return text_of(send_as_user(arg(1), [&] { return client_.call<commands::SetExpireTimer>(arg(1), ms); }));
    }
    if (verb == "history") {
      auto listed = client_.call<commands::ListMessages>(arg(1));
      if (!listed) return "err " + listed.error();
      std::string out = "ok";
      for (const auto& m : *listed) out += " " + m.id + "|" + m.body;
      return out;
    }
    if (verb == "copies" || verb == "twice") {
      auto db = client_.database();
      if (!db) return "err no database";
      std::string out = "ok";
      if (verb == "twice") {
        for (const std::string& t : stored_twice(*db, arg(1))) out += " " + t;
      } else {
        for (std::size_t i = 2; i < w.size(); ++i) out += " " + std::to_string(stored_copies(*db, arg(1), w[i]));
      }
      return out;
    }
    if (verb == "has") {
      auto found = client_.call<commands::LocateLocal>(arg(1), arg(2));
      if (!found) return "err " + found.error();
      return *found ? "ok yes" : "ok no";
    }
    if (verb == "members") {
      auto listed = client_.call<commands::MembersOf>(arg(1));
      if (!listed) return "err " + listed.error();
      std::vector<std::string> ids;
      for (const auto& m : *listed) ids.push_back(m.device_id);
      std::sort(ids.begin(), ids.end());
      std::string out = "ok";
      for (const auto& id : ids) out += " " + id;
      return out;
    }
    if (verb == "export") {
      auto db = client_.database();
      if (!db) return "err no database";
      auto code = native::export_backup_file(*db, key_, arg(1));
      db.reset();
      if (!code) return "err " + core_error_text(code.error());
      return "ok";
    }
    if (verb == "integrity") {
      auto db = client_.database();
      if (!db) return "err no database";
      std::string verdict;
      const int rc = db->with_connection([&](sqlite3* c) {
        return sqlite3_exec(
            c, "PRAGMA integrity_check",
            [](void* out, int, char** values, char**) {
              auto& text = *static_cast<std::string*>(out);
              if (text.empty() && values[0] != nullptr) text = values[0];
              return 0;
            },
            &verdict, nullptr);
      });
      if (rc != SQLITE_OK) return "err integrity check failed to run";
      return "ok " + verdict;
    }
    if (verb == "epoch") return "ok " + stored_group_state(client_.database(), arg(1));
    if (verb == "settle") {
      int ms = 0;
      const std::string v = arg(1);
      std::from_chars(v.data(), v.data() + v.size(), ms);
      client_.drain(std::chrono::milliseconds(ms));
      return "ok";
    }
    if (verb == "reconnect") return client_.reconnect(20s) ? "ok" : "err not connected";
    if (verb == "link") {
      std::string out = client_.call<commands::ConnectionClosed>().value_or(true) ? "ok closed" : "ok open";
      out += ", " + std::to_string(client_.poll_failures()) + " polls failed";
      if (client_.poll_failures() > 0) out += " (the last: " + client_.last_poll_failure() + ")";
      return out;
    }
    if (verb == "metrics") {
      auto m = client_.call<commands::Metrics>();
      if (!m) return "err " + m.error();
      return "ok undecryptable=" + std::to_string(m->undecryptable) + " welcome_failed=" +
             std::to_string(m->welcome_failed) + " unsupported=" + std::to_string(m->unsupported);
    }
    if (verb == "arm") return arm(arg(1), arg(2)) ? "ok" : "err unknown crash point";
    if (verb == "cut") {
      long n = 0;
      const std::string v = arg(2);
      std::from_chars(v.data(), v.data() + v.size(), n);
      return arm_power_cut(arg(1), n) ? "ok" : "err no power cut " + arg(1);
    }
    if (verb == "unsettled") {
      auto db = client_.database();
      if (!db) return "err no database";
      return "ok " + stored_unsettled(*db);
    }
    if (verb == "position") {
      auto db = client_.database();
      if (!db) return "err no database";
      return "ok " + std::to_string(stored_stream_position(*db, arg(1)));
    }
    if (verb == "fsize") {
      std::optional<rlim_t> bytes;
      if (arg(1) != "none") {
        unsigned long long n = 0;
        const std::string v = arg(1);
        std::from_chars(v.data(), v.data() + v.size(), n);
        bytes = static_cast<rlim_t>(n);
      }
      return limit_file_size(bytes) ? "ok" : "err setrlimit";
    }
    return "err unknown verb " + verb;
  }

 private:
  /// Sends what `send` sends into `conv` as the user does: the send gate opened first, and a passing
  /// refusal tried again.
  template <class Send>
  auto send_as_user(const std::string& conv, const Send& send) -> decltype(send()) {
    // The gate may wait for attestations the server sends; a link that ended meanwhile is taken up
    // again, as the interface does beside the user's typing.
    const auto gate_end = std::chrono::steady_clock::now() + 20s;
    do {
      take_up_link();
    } while (!client_.open_send_gate(conv, nullptr, 1s) && std::chrono::steady_clock::now() < gate_end);
    auto id = send();
    // A member that lost the race to commit another's leaving refuses to send until the winner's
    // commit, already on its way, is applied: a passing refusal, as a user would try again. Its own
    // commit of that leaving may wait for a verdict the link lost: the link is taken up meanwhile, as
    // the interface does, and the reconnect settles it.
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (!id && id.error().find(kProposalsWaiting) != std::string::npos && std::chrono::steady_clock::now() < end) {
      take_up_link();
      client_.drain(20ms);
      id = send();
    }
    return id;
  }

  template <class T>
  static std::string text_of(const Result<T, std::string>& r) {
    return r ? "ok " + *r : "err " + r.error();
  }
  static std::string done(const Result<void, std::string>& r) { return r ? "ok" : "err " + r.error(); }

  e2e::E2eClient& client_;
  std::string key_;
  std::size_t seen_ = 0;
};

}  // namespace

int run_victim(int argc, char** argv) {
  close_inherited_descriptors();
  auto args = parse(argc, argv);
  if (!args) {
    say("! start-failed bad arguments");
    return 2;
  }
  if (args->as_user) {
    // A harness run as root tests a read-only profile as a user whom the file modes bind.
    const gid_t gid = static_cast<gid_t>(*args->as_user);
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(static_cast<uid_t>(*args->as_user)) != 0) {
      say("! start-failed cannot take user " + std::to_string(*args->as_user));
      return 2;
    }
  }
  if (!args->arm.empty()) {
    const auto colon = args->arm.find(':');
    if (colon == std::string::npos || !arm(std::string_view(args->arm).substr(0, colon),
                                           std::string_view(args->arm).substr(colon + 1))) {
      say("! start-failed bad crash point");
      return 2;
    }
  }
  if (!args->power_cut_journal.empty() &&
      !install_power_cut_layer({args->dir, args->power_cut_journal, args->refuse_checkpoint_sync})) {
    say("! start-failed the power cut's file layer cannot be installed");
    return 2;
  }
  std::optional<e2e::E2eClient> client;
  try {
    client.emplace(args->url, args->dir, args->key);
  } catch (const std::exception& e) {
    std::string why = e.what();
    std::replace(why.begin(), why.end(), '\n', ' ');
    say("! start-failed " + why);
    return 3;
  }
  trace("started on " + args->dir.string() + (args->arm.empty() ? std::string() : ", armed " + args->arm));
  say("! started");
  Victim victim(*client, args->key);
  LineReader in;
  auto next_look = std::chrono::steady_clock::now();
  auto next_read = next_look;
  for (;;) {
    auto line = in.next(5ms);
    if (!line && in.closed()) break;
    // The stream is read every few milliseconds however often the parent asks: a parent that waits for a
    // message by asking every 2 ms must not keep the frames that came from being applied. Before, the
    // stream was read only after 5 ms without a command, and such a wait found nothing for 30 s.
    const auto now = std::chrono::steady_clock::now();
    if (!line || now >= next_read) {
      next_read = now + 5ms;
      client->drain(0ms);
      victim.report_events();
      if (now >= next_look) {
        next_look = now + 50ms;
        victim.take_up_link();
      }
    }
    if (!line) continue;
    const auto w = words(*line);
    if (w.size() < 2) continue;
    if (w[1] == "quit") {
      say(w[0] + " ok");
      break;
    }
    std::string answer = victim.serve(std::vector<std::string>(w.begin() + 1, w.end()));
    std::replace(answer.begin(), answer.end(), '\n', ' ');
    victim.report_events();
    // Every command but the parent's polling one, with its answer cut short.
    if (w[1] != "has") trace(*line + " -> " + answer.substr(0, 200));
    say(w[0] + " " + answer);
  }
  return 0;
}

}  // namespace velnor::crash
