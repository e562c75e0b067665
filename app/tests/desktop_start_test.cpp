// The program on a virtual display, started the way scripts/run starts it (scripts/launch over this
// build): on a machine with no session bus, as a trial with a keyring of its own against the protocol
// test server; and in a session whose Secret Service takes calls and never answers. The window must come
// up, the page must tell the profile's state, and SIGTERM must end everything cleanly.
#include <arpa/inet.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <optional>
#include <string>

#include "testing/process/child_process.h"
// Last: Xlib's macros (None, Status, Bool, ...) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace velnor::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kLaunchScript = fs::path(VELNOR_SOURCE_DIR) / "scripts" / "launch";
const fs::path kBuildFolder = VELNOR_BUILD_DIR;

constexpr auto kWindowLimit = 30s;
constexpr auto kExitLimit = 5s;
// The credential store's answer limit, and what the window and page are given beyond it.
constexpr auto kStoreLimit = 10s;
constexpr auto kBeyondStoreLimit = 5s;
constexpr const char* kPageLine = "velnor page: ";

/// The virtual display seen through Xlib: the program's main window and its pixels.
class DisplayProbe {
 public:
  explicit DisplayProbe(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
    // Windows come and go while the tree is walked; their errors are no failure of the test.
    XSetErrorHandler(+[](::Display*, XErrorEvent*) { return 0; });
  }
  ~DisplayProbe() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  DisplayProbe(const DisplayProbe&) = delete;
  DisplayProbe& operator=(const DisplayProbe&) = delete;

  bool open() const { return display_ != nullptr; }

  /// A top-level window titled `title` that is mapped and viewable.
  std::optional<::Window> mapped_window(const std::string& title) {
    ::Window root = DefaultRootWindow(display_);
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    std::optional<::Window> found;
    if (XQueryTree(display_, root, &root, &parent, &children, &count) == 0) return found;
    for (unsigned i = 0; i < count && !found; ++i) {
      XWindowAttributes attrs;
      if (XGetWindowAttributes(display_, children[i], &attrs) == 0 || attrs.map_state != IsViewable) continue;
      char* name = nullptr;
      if (XFetchName(display_, children[i], &name) != 0 && name != nullptr) {
        if (title == name) found = children[i];
        XFree(name);
      }
    }
    if (children != nullptr) XFree(children);
    return found;
  }

  /// Whether the window's pixels hold more than one colour.
  bool varied(::Window window) {
    XWindowAttributes attrs;
    if (XGetWindowAttributes(display_, window, &attrs) == 0 || attrs.width <= 0 || attrs.height <= 0) return false;
    XImage* image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(attrs.width),
                              static_cast<unsigned>(attrs.height), AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    const unsigned long first = XGetPixel(image, 0, 0);
    bool other = false;
    for (int y = 0; y < attrs.height && !other; y += 2)
      for (int x = 0; x < attrs.width && !other; x += 2) other = XGetPixel(image, x, y) != first;
    XDestroyImage(image);
    return other;
  }

 private:
  ::Display* display_;
};

/// A Secret Service that takes every call and never answers: it owns org.freedesktop.secrets on the bus
/// and drops every method call that reaches it.
class SilentSecretService {
 public:
  explicit SilentSecretService(const std::string& address) {
    GError* error = nullptr;
    connection_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (connection_ == nullptr) {
      g_clear_error(&error);
      return;
    }
    filter_ = g_dbus_connection_add_filter(
        connection_,
        +[](GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer self) -> GDBusMessage* {
          if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
            static_cast<SilentSecretService*>(self)->dropped_.fetch_add(1);
            g_object_unref(message);
            return nullptr;
          }
          return message;
        },
        this, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.secrets", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (reply != nullptr) {
      guint32 result = 0;
      g_variant_get(reply, "(u)", &result);
      owned_ = result == 1;  // the primary owner
      g_variant_unref(reply);
    }
    g_clear_error(&error);
  }
  ~SilentSecretService() {
    if (connection_ == nullptr) return;
    g_dbus_connection_remove_filter(connection_, filter_);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }
  SilentSecretService(const SilentSecretService&) = delete;
  SilentSecretService& operator=(const SilentSecretService&) = delete;

  bool ready() const { return owned_; }
  std::size_t dropped() const { return dropped_.load(); }

 private:
  GDBusConnection* connection_ = nullptr;
  guint filter_ = 0;
  bool owned_ = false;
  std::atomic<std::size_t> dropped_{0};
};

/// One run of scripts/launch over this build in a private home, on the test's display.
class Launch {
 public:
  Launch(const fs::path& folder, const std::string& display, std::optional<std::string> bus,
         const std::map<std::string, std::optional<std::string>>& extra = {})
      : folder_(folder), probe_(display) {
    for (const char* name : {"home", "run", "tmp"}) fs::create_directories(folder / name);
    fs::permissions(folder / "run", fs::perms::owner_all);
    std::map<std::string, std::optional<std::string>> changes{
        {"HOME", (folder / "home").string()},
        {"XDG_DATA_HOME", std::nullopt},
        {"XDG_CONFIG_HOME", std::nullopt},
        {"XDG_CACHE_HOME", std::nullopt},
        {"XDG_RUNTIME_DIR", (folder / "run").string()},
        {"TMPDIR", (folder / "tmp").string()},
        {"DISPLAY", display},
        {"WAYLAND_DISPLAY", std::nullopt},
        {"DBUS_SESSION_BUS_ADDRESS", std::move(bus)},
        {"GDK_BACKEND", "x11"},
        {"NO_AT_BRIDGE", "1"},
        // No GPU on a virtual display: WebKit draws in software.
        {"LIBGL_ALWAYS_SOFTWARE", "1"},
        {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
        {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"},
        {"VELNOR_WS", std::nullopt},
        {"VELNOR_DB_KEY", std::nullopt},
        {"VELNOR_RECOVERY_CODE", std::nullopt},
        {"VELNOR_ALLOW_MULTI_INSTANCE", std::nullopt},
    };
    for (const auto& [name, value] : extra) changes.insert_or_assign(name, value);
    env_ = environment_with(changes);
  }
  ~Launch() {
    launch_.signal(SIGTERM);
    launch_.wait_for(kExitLimit);
    launch_.kill_group();
    kill_processes(left_running());
  }

  bool start() {
    return probe_.open() && launch_.start({kLaunchScript.string(), kBuildFolder.string()},
                                          env_, folder_ / "out", folder_ / "err");
  }

  std::optional<::Window> window() { return probe_.mapped_window("Velnor"); }
  bool window_varied() {
    auto w = window();
    return w && probe_.varied(*w);
  }
  /// Whether the page has written a line that starts with `line` (WebKit writes the page's console to the
  /// program's standard error).
  bool page_says(const std::string& line) const { return err().find(kPageLine + line) != std::string::npos; }
  std::string out() const { return read_text(folder_ / "out"); }
  std::string err() const { return read_text(folder_ / "err"); }

  /// SIGTERM, then the exit status within the limit (none when it did not end).
  std::optional<int> terminate() {
    launch_.signal(SIGTERM);
    return launch_.wait_for(kExitLimit);
  }
  /// What still runs with this run's temporary folder in its environment, after a moment to wind down.
  std::vector<pid_t> left_running() const {
    const std::string entry = "TMPDIR=" + (folder_ / "tmp").string();
    std::vector<pid_t> left;
    eventually([&] { return (left = processes_with_environment(entry)).empty(); }, 3s);
    return left;
  }
  bool trial_removed() const { return fs::is_empty(folder_ / "tmp"); }

 private:
  fs::path folder_;
  DisplayProbe probe_;
  std::vector<std::string> env_;
  Child launch_;
};

void expect_clean_end(Launch& run) {
  const auto status = run.terminate();
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
      << describe_status(status) << "\n" << run.err();
  const auto left = run.left_running();
  EXPECT_TRUE(left.empty()) << left.size() << " processes left running";
}

/// A loopback TCP port that nothing listened on a moment ago.
std::optional<int> free_loopback_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return std::nullopt;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  std::optional<int> port;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

/// Whether something accepts connections on 127.0.0.1:`port`.
bool listens_on_loopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return connected;
}

class DesktopStart : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    if (auto why = display_.start(folder_.path(), VELNOR_XVFB)) GTEST_SKIP() << *why;
  }
  TempFolder folder_{"velnor-desktop-start"};
  VirtualDisplay display_;
};

TEST_F(DesktopStart, ATrialWithoutASessionBusOpensTheProfileAgainstTheTestServer) {
  Launch run(folder_.path() / "trial", display_.display, std::nullopt);
  ASSERT_TRUE(run.start());
  EXPECT_TRUE(eventually([&] { return run.window().has_value(); }, kWindowLimit)) << run.err();
  EXPECT_TRUE(eventually([&] { return run.page_says("profile default: open (server ws://127.0.0.1:"); }, kWindowLimit))
      << run.err();
  EXPECT_TRUE(eventually([&] { return run.window_varied(); }, 10s)) << "the window is one colour";
  EXPECT_NE(run.err().find("launch: no Secret Service in this session — running a trial"), std::string::npos)
      << run.err();
  expect_clean_end(run);
  EXPECT_TRUE(run.trial_removed()) << "the trial's folder is removed with it";
}

// WebKit's remote inspector, asked for through the environment, would let any local process run script in
// the page, where every command answers: a user's run never opens it, whatever its environment says.
TEST_F(DesktopStart, TheInspectorsVariablesOpenNothingInAUsersRun) {
  const auto http_port = free_loopback_port();
  const auto ws_port = free_loopback_port();
  ASSERT_TRUE(http_port && ws_port);
  Launch run(folder_.path() / "inspector", display_.display, std::nullopt,
             {{"WEBKIT_INSPECTOR_HTTP_SERVER", "127.0.0.1:" + std::to_string(*http_port)},
              {"WEBKIT_INSPECTOR_SERVER", "127.0.0.1:" + std::to_string(*ws_port)}});
  ASSERT_TRUE(run.start());
  EXPECT_TRUE(eventually([&] { return run.page_says("profile default: open (server ws://127.0.0.1:"); }, kWindowLimit))
      << run.err();
  EXPECT_FALSE(listens_on_loopback(*http_port)) << "the inspector's HTTP server listens";
  EXPECT_FALSE(listens_on_loopback(*ws_port)) << "the inspector's server listens";
  expect_clean_end(run);
}

TEST_F(DesktopStart, ASecretServiceThatNeverAnswersLeavesTheProfileDegradedAndTheWindowUp) {
  PrivateBus bus;
  fs::create_directories(folder_.path() / "bus");
  if (auto why = bus.start(folder_.path() / "bus", VELNOR_DBUS_DAEMON)) GTEST_SKIP() << *why;
  SilentSecretService service(bus.address);
  ASSERT_TRUE(service.ready());

  // SIGTERM while the store has not answered yet.
  {
    Launch run(folder_.path() / "early", display_.display, bus.address);
    ASSERT_TRUE(run.start());
    EXPECT_TRUE(eventually([&] { return run.window().has_value(); }, kWindowLimit)) << run.err();
    // A window that waited for the store would show the profile degraded at once, never opening.
    EXPECT_TRUE(eventually([&] { return run.page_says("profile default: opening"); }, kWindowLimit)) << run.err();
    expect_clean_end(run);
  }
  // Past the store's limit.
  {
    Launch run(folder_.path() / "late", display_.display, bus.address);
    ASSERT_TRUE(run.start());
    EXPECT_TRUE(eventually([&] { return run.window().has_value(); }, kStoreLimit + kBeyondStoreLimit)) << run.err();
    EXPECT_TRUE(eventually(
        [&] {
          return run.page_says(
              "profile default: degraded — storage error: keychain unavailable: the Secret Service did not answer "
              "within 10 seconds");
        },
        kStoreLimit + kBeyondStoreLimit))
        << run.err();
    EXPECT_NE(run.err().find("start a Secret Service in this session"), std::string::npos) << run.err();
    EXPECT_GT(service.dropped(), 0u);
    expect_clean_end(run);
  }
}

}  // namespace
}  // namespace velnor::testing
