// The libsecret store's bounds, against stand-ins for a Secret Service on a private session bus of the
// suite's own: a service that takes every call and never answers ends the call at the answer limit;
// cancel_all() ends a call in flight at once and every later one; a prompt is waited for past the limit;
// and a session without a bus is refused at once, whatever display there is.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

#include "platform/secret_store/libsecret_store.h"
#include "testing/process/child_process.h"

namespace velnor::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kSecretsName = "org.freedesktop.secrets";
constexpr const char* kServicePath = "/org/freedesktop/secrets";
constexpr const char* kCollectionPath = "/org/freedesktop/secrets/aliases/default";
constexpr const char* kPromptPath = "/org/freedesktop/secrets/prompt/p1";
constexpr const char* kItemPath = "/org/freedesktop/secrets/collection/login/i1";

// register_objects picks the interfaces by position (service 0, collection 1, prompt 2), so their
// order here must not change.
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.freedesktop.Secret.Service">
    <method name="OpenSession"><arg direction="in" type="s"/><arg direction="in" type="v"/>
      <arg direction="out" type="v"/><arg direction="out" type="o"/></method>

  </interface>
  <interface name="org.freedesktop.Secret.Collection">
    <method name="CreateItem"><arg direction="in" type="a{sv}"/><arg direction="in" type="(oayays)"/>
      <arg direction="in" type="b"/><arg direction="out" type="o"/><arg direction="out" type="o"/></method>
  </interface>
  <interface name="org.freedesktop.Secret.Prompt">
    <method name="Prompt"><arg direction="in" type="s"/></method>
    <method name="Dismiss"/>
    <signal name="Completed"><arg type="b"/><arg type="v"/></signal>
  </interface>
</node>)xml";

/// A stand-in on the session bus, on a thread of its own: Silent takes every call and never answers;
/// Prompting keeps a secret only after a prompt that completes `prompt_time` after it was shown.
class ServiceDouble {
 public:
  enum class Mode { Silent, Prompting };

  // Returns once the service thread has reported, or after 10 seconds. When ready() is true the
  // name is already owned, so a store opened next finds the double on the bus.
  ServiceDouble(Mode mode, std::chrono::milliseconds prompt_time = 0ms) : mode_(mode), prompt_time_(prompt_time) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    std::promise<bool> up;
    auto owned = up.get_future();
    thread_ = std::thread([this, &up] { serve(up); });
    ready_ = owned.wait_for(10s) == std::future_status::ready && owned.get();
  }
  ~ServiceDouble() {
    // The quit is queued on the loop's own context because the constructor can return just before
    // g_main_loop_run starts; a direct quit at that moment would be lost and the join below would
    // hang.
    g_main_context_invoke(context_, +[](gpointer loop) -> gboolean {
      g_main_loop_quit(static_cast<GMainLoop*>(loop));
      return G_SOURCE_REMOVE;
    }, loop_);
    // The thread uses the loop and the context until it ends, so they are released after the join.
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  ServiceDouble(const ServiceDouble&) = delete;
  ServiceDouble& operator=(const ServiceDouble&) = delete;

  bool ready() const { return ready_; }
  int prompts() const { return prompts_.load(); }
  int items() const { return items_.load(); }

 private:
  // Body of the service thread: connects, sets up the chosen mode, takes the name, reports through
  // `up`, then runs the loop until the destructor stops it. The promise is set on failure too, so
  // the constructor need not wait out its limit.
  void serve(std::promise<bool>& up) {
    // GDBus dispatches calls on registered objects to the context that is the thread's default at
    // registration, so this must come before register_objects.
    g_main_context_push_thread_default(context_);
    GError* error = nullptr;
    // A private connection instead of the shared one from g_bus_get, so the double is a bus client
    // of its own and can close the connection when it ends.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        std::getenv("DBUS_SESSION_BUS_ADDRESS"),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_clear_error(&error);
    // The name comes last: a client that sees it owned must already meet the filter or the
    // registered objects.
    bool owned = bus != nullptr && (mode_ == Mode::Silent ? drop_calls(bus) : register_objects(bus)) && own_name(bus);
    up.set_value(owned);
    if (owned) g_main_loop_run(loop_);
    if (bus != nullptr) {
      // Closing the connection makes the bus drop the name, which lets the next test's double take
      // it.
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    if (node_ != nullptr) g_dbus_node_info_unref(node_);
    g_main_context_pop_thread_default(context_);
  }

  // Makes the service silent: calls vanish before GDBus can answer them, even with an
  // unknown-object error, so the caller is left waiting.
  static bool drop_calls(GDBusConnection* bus) {
    g_dbus_connection_add_filter(
        bus,
        +[](GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) -> GDBusMessage* {
          // Replies must pass, since own_name runs after the filter is installed and waits for the
          // answer to RequestName.
          if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return message;
          // A filter owns the message it is given; returning null drops it, so the reference has
          // to be released here.
          g_object_unref(message);
          return nullptr;
        },
        nullptr, nullptr);
    return true;
  }

  bool register_objects(GDBusConnection* bus) {
    node_ = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    if (node_ == nullptr) return false;
    static const GDBusInterfaceVTable vtable = {
        +[](GDBusConnection* connection, const gchar*, const gchar*, const gchar*, const gchar* method,
            GVariant* args, GDBusMethodInvocation* call, gpointer self) {
          static_cast<ServiceDouble*>(self)->answer(connection, method, args, call);
        },
        nullptr, nullptr, {}};
    // Pairs each path with the index of its interface in kIntrospection. All three share one
    // handler, which tells calls apart by method name alone.
    for (const auto& [path, index] : {std::pair{kServicePath, 0}, {kCollectionPath, 1}, {kPromptPath, 2}}) {
      if (g_dbus_connection_register_object(bus, path, node_->interfaces[index], &vtable, this, nullptr, nullptr) == 0)
        return false;
    }
    return true;
  }

  // Handles the calls a first write makes: a session is opened, the item creation is put off to a
  // prompt, and the prompt completes later by timer. Other methods get an error at once, so an
  // unexpected call does not look like silence.
  void answer(GDBusConnection* connection, const std::string& method, GVariant* args, GDBusMethodInvocation* call) {
    if (method == "OpenSession") {
      const gchar* algorithm = nullptr;
      g_variant_get_child(args, 0, "&s", &algorithm);
      // libsecret may ask for an encrypted session first and falls back to a plain one on
      // NotSupported, which spares the double a key exchange.
      if (std::string(algorithm) != "plain")
        return g_dbus_method_invocation_return_dbus_error(call, "org.freedesktop.DBus.Error.NotSupported", "plain only");
      return g_dbus_method_invocation_return_value(
          call, g_variant_new("(vo)", g_variant_new_string(""), "/org/freedesktop/secrets/session/s1"));
    }
    // In the Secret Service protocol "/" stands for no object: no item exists yet, and the second
    // path names the prompt that must complete first.
    if (method == "CreateItem") return g_dbus_method_invocation_return_value(call, g_variant_new("(oo)", "/", kPromptPath));
    if (method == "Prompt") {
      ++prompts_;
      // Answered straight away; the outcome travels separately in the Completed signal. It is this
      // gap that the prompt test measures.
      g_dbus_method_invocation_return_value(call, nullptr);
      connection_ = connection;
      GSource* later = g_timeout_source_new(static_cast<guint>(prompt_time_.count()));
      g_source_set_callback(later, +[](gpointer self) -> gboolean {
        static_cast<ServiceDouble*>(self)->complete_prompt();
        return G_SOURCE_REMOVE;
      }, this, nullptr);
      // Attached to the double's own context, so the prompt completes on the service thread. The
      // context holds its own reference, hence the unref that follows.
      g_source_attach(later, context_);
      g_source_unref(later);
      return;
    }
    g_dbus_method_invocation_return_dbus_error(call, "org.freedesktop.DBus.Error.UnknownMethod", method.c_str());
  }

  void complete_prompt() {
    // Counted before the signal goes out, so a test whose write has returned already reads the new
    // number.
    ++items_;
    // FALSE means the prompt was not dismissed, and the variant carries the path of the created
    // item. With no destination the signal is broadcast to whoever subscribed.
    g_dbus_connection_emit_signal(connection_, nullptr, kPromptPath, "org.freedesktop.Secret.Prompt", "Completed",
                                  g_variant_new("(bv)", FALSE, g_variant_new_object_path(kItemPath)), nullptr);
  }

  // Asks the bus for the Secret Service name. Reply 1 means this connection is now the primary
  // owner; with queueing off, a name held by someone else gives another number and the double is
  // not ready.
  static bool own_name(GDBusConnection* bus) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", kSecretsName, 4u /* do not queue */), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
        5000, nullptr, nullptr);
    if (reply == nullptr) return false;
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
    return result == 1;
  }

  const Mode mode_;
  const std::chrono::milliseconds prompt_time_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusNodeInfo* node_ = nullptr;
  // Borrowed, not referenced: serve() keeps the connection alive while the loop that runs the
  // prompt timer is running.
  GDBusConnection* connection_ = nullptr;
  std::thread thread_;
  bool ready_ = false;
  // Both counters are raised on the service thread and read from the test's thread, hence atomic.
  std::atomic<int> prompts_{0};
  std::atomic<int> items_{0};
};

// Shares one private bus among the tests of the suite. If it cannot start, the reason is kept and
// each test skips with it instead of failing.
class LibsecretLimits : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new velnor::testing::TempFolder("velnor-secret-limits");
    bus_ = new velnor::testing::PrivateBus();
    if (auto why = bus_->start(folder_->path(), VELNOR_DBUS_DAEMON)) {
      unavailable_ = *why;
      return;
    }
    // Every session bus connection of this process goes to the suite's bus.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_->address.c_str(), 1);
  }
  static void TearDownTestSuite() {
    // The bus was started on the folder's path, so it is stopped before the folder goes.
    delete bus_;
    delete folder_;
  }
  void SetUp() override {
    if (!unavailable_.empty()) GTEST_SKIP() << unavailable_;
  }

  static inline velnor::testing::TempFolder* folder_ = nullptr;
  static inline velnor::testing::PrivateBus* bus_ = nullptr;
  static inline std::string unavailable_;
};

TEST_F(LibsecretLimits, AServiceThatNeverAnswersEndsTheCallAtTheLimit) {
  ServiceDouble silent(ServiceDouble::Mode::Silent);
  ASSERT_TRUE(silent.ready());
  LibsecretStore store({.answer_limit = 300ms});
  const auto started = Clock::now();
  auto entry = store.open("velnor", "db-key-alice");
  ASSERT_FALSE(entry);
  EXPECT_EQ(entry.error().kind, SecretError::Kind::Unavailable);
  EXPECT_EQ(entry.error().description, "the Secret Service did not answer within 0.3 seconds");
  // Loose enough for a slow machine, yet it still shows that the 300 ms limit ended the call and
  // not some longer default timeout.
  EXPECT_LT(Clock::now() - started, 5s);
}

TEST_F(LibsecretLimits, CancelAllEndsTheCallInFlightAndEveryLaterOne) {
  ServiceDouble silent(ServiceDouble::Mode::Silent);
  ASSERT_TRUE(silent.ready());
  // The limit is far beyond the waits below, so an end within seconds can only come from
  // cancel_all().
  LibsecretStore store({.answer_limit = 60s});
  auto opened = std::async(std::launch::async, [&] { return store.open("velnor", "db-key-alice"); });
  EXPECT_EQ(opened.wait_for(300ms), std::future_status::timeout) << "the call waits for the service";
  const auto cancelled = Clock::now();
  store.cancel_all();
  ASSERT_EQ(opened.wait_for(5s), std::future_status::ready);
  EXPECT_LT(Clock::now() - cancelled, 3s);
  auto entry = opened.get();
  ASSERT_FALSE(entry);
  EXPECT_EQ(entry.error().kind, SecretError::Kind::Unavailable);
  EXPECT_EQ(entry.error().description, "the program is ending");
  const auto later = Clock::now();
  // Cancelling is lasting: a new call on the same store fails with the same text instead of
  // waiting on the silent service.
  EXPECT_EQ(store.open("velnor", "db-key-alice").error().description, "the program is ending");
  EXPECT_LT(Clock::now() - later, 1s);
}

TEST_F(LibsecretLimits, APromptIsWaitedForPastTheLimit) {
  // The prompt takes 1500 ms against an answer limit of 500 ms, so a limit that also counted
  // prompt time would fail the write.
  ServiceDouble keyring(ServiceDouble::Mode::Prompting, 1500ms);
  ASSERT_TRUE(keyring.ready());
  std::atomic<int> told{0};
  LibsecretStore store({.answer_limit = 500ms, .on_prompt = [&] { ++told; }});
  auto entry = store.open("velnor", "db-key-alice");
  ASSERT_TRUE(entry) << entry.error().description;
  auto written = (*entry)->write("0123456789abcdef");
  EXPECT_TRUE(written) << (written ? "" : written.error().description);
  // One write leads to one prompt, one stored item and one on_prompt notice; a retry would show up
  // as a higher count.
  EXPECT_EQ(keyring.prompts(), 1);
  EXPECT_EQ(keyring.items(), 1);
  EXPECT_EQ(told.load(), 1);
}

TEST_F(LibsecretLimits, NoSessionBusIsUnavailableAtOnceWhateverTheDisplay) {
  // Both values are copied into strings, because changing the environment can invalidate what
  // getenv returned.
  const std::string address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved_runtime = runtime != nullptr ? runtime : "";
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ::setenv("XDG_RUNTIME_DIR", folder_->path().c_str(), 1);  // no bus socket there
  ::setenv("DISPLAY", ":99", 1);  // a bus is never started through a display
  LibsecretStore store;
  const auto started = Clock::now();
  auto entry = store.open("velnor", "db-key-alice");
  // Taken before the environment is put back. The restoring comes ahead of the assertions because
  // a failed ASSERT leaves the test at once and later tests need the suite's bus address.
  const auto took = Clock::now() - started;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  if (runtime != nullptr) ::setenv("XDG_RUNTIME_DIR", saved_runtime.c_str(), 1);
  else ::unsetenv("XDG_RUNTIME_DIR");
  ::unsetenv("DISPLAY");
  ASSERT_FALSE(entry);
  EXPECT_EQ(entry.error().kind, SecretError::Kind::Unavailable);
  EXPECT_NE(entry.error().description.find("no D-Bus session bus"), std::string::npos) << entry.error().description;
  EXPECT_LT(took, 1s);
}

}  // namespace
}  // namespace velnor::platform
