#include "platform/secret_store/libsecret_store.h"

#include <libsecret/secret.h>

namespace velnor::platform {
namespace {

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

/// The GError's message, the error released.
std::string take_message(GError* error, const char* fallback) {
  std::string text = (error != nullptr && error->message != nullptr) ? error->message : fallback;
  if (error != nullptr) g_error_free(error);
  return text;
}

class LibsecretEntry final : public SecretEntry {
 public:
  LibsecretEntry(std::string_view service, std::string_view account) : service_(service), account_(account) {}

  SecretResult<std::string> read() override {
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "service", service_.c_str(),
                                                "account", account_.c_str(), nullptr);
    if (error != nullptr) return unexpected(SecretError::other(take_message(error, "secret lookup failed")));
    if (secret == nullptr) return unexpected(SecretError::no_entry());
    std::string text(secret);
    secret_password_free(secret);
    return text;
  }

  SecretResult<void> write(std::string_view secret) override {
    const std::string copy(secret);
    const std::string label = service_ + " " + account_;
    GError* error = nullptr;
    const gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                   copy.c_str(), nullptr, &error, "service", service_.c_str(),
                                                   "account", account_.c_str(), nullptr);
    if (!ok || error != nullptr) return unexpected(SecretError::other(take_message(error, "secret store failed")));
    return {};
  }

  SecretResult<void> remove() override {
    GError* error = nullptr;
    const gboolean removed = secret_password_clear_sync(schema(), nullptr, &error, "service", service_.c_str(),
                                                        "account", account_.c_str(), nullptr);
    if (error != nullptr) return unexpected(SecretError::other(take_message(error, "secret delete failed")));
    if (!removed) return unexpected(SecretError::no_entry());
    return {};
  }

 private:
  std::string service_;
  std::string account_;
};

}  // namespace

SecretResult<std::unique_ptr<SecretEntry>> LibsecretStore::open(std::string_view service, std::string_view account) {
  // Reach the service now, so that a session without one reports it at open rather than at the first read.
  GError* error = nullptr;
  SecretService* svc = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  if (svc == nullptr || error != nullptr) {
    if (svc != nullptr) g_object_unref(svc);
    return unexpected(SecretError::unavailable(take_message(error, "no Secret Service")));
  }
  g_object_unref(svc);
  return std::unique_ptr<SecretEntry>(new LibsecretEntry(service, account));
}

}  // namespace velnor::platform
