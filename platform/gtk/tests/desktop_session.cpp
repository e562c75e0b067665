/*
 * Brings up a private X display and D-Bus bus on the first desktop_unavailable() call and points
 * the process at them through environment variables, before GTK opens the display. BusService then
 * puts a peer on that bus: its constructor starts a thread that connects, registers the object,
 * claims the name and runs a loop of its own, and the outcome comes back through flags under
 * mutex_. call_peer makes calls in the other direction and keeps the right main context turning
 * until the reply arrives.
 */
#include "desktop_session.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/gtk/leak_suppressions.h"
#include "platform/gtk/main_thread.h"

extern char** environ;

// The desktop's libraries are built without frame pointers: allocations are traced the slow way, so that a
// leak report shows the whole stack and the suppressions below match only what they name.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

// LeakSanitizer finds this hook by its plain name, hence the C linkage.
extern "C" const char* __lsan_default_suppressions() {
  return velnor::platform::gtk::kWindowLayerLeakSuppressions;
}

namespace velnor::platform::gtk::testing {
namespace {

// A child process of the session, with a pipe on which it writes one line (its display or address).
struct Child {
  pid_t pid = -1;

  // A pid of 0 or below must not reach kill: 0 would signal the test's own process group and -1
  // every process the user may signal. The waitpid reaps the child, so none is left as a zombie.
  ~Child() {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
};

// Spawns args[0] with the pipe at pipe_fd_in_child and blocks until the child has written a line
// or closed its end. Returns an error text, or none with the text in `line`, without its newline.
std::optional<std::string> start_child(Child& child, std::vector<std::string> args, int pipe_fd_in_child,
                                       std::string& line) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::string("pipe: ") + std::strerror(errno);
  // The write end must not already be the child's descriptor: dup2 onto itself keeps close-on-exec.
  const int write_fd = ::fcntl(fds[1], F_DUPFD_CLOEXEC, 10);
  ::close(fds[1]);
  // Counting from 10 keeps the copy clear of the descriptors the callers ask for, 3 for Xvfb and 1
  // for the bus.
  fds[1] = write_fd;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicate made by dup2 does not close on exec, while both original pipe ends do, so the
  // child keeps just the one it writes to.
  posix_spawn_file_actions_adddup2(&actions, fds[1], pipe_fd_in_child);
  const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  posix_spawn_file_actions_adddup2(&actions, null_fd, 0);
  // For the bus the pipe is standard output itself; sending descriptor 1 to /dev/null as well
  // would cut off the address.
  if (pipe_fd_in_child != 1) posix_spawn_file_actions_adddup2(&actions, null_fd, 1);
  posix_spawn_file_actions_adddup2(&actions, null_fd, 2);
  std::vector<char*> argv;
  // The pointers lead into the strings of `args`, which must not change before the spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int rc = ::posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), environ);
  // The parent's write end has to be closed before the read below: while it is open, a child that
  // exits without writing would never give end of file.
  posix_spawn_file_actions_destroy(&actions);
  ::close(null_fd);
  ::close(fds[1]);
  // posix_spawn returns the error number instead of setting errno.
  if (rc != 0) {
    ::close(fds[0]);
    // The pid is unspecified after a failed spawn; -1 keeps ~Child from signalling it.
    child.pid = -1;
    return args[0] + ": " + std::strerror(rc);
  }
  // The newline ends the read, not end of file, because a healthy child goes on running with the
  // pipe open.
  char c;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  ::close(fds[0]);
  if (line.empty()) return args[0] + " did not start";
  return std::nullopt;
}

// The destructor body removes the folder first; the members then go in reverse order, so the bus
// is ended before Xvfb.
struct Session {
  Child xvfb;
  Child bus;
  std::filesystem::path folder;
  std::optional<std::string> unavailable;

  Session() { unavailable = start(); }

  ~Session() {
    std::error_code ec;
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
  }

  // Returns the reason for a failure, or none. An early return leaves the children and folder made
  // so far to the destructors. The environment can be set only once both children have reported,
  // and must be complete before open_display().
  std::optional<std::string> start() {
    const std::string xvfb_program = VELNOR_XVFB;
    const std::string bus_program = VELNOR_DBUS_DAEMON;
    if (::access(xvfb_program.c_str(), X_OK) != 0) return "Xvfb is not installed (Debian package xvfb)";
    if (::access(bus_program.c_str(), X_OK) != 0) return "dbus-daemon is not installed (Debian package dbus)";
    std::string pattern = (std::filesystem::temp_directory_path() / "velnor-desktop-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so it needs the string's own buffer.
    if (!::mkdtemp(pattern.data())) return std::string("mkdtemp: ") + std::strerror(errno);
    folder = pattern;
    // The XDG rules want the runtime directory accessible to its owner alone, hence the mode 0700.
    const auto runtime = folder / "runtime";
    std::filesystem::create_directory(runtime);
    ::chmod(runtime.c_str(), 0700);
    const auto config = folder / "bus.conf";
    // The configuration names no service directories, so a name that nobody owns stays unowned
    // instead of starting a program. The temporary stream is closed at the end of the statement,
    // so the file is complete before the daemon reads it.
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type><listen>unix:dir="
                          << folder.string()
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                             "<allow own=\"*\"/></policy></busconfig>\n";

    std::string display;
    // Xvfb picks a free display itself and writes its number to descriptor 3, so parallel runs do
    // not collide: a line of "99" becomes DISPLAY=:99.
    if (auto e = start_child(xvfb, {xvfb_program, "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten",
                                    "tcp", "-noreset"},
                             3, display))
      return e;
    std::string address;
    // With --nofork the daemon stays the spawned process, so the pid in `bus` is the one to end.
    // The address has to be printed because the daemon chooses the socket's name inside the
    // folder.
    if (auto e = start_child(bus, {bus_program, "--config-file=" + config.string(), "--nofork", "--print-address=1"},
                             1, address))
      return e;
    ::setenv("DISPLAY", (":" + display).c_str(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // Desktop entries and default applications of the session's own (GLib reads these once).
    for (const char* name : {"data", "config"}) std::filesystem::create_directory(folder / name);
    ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    ::setenv("GDK_BACKEND", "x11", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("NO_AT_BRIDGE", "1", 1);
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    // No GPU on a virtual display: WebKit draws in software.
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);
    ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
    if (auto opened = open_display(); !opened) return "GTK does not open the virtual display: " + opened.error();
    return std::nullopt;
  }
};

}  // namespace

// A failed start is kept like a successful one: later tests skip with the same reason and do not
// try again. The static lives until the process exits, and so do the display and the bus.
const std::optional<std::string>& desktop_unavailable() {
  static Session session;
  return session.unavailable;
}

bool pump_until(const std::function<bool()>& done, int ms) { return iterate_until(done, ms); }

// ---- BusService

BusService::BusService(std::string bus_name, std::string object_path, std::string introspection, Methods methods,
                       Properties properties)
    : bus_name_(std::move(bus_name)), object_path_(std::move(object_path)), introspection_(std::move(introspection)),
      methods_(std::move(methods)), properties_(std::move(properties)) {
  context_ = g_main_context_new();
  loop_ = g_main_loop_new(context_, FALSE);
  // Started in the body, once the members, context and loop exist, because serve() uses them from
  // its first lines.
  thread_ = std::thread([this] { serve(); });
  // Claiming the name may alone take kPeerCallLimitMs, so the wait is one second longer, 31000 ms,
  // to let a timed-out claim be recorded as failed. The caller's main context keeps running
  // meanwhile.
  pump_until(
      [this] {
        std::lock_guard lock(mutex_);
        return owned_ || failed_;
      },
      kPeerCallLimitMs + 1000);
}

// The join comes before the unrefs because serve() uses the context until its last line.
BusService::~BusService() {
  g_main_loop_quit(loop_);
  thread_.join();
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

bool BusService::ready() const {
  std::lock_guard lock(mutex_);
  return owned_;
}

void BusService::serve() {
  // GDBus dispatches an object's calls to the context that was the thread's default at
  // registration. Without this push the handlers would be sent to the main thread's context, which
  // may be blocked in a synchronous call to this service.
  g_main_context_push_thread_default(context_);
  const auto fail = [this] {
    std::lock_guard lock(mutex_);
    failed_ = true;
  };
  GError* error = nullptr;
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  // A connection of its own, not the process-wide one from g_bus_get, makes the service a separate
  // peer and lets it be closed without cutting off other users.
  connection_ = g_dbus_connection_new_for_address_sync(
      address, static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  // A failed connection and unreadable introspection XML both end here as a null node, and the
  // constructor's wait ends through failed_.
  GDBusNodeInfo* node = connection_ ? g_dbus_node_info_new_for_xml(introspection_.c_str(), &error) : nullptr;
  if (!node) {
    if (error) g_error_free(error);
    fail();
    g_main_context_pop_thread_default(context_);
    return;
  }
  static const GDBusInterfaceVTable vtable = {
      +[](GDBusConnection*, const char* sender, const char*, const char* interface, const char* method,
          GVariant* args, GDBusMethodInvocation* invocation, gpointer data) {
        // Only captureless lambdas convert to C callbacks, so the service travels as the user data
        // given at registration.
        auto* self = static_cast<BusService*>(data);
        GVariant* reply = self->methods_ ? self->methods_(interface, method, args, sender ? sender : "") : nullptr;
        // Either return call consumes the invocation, so exactly one of them may run.
        if (reply) {
          g_dbus_method_invocation_return_value(invocation, reply);
        } else {
          g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
        }
      },
      +[](GDBusConnection*, const char*, const char*, const char* interface, const char* property, GError** error,
          gpointer data) -> GVariant* {
        auto* self = static_cast<BusService*>(data);
        GVariant* value = self->properties_ ? self->properties_(interface, property) : nullptr;
        // GDBus expects an error to be set whenever a property getter returns null.
        if (!value) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
        return value;
      },
      nullptr,
      {}};
  // The objects are registered before the name is claimed, so a caller that finds the name also
  // finds the object.
  std::vector<guint> registrations;
  for (GDBusInterfaceInfo** i = node->interfaces; i && *i; ++i)
    registrations.push_back(
        g_dbus_connection_register_object(connection_, object_path_.c_str(), *i, &vtable, this, nullptr, nullptr));
  GVariant* owned = g_dbus_connection_call_sync(
      connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", bus_name_.c_str(), 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, kPeerCallLimitMs, nullptr, nullptr);
  // RequestName answers 1 when the caller has become the owner. A name already taken gives another
  // number because of the no-queue flag, and a failed call leaves 0; both count as failed.
  guint32 answer = 0;
  if (owned) {
    g_variant_get(owned, "(u)", &answer);
    g_variant_unref(owned);
  }
  {
    std::lock_guard lock(mutex_);
    (answer == 1 ? owned_ : failed_) = true;
  }
  // The loop also runs after a failed claim, until the destructor quits it.
  g_main_loop_run(loop_);
  for (const guint r : registrations) g_dbus_connection_unregister_object(connection_, r);
  g_dbus_node_info_unref(node);
  g_dbus_connection_close_sync(connection_, nullptr, nullptr);
  g_object_unref(connection_);
  connection_ = nullptr;
  g_main_context_pop_thread_default(context_);
}

// The service must be ready: the serving thread sets connection_ before it sets owned_ under the
// mutex, so whoever has seen ready() return true may use it. The null destination makes the signal
// a broadcast, and the flush returns once it has been written out.
void BusService::emit(const char* interface, const char* signal, GVariant* args) {
  g_dbus_connection_emit_signal(connection_, nullptr, object_path_.c_str(), interface, signal, args, nullptr);
  g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
}

GVariant* call_peer(GDBusConnection* connection, const std::string& peer, const std::string& path,
                    const std::string& interface, const std::string& method, GVariant* args) {
  // The callback writes into this stack object, so the function must not return before `done` is
  // set, not even after a timeout.
  struct Answer {
    bool done = false;
    GVariant* value = nullptr;
  } answer;
  GMainContext* own = on_main_thread() ? nullptr : g_main_context_new();
  // The reply goes to the context that is the thread's default when the call is made, so the push
  // has to come first.
  if (own != nullptr) g_main_context_push_thread_default(own);
  g_dbus_connection_call(
      connection, peer.c_str(), path.c_str(), interface.c_str(), method.c_str(), args, nullptr,
      G_DBUS_CALL_FLAGS_NONE, kPeerCallLimitMs, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* a = static_cast<Answer*>(data);
        a->value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        a->done = true;
      },
      &answer);
  // The call's own time limit ends it with an error at the latest, so these waits end.
  if (own != nullptr) {
    while (!answer.done) g_main_context_iteration(own, TRUE);
    g_main_context_pop_thread_default(own);
    g_main_context_unref(own);
  } else {
    // A pump that runs out of time is just started again, since the pending callback still points
    // at `answer`.
    while (!pump_until([&] { return answer.done; }, kPeerCallLimitMs)) {
    }
  }
  // The reply is a reference that the caller must release.
  return answer.value;
}

}  // namespace velnor::platform::gtk::testing
