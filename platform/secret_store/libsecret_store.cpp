#include "platform/secret_store/libsecret_store.h"

#include <libsecret/secret.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include <fmt/format.h>

// The Secret Service proxy of this store: libsecret's own, whose prompts tell the call they serve, so that
// its answer limit stops while a prompt is shown.
struct VelnorPromptAwareService {
  SecretService parent;
};
struct VelnorPromptAwareServiceClass {
  SecretServiceClass parent_class;
};

namespace velnor::platform {

struct LibsecretStore::Calls {
  explicit Calls(Options o) : options(std::move(o)) {}
  const Options options;
  std::mutex mutex;
  bool cancelled = false;
  std::set<GCancellable*> live;
};

namespace {

/// How long a cancelled call is given to wind down before its caller stops waiting for it.
constexpr guint kCancelGraceMs = 2000;
constexpr const char* kEndingText = "the program is ending";

const SecretSchema* schema() {
  static const SecretSchema kSchema = {
      "org.velnor.Secret",
      SECRET_SCHEMA_NONE,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &kSchema;
}

/// Whether the environment names a session bus, the way GIO looks for one before its X11 last resort.
bool session_bus_named() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address != nullptr && *address != '\0')
    return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return false;
  struct stat st {};
  return ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

/// The private main context on which the calls of one entry run, one after another, on the calling thread.
/// Its end runs what is still pending there first: GDBus hands back the memory of a proxy's signal
/// subscriptions in the context they were made in, once the proxy is gone.
class CallContext {
 public:
  CallContext() : context_(g_main_context_new()) {}
  ~CallContext() {
    // A call given up on may still complete into this context: it is then never run again.
    if (abandoned_) return;
    g_main_context_push_thread_default(context_);
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }
  CallContext(const CallContext&) = delete;
  CallContext& operator=(const CallContext&) = delete;

  GMainContext* get() const { return context_; }
  bool abandoned() const { return abandoned_; }
  void abandon() { abandoned_ = true; }

 private:
  GMainContext* context_;
  bool abandoned_ = false;
};

/// One asynchronous libsecret call, driven to its end on a call context of the calling thread, with the
/// store's answer limit (stopped while a prompt is shown) and its cancel_all().
class BoundedCall {
 public:
  using Start = std::function<void(GCancellable*, GAsyncReadyCallback, gpointer)>;

  BoundedCall(LibsecretStore::Calls& calls, CallContext& context) : calls_(calls), call_context_(context) {}
  ~BoundedCall() {
    if (result_ != nullptr) g_object_unref(result_);
  }
  BoundedCall(const BoundedCall&) = delete;
  BoundedCall& operator=(const BoundedCall&) = delete;

  /// Starts the call with `start(cancellable, callback, data)` and waits for its answer, which result()
  /// then holds; none when it was refused at once or did not wind down after its cancellation.
  void run(const Start& start) {
    GCancellable* cancellable = g_cancellable_new();
    {
      std::lock_guard lock(calls_.mutex);
      if (calls_.cancelled || call_context_.abandoned()) {
        g_object_unref(cancellable);
        ended_by_store_ = true;
        return;
      }
      calls_.live.insert(cancellable);
    }
    cancellable_ = cancellable;
    context_ = call_context_.get();
    g_main_context_push_thread_default(context_);
    BoundedCall* outer = std::exchange(current_, this);

    arm_answer_timer();
    GSource* cancelled = g_cancellable_source_new(cancellable_);
    g_source_set_callback(cancelled, G_SOURCE_FUNC(+[](GCancellable*, gpointer self) -> gboolean {
                            static_cast<BoundedCall*>(self)->on_cancelled();
                            return G_SOURCE_REMOVE;
                          }),
                          this, nullptr);
    g_source_attach(cancelled, context_);
    start(cancellable_, &BoundedCall::on_done, this);
    while (result_ == nullptr && !gave_up_) g_main_context_iteration(context_, TRUE);

    drop_source(answer_timer_);
    drop_source(grace_timer_);
    g_source_destroy(cancelled);
    g_source_unref(cancelled);
    current_ = outer;
    g_main_context_pop_thread_default(context_);
    {
      std::lock_guard lock(calls_.mutex);
      calls_.live.erase(cancellable_);
    }
    cancelled_ = g_cancellable_is_cancelled(cancellable_) != FALSE;
    // A call that did not wind down keeps its own references to the context and the cancellable; nothing
    // iterates that context again, so its callback never runs.
    if (gave_up_) call_context_.abandon();
    g_object_unref(cancellable_);
    context_ = nullptr;
    cancellable_ = nullptr;
  }

  GAsyncResult* result() const { return result_; }

  /// The description of a failed call: the time-out, the store's end, else the library's message. Takes
  /// `error`.
  std::string failure(GError* error, const char* fallback) const {
    std::string text;
    if (timed_out_) {
      text = fmt::format("the Secret Service did not answer within {} seconds",
                         std::chrono::duration<double>(calls_.options.answer_limit).count());
    } else if (ended_by_store_ || cancelled_) {
      text = kEndingText;
    } else {
      text = (error != nullptr && error->message != nullptr) ? error->message : fallback;
    }
    if (error != nullptr) g_error_free(error);
    return text;
  }

  /// Whether the call failed for want of an answer (its time-out or the store's end) rather than on the
  /// service's own error.
  bool unanswered() const { return timed_out_ || ended_by_store_ || result_ == nullptr; }

  /// The call that the calling thread runs now, if any.
  static BoundedCall* current() { return current_; }

  void prompt_started() {
    drop_source(answer_timer_);
    if (calls_.options.on_prompt) {
      calls_.options.on_prompt();
    } else {
      std::fprintf(stderr, "%.*s\n", static_cast<int>(kKeyringPromptLine.size()), kKeyringPromptLine.data());
      std::fflush(stderr);
    }
  }
  void prompt_ended() {
    if (!g_cancellable_is_cancelled(cancellable_)) arm_answer_timer();
  }

 private:
  static void on_done(GObject*, GAsyncResult* result, gpointer self) {
    static_cast<BoundedCall*>(self)->result_ = G_ASYNC_RESULT(g_object_ref(result));
  }

  void on_cancelled() {
    {
      std::lock_guard lock(calls_.mutex);
      if (calls_.cancelled && !timed_out_) ended_by_store_ = true;
    }
    drop_source(answer_timer_);
    grace_timer_ = g_timeout_source_new(kCancelGraceMs);
    g_source_set_callback(grace_timer_, +[](gpointer self) -> gboolean {
      static_cast<BoundedCall*>(self)->gave_up_ = true;
      return G_SOURCE_REMOVE;
    }, this, nullptr);
    g_source_attach(grace_timer_, context_);
  }

  void arm_answer_timer() {
    drop_source(answer_timer_);
    answer_timer_ = g_timeout_source_new(static_cast<guint>(calls_.options.answer_limit.count()));
    g_source_set_callback(answer_timer_, +[](gpointer self) -> gboolean {
      auto* call = static_cast<BoundedCall*>(self);
      call->timed_out_ = true;
      g_cancellable_cancel(call->cancellable_);
      return G_SOURCE_REMOVE;
    }, this, nullptr);
    g_source_attach(answer_timer_, context_);
  }

  static void drop_source(GSource*& source) {
    if (source == nullptr) return;
    g_source_destroy(source);
    g_source_unref(source);
    source = nullptr;
  }

  static thread_local BoundedCall* current_;

  LibsecretStore::Calls& calls_;
  CallContext& call_context_;
  GMainContext* context_ = nullptr;
  GCancellable* cancellable_ = nullptr;
  GSource* answer_timer_ = nullptr;
  GSource* grace_timer_ = nullptr;
  GAsyncResult* result_ = nullptr;
  bool timed_out_ = false;
  bool ended_by_store_ = false;
  bool gave_up_ = false;
  bool cancelled_ = false;
};

thread_local BoundedCall* BoundedCall::current_ = nullptr;

}  // namespace
}  // namespace velnor::platform

G_DEFINE_TYPE(VelnorPromptAwareService, velnor_prompt_aware_service, SECRET_TYPE_SERVICE)

static void velnor_prompt_aware_service_init(VelnorPromptAwareService*) {}

static void velnor_prompt_aware_service_class_init(VelnorPromptAwareServiceClass* klass) {
  using velnor::platform::BoundedCall;
  SecretServiceClass* service = &klass->parent_class;
  // Every call of this store goes through libsecret's asynchronous API, whose prompts take these two.
  service->prompt_async = +[](SecretService* self, SecretPrompt* prompt, const GVariantType* return_type,
                              GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
    if (BoundedCall* call = BoundedCall::current()) call->prompt_started();
    SECRET_SERVICE_CLASS(velnor_prompt_aware_service_parent_class)
        ->prompt_async(self, prompt, return_type, cancellable, callback, data);
  };
  service->prompt_finish = +[](SecretService* self, GAsyncResult* result, GError** error) -> GVariant* {
    GVariant* answer = SECRET_SERVICE_CLASS(velnor_prompt_aware_service_parent_class)->prompt_finish(self, result, error);
    if (BoundedCall* call = BoundedCall::current()) call->prompt_ended();
    return answer;
  };
}

namespace velnor::platform {
namespace {

/// Asks the Secret Service for a property with a plain D-Bus call: none when it answered (even with an
/// error of its own), else why it is unavailable. libsecret's own opening, cancelled for want of an answer,
/// leaves some of its memory behind; a plain call ends cleanly at the limit.
std::optional<SecretError> ask_service(LibsecretStore::Calls& calls) {
  CallContext context;
  BoundedCall connecting(calls, context);
  connecting.run([](GCancellable* c, GAsyncReadyCallback cb, gpointer data) { g_bus_get(G_BUS_TYPE_SESSION, c, cb, data); });
  if (connecting.result() == nullptr) return SecretError::unavailable(connecting.failure(nullptr, "no session bus"));
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(connecting.result(), &error);
  if (bus == nullptr) return SecretError::unavailable(connecting.failure(error, "no session bus"));

  BoundedCall asking(calls, context);
  asking.run([bus](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
    g_dbus_connection_call(bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.DBus.Properties",
                           "Get", g_variant_new("(ss)", "org.freedesktop.Secret.Service", "Collections"), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, c, cb, data);
  });
  std::optional<SecretError> unavailable;
  if (asking.result() == nullptr) {
    unavailable = SecretError::unavailable(asking.failure(nullptr, "no Secret Service"));
  } else if (GVariant* reply = g_dbus_connection_call_finish(bus, asking.result(), &error); reply != nullptr) {
    g_variant_unref(reply);
  } else if (asking.unanswered() || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
             g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER)) {
    unavailable = SecretError::unavailable(asking.failure(error, "no Secret Service"));
  } else {
    g_error_free(error);  // the service answered
  }
  g_object_unref(bus);
  return unavailable;
}

SecretError call_error(const BoundedCall& call, GError* error, const char* fallback) {
  const bool unanswered = call.unanswered();
  std::string text = call.failure(error, fallback);
  return unanswered ? SecretError::unavailable(std::move(text)) : SecretError::other(std::move(text));
}

class LibsecretEntry final : public SecretEntry {
 public:
  /// `service` was opened on `context`, where the entry's calls run too.
  LibsecretEntry(std::shared_ptr<LibsecretStore::Calls> calls, std::unique_ptr<CallContext> context,
                 SecretService* service, std::string_view svc, std::string_view account)
      : calls_(std::move(calls)),
        context_(std::move(context)),
        service_(service),
        attributes_(secret_attributes_build(schema(), "service", std::string(svc).c_str(), "account",
                                            std::string(account).c_str(), nullptr)),
        label_(fmt::format("{} {}", svc, account)) {}
  ~LibsecretEntry() override {
    g_hash_table_unref(attributes_);
    g_object_unref(service_);
  }
  LibsecretEntry(const LibsecretEntry&) = delete;
  LibsecretEntry& operator=(const LibsecretEntry&) = delete;

  SecretResult<crypto::SecretString> read() override {
    BoundedCall call(*calls_, *context_);
    call.run([&](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
      secret_service_lookup(service_, schema(), attributes_, c, cb, data);
    });
    if (call.result() == nullptr) return unexpected(call_error(call, nullptr, "secret lookup failed"));
    GError* error = nullptr;
    SecretValue* value = secret_service_lookup_finish(service_, call.result(), &error);
    if (error != nullptr) {
      if (value != nullptr) secret_value_unref(value);
      return unexpected(call_error(call, error, "secret lookup failed"));
    }
    if (value == nullptr) return unexpected(SecretError::no_entry());
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    crypto::SecretString text(bytes, length);
    secret_value_unref(value);
    return text;
  }

  SecretResult<void> write(std::string_view secret) override {
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    BoundedCall call(*calls_, *context_);
    call.run([&](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
      secret_service_store(service_, schema(), attributes_, SECRET_COLLECTION_DEFAULT, label_.c_str(), value, c, cb,
                           data);
    });
    secret_value_unref(value);
    if (call.result() == nullptr) return unexpected(call_error(call, nullptr, "secret store failed"));
    GError* error = nullptr;
    const gboolean ok = secret_service_store_finish(service_, call.result(), &error);
    if (!ok || error != nullptr) return unexpected(call_error(call, error, "secret store failed"));
    return {};
  }

  SecretResult<void> remove() override {
    BoundedCall call(*calls_, *context_);
    call.run([&](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
      secret_service_clear(service_, schema(), attributes_, c, cb, data);
    });
    if (call.result() == nullptr) return unexpected(call_error(call, nullptr, "secret delete failed"));
    GError* error = nullptr;
    const gboolean removed = secret_service_clear_finish(service_, call.result(), &error);
    if (error != nullptr) return unexpected(call_error(call, error, "secret delete failed"));
    if (!removed) return unexpected(SecretError::no_entry());
    return {};
  }

 private:
  std::shared_ptr<LibsecretStore::Calls> calls_;
  std::unique_ptr<CallContext> context_;  // outlives the service, whose subscriptions end there
  SecretService* service_;
  GHashTable* attributes_;
  std::string label_;
};

}  // namespace

LibsecretStore::LibsecretStore() : LibsecretStore(Options{}) {}
LibsecretStore::LibsecretStore(Options options) : calls_(std::make_shared<Calls>(std::move(options))) {}
LibsecretStore::~LibsecretStore() = default;

SecretResult<std::unique_ptr<SecretEntry>> LibsecretStore::open(std::string_view service, std::string_view account) {
  if (!session_bus_named()) {
    return unexpected(SecretError::unavailable(
        "no D-Bus session bus (DBUS_SESSION_BUS_ADDRESS is not set and $XDG_RUNTIME_DIR/bus does not exist)"));
  }
  // Reach the service now, so that a session without one reports it at open rather than at the first read.
  if (auto unavailable = ask_service(*calls_)) return unexpected(std::move(*unavailable));
  auto context = std::make_unique<CallContext>();
  BoundedCall call(*calls_, *context);
  call.run([](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
    secret_service_open(velnor_prompt_aware_service_get_type(), nullptr, SECRET_SERVICE_OPEN_SESSION, c, cb, data);
  });
  if (call.result() == nullptr) return unexpected(SecretError::unavailable(call.failure(nullptr, "no Secret Service")));
  GError* error = nullptr;
  SecretService* svc = secret_service_open_finish(call.result(), &error);
  if (svc == nullptr || error != nullptr) {
    if (svc != nullptr) g_object_unref(svc);
    return unexpected(SecretError::unavailable(call.failure(error, "no Secret Service")));
  }
  return std::unique_ptr<SecretEntry>(new LibsecretEntry(calls_, std::move(context), svc, service, account));
}

void LibsecretStore::cancel_all() {
  std::vector<GCancellable*> live;
  {
    std::lock_guard lock(calls_->mutex);
    calls_->cancelled = true;
    for (GCancellable* c : calls_->live) live.push_back(G_CANCELLABLE(g_object_ref(c)));
  }
  // Cancelling runs the cancellables' handlers here, outside the lock.
  for (GCancellable* c : live) {
    g_cancellable_cancel(c);
    g_object_unref(c);
  }
}

bool LibsecretStore::cancelled() const {
  std::lock_guard lock(calls_->mutex);
  return calls_->cancelled;
}

}  // namespace velnor::platform
