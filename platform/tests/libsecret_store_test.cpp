// The libsecret store against a real Secret Service: the test runs itself again under dbus-run-session,
// with a private home folder, starts gnome-keyring-daemon on that private bus and drives the store there.
// Nothing touches the user's own session or keyring. Every wait is bounded; a machine without the tools
// skips with the reason.
#include "platform/secret_store/libsecret_store.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

// Passed on to posix_spawnp, so the keyring daemon inherits the private home folder and bus
// address.
extern char** environ;

namespace velnor::platform {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Set only in the forked child's environment; the inner test skips without it, so enabling
// disabled tests by hand does not start a keyring daemon on the user's session.
constexpr const char* kSessionMarker = "VELNOR_TEST_PRIVATE_SECRET_SERVICE";
// The inner run is another process, so it reports a skip by printing this tag and the reason; the
// outer test looks for it in the captured output.
constexpr const char* kSkipTag = "SECRET-SERVICE-SKIP: ";
// Bounds the whole inner run, and so has to stay above the daemon's own deadline below.
constexpr auto kSessionDeadline = std::chrono::seconds(30);
constexpr auto kDaemonDeadline = std::chrono::seconds(10);

// Tells whether an executable of that name lies in a folder of PATH, so a missing tool leads to a
// skip and not a failed launch.
bool on_path(const char* tool) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string_view rest(path);
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    // Without a further colon the count is npos and substr takes the rest, so the last folder is
    // tried before the loop breaks.
    const fs::path candidate = fs::path(std::string(rest.substr(0, colon))) / tool;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return false;
}

/// True once some process owns the Secret Service's bus name on the session bus, within the deadline.
bool wait_for_secret_service() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    g_clear_error(&error);
    return false;
  }
  bool owned = false;
  // Asks repeatedly, since the daemon takes the name some time after it was spawned. One call may
  // last 1000 ms and the pause 100 ms, so the wait can overrun its deadline by about a second.
  for (const auto until = Clock::now() + kDaemonDeadline; !owned && Clock::now() < until;) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000,
        nullptr, &error);
    if (reply != nullptr) {
      gboolean has = FALSE;
      g_variant_get(reply, "(b)", &has);
      g_variant_unref(reply);
      owned = has != FALSE;
    }
    // GLib expects the error pointer to be null at the next call, so it is cleared on each round.
    g_clear_error(&error);
    if (!owned) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  g_object_unref(bus);
  return owned;
}

/// Starts gnome-keyring-daemon in the foreground with a new login keyring unlocked by a fixed password.
pid_t start_keyring_daemon() {
  int in[2];
  if (::pipe(in) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  // The child must not keep the write end, or it would hold its own input open and never see the
  // password end.
  posix_spawn_file_actions_addclose(&actions, in[1]);
  char* argv[] = {const_cast<char*>("gnome-keyring-daemon"), const_cast<char*>("--unlock"),
                  const_cast<char*>("--components=secrets"), const_cast<char*>("--foreground"), nullptr};
  pid_t pid = -1;
  // posix_spawnp returns its error number instead of setting pid reliably, so a failure is turned
  // into -1 here.
  if (posix_spawnp(&pid, "gnome-keyring-daemon", &actions, nullptr, argv, environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  constexpr std::string_view kPassword = "velnor-test-keyring";
  // The few bytes fit into the pipe's buffer, so the write does not wait for the daemon to read;
  // closing the write end afterwards marks the end of the password.
  if (pid > 0) (void)!::write(in[1], kPassword.data(), kPassword.size());
  ::close(in[1]);
  return pid;
}

// The half that runs inside the private session; disabled so that a plain run never starts it.
TEST(LibsecretStoreSession, DISABLED_InPrivateSession) {
  if (std::getenv(kSessionMarker) == nullptr) GTEST_SKIP() << "only inside the private session";
  const pid_t daemon = start_keyring_daemon();
  if (daemon <= 0) {
    std::printf("%scannot start gnome-keyring-daemon\n", kSkipTag);
    GTEST_SKIP();
  }
  // Stops and reaps the daemon on each way out, failed assertions included. It is declared before
  // the store, so the store is destroyed while the daemon still runs.
  struct Stop {
    pid_t pid;
    ~Stop() {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  } stop{daemon};
  if (!wait_for_secret_service()) {
    std::printf("%sgnome-keyring-daemon did not take the Secret Service name\n", kSkipTag);
    GTEST_SKIP();
  }

  LibsecretStore store;
  // Opens a fresh entry for each step, so a value read back did not come from the object that
  // wrote it.
  auto open = [&](const char* account) {
    auto entry = store.open("velnor", account);
    EXPECT_TRUE(entry) << (entry ? "" : entry.error().description);
    return entry ? std::move(*entry) : nullptr;
  };
  auto first = open("db-key-alice");
  ASSERT_TRUE(first);
  // Opening an account with nothing stored succeeds; the absence shows only at the read, as
  // NoEntry.
  EXPECT_EQ(first->read().error().kind, SecretError::Kind::NoEntry);
  ASSERT_TRUE(first->write("0123456789abcdef"));
  EXPECT_EQ(open("db-key-alice")->read().value(), "0123456789abcdef");
  ASSERT_TRUE(open("db-key-alice")->write("replaced"));
  EXPECT_EQ(open("db-key-alice")->read().value(), "replaced");
  // Accounts match by their whole name: one that merely begins with a stored name has no secret.
  EXPECT_EQ(open("db-key-alice.restore")->read().error().kind, SecretError::Kind::NoEntry);

  ASSERT_TRUE(open("db-key-alice")->remove());
  EXPECT_EQ(open("db-key-alice")->read().error().kind, SecretError::Kind::NoEntry);
  EXPECT_EQ(open("db-key-alice")->remove().error().kind, SecretError::Kind::NoEntry);
}

// `finished` stays false if the deadline passed or the run could not be started; `status` is the
// raw waitpid value and needs the W macros.
struct SessionRun {
  bool finished = false;
  int status = 0;
  std::string output;
};

/// Runs the inner test under dbus-run-session in its own process group, killed when the deadline passes.
SessionRun run_private_session(const fs::path& home) {
  SessionRun run;
  // Resolved before the fork, because once dbus-run-session is running /proc/self/exe would name
  // that program.
  const fs::path self = fs::read_symlink("/proc/self/exe");
  int out[2];
  // Close-on-exec drops the original descriptors at the exec, while the dup2 copies on standard
  // output and error stay open. The parent therefore sees the end once the last process writing
  // there is gone.
  if (::pipe2(out, O_CLOEXEC) != 0) return run;
  const pid_t child = ::fork();
  if (child == 0) {
    ::setpgid(0, 0);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(out[1], STDERR_FILENO);
    const fs::path runtime = home / "run";
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv(kSessionMarker, "1", 1);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::execlp("dbus-run-session", "dbus-run-session", "--", self.c_str(),
             "--gtest_filter=LibsecretStoreSession.*", "--gtest_also_run_disabled_tests", nullptr);
    ::_exit(127);
  }
  ::close(out[1]);
  if (child < 0) {
    ::close(out[0]);
    return run;
  }
  const auto until = Clock::now() + kSessionDeadline;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{out[0], POLLIN, 0};
    // A timeout or an interrupting signal only leads back to the top, where the time left is
    // worked out again.
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    // Zero is the end of the stream, so nothing in the session holds the output any more; a read
    // error ends the loop in the same way.
    if (n <= 0) {
      run.finished = true;
      break;
    }
    run.output.append(buf, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  // The negative id addresses the child's whole process group. The kill has to come before
  // waitpid, which would otherwise wait without limit for a stuck session.
  if (!run.finished) ::kill(-child, SIGKILL);
  ::waitpid(child, &run.status, 0);
  ::kill(-child, SIGKILL);  // whatever the session left running in its group
  return run;
}

TEST(LibsecretStore, WorksAgainstARealSecretServiceOnAPrivateBus) {
  for (const char* tool : {"dbus-run-session", "gnome-keyring-daemon"})
    if (!on_path(tool)) GTEST_SKIP() << tool << " is not installed";
  // A writable array, because mkdtemp replaces the X characters in place.
  char tmpl[] = "/tmp/velnor-secret-service-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const fs::path home(tmpl);
  fs::create_directories(home / "run");
  // A runtime folder must be accessible to its owner alone, as XDG_RUNTIME_DIR demands.
  fs::permissions(home / "run", fs::perms::owner_all);

  const SessionRun run = run_private_session(home);
  // Removed before the first assertion, so a failed or skipped run leaves no folder behind.
  fs::remove_all(home);
  ASSERT_TRUE(run.finished) << "the private session did not finish in time:\n" << run.output;
  // Looked for ahead of the exit status, since a skipped inner test also exits with 0. The reason
  // runs from the end of the tag to the end of its line.
  if (const std::size_t skip = run.output.find(kSkipTag); skip != std::string::npos) {
    const std::size_t from = skip + std::string_view(kSkipTag).size();
    GTEST_SKIP() << run.output.substr(from, run.output.find('\n', from) - from);
  }
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.output;
  // An exit status of 0 would also come from a filter that matched no test, so the summary must
  // name one that passed.
  EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
}

TEST(LibsecretStore, UnreachableBusIsUnavailable) {
  const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // Copied before setenv, which may invalidate the pointer from getenv. The variable is put back,
  // or removed if it was unset, before the ASSERT can leave the test.
  const std::string keep = saved ? saved : "";
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velnor-test-bus", 1);
  LibsecretStore store;
  auto entry = store.open("velnor", "db-key-alice");
  if (saved) ::setenv("DBUS_SESSION_BUS_ADDRESS", keep.c_str(), 1);
  else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ASSERT_FALSE(entry);
  EXPECT_EQ(entry.error().kind, SecretError::Kind::Unavailable);
}

}  // namespace
}  // namespace velnor::platform
