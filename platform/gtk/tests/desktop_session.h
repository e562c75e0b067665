#pragma once
// The desktop the window layer's tests run on, started once per test binary: a virtual X display (Xvfb),
// a private D-Bus session bus with nothing to activate, and runtime, data and configuration directories of
// its own (XDG_RUNTIME_DIR, XDG_DATA_HOME, XDG_CONFIG_HOME); GTK is then
// opened on the test's main thread. Where Xvfb or the bus daemon is missing, or the display does not
// open, the tests skip with the reason.

#include <gio/gio.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace velnor::platform::gtk::testing {

/// Why the desktop cannot run here, or none when it runs (started on the first call).
const std::optional<std::string>& desktop_unavailable();

#define VELNOR_NEED_DESKTOP()                                                                     \
  do {                                                                                            \
    if (const auto& why = ::velnor::platform::gtk::testing::desktop_unavailable()) GTEST_SKIP() << *why; \
  } while (0)

/// Runs the default main context until `done` holds, at most `ms` milliseconds.
bool pump_until(const std::function<bool()>& done, int ms = 10000);

/// A service of our own on the session bus, run on a thread of its own (so that the code under test,
/// on the main thread, can call it synchronously): it owns `bus_name` and serves one object.
class BusService {
 public:
  /// Answers a method call with its reply tuple (a new floating GVariant), or nullptr for an error reply.
  using Methods = std::function<GVariant*(const std::string& interface, const std::string& method, GVariant* args,
                                          const std::string& sender)>;
  /// Answers a property read with a new floating GVariant, or nullptr when there is no such property.
  using Properties = std::function<GVariant*(const std::string& interface, const std::string& property)>;

  BusService(std::string bus_name, std::string object_path, std::string introspection, Methods methods,
             Properties properties = {});
  ~BusService();
  BusService(const BusService&) = delete;
  BusService& operator=(const BusService&) = delete;

  /// True once the name is owned.
  bool ready() const;
  /// Emits a signal of the served object (to every listener).
  void emit(const char* interface, const char* signal, GVariant* args);
  /// The service's connection, for the test's own calls to other peers.
  GDBusConnection* connection() const { return connection_; }

 private:
  void serve();

  const std::string bus_name_, object_path_, introspection_;
  Methods methods_;
  Properties properties_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  mutable std::mutex mutex_;
  bool owned_ = false;
  bool failed_ = false;
  std::thread thread_;
};

/// How long a call to a peer on the bus, and a service's claim of its name, may take: far beyond what a
/// passing run needs, since the peer may be a sanitized program's main loop on a busy machine.
inline constexpr int kPeerCallLimitMs = 30000;

/// Calls a method of a peer through `connection` and waits for the reply; nullptr on an error or after
/// kPeerCallLimitMs. On the main thread it runs the main context meanwhile (the peer may be this
/// process's own); on another thread the reply comes on a context of that thread's own, so a call from a
/// test's driver thread never runs the main loop's work.
GVariant* call_peer(GDBusConnection* connection, const std::string& peer, const std::string& path,
                    const std::string& interface, const std::string& method, GVariant* args);

}  // namespace velnor::platform::gtk::testing
