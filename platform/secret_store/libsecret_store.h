#pragma once
// The SecretStore of a Linux desktop session: the Secret Service (GNOME Keyring, KWallet, ...) reached
// over D-Bus through libsecret. Items carry the attributes "service" and "account" under the schema
// "org.velnor.Secret"; a secret goes into the default collection. There is no file fallback: without a
// reachable Secret Service, open() fails with Unavailable.
//
// No call waits for ever. Each one runs libsecret's asynchronous API on a private main context of the
// calling thread, so it blocks only its caller (never the window's loop, unless called there), and
// ends with Unavailable when the service has not answered within the answer limit. The limit stops
// while the keyring shows a prompt (an unlock or a new keyring's password): a prompt is waited for as
// long as the user takes. cancel_all() ends every call at once, prompts included.
//
// The session bus is the one the environment names (DBUS_SESSION_BUS_ADDRESS, else the socket
// $XDG_RUNTIME_DIR/bus). Without either there is no Secret Service: GLib's last resort, starting a bus
// through the X display (dbus-launch), is never taken, since it can wait for ever on a display.
//
// Secrets leave libsecret's own secure memory straight into SecretString.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/secret_store/secret_store.h"

namespace velnor::platform {

/// How long a call may wait for the Secret Service's answer, prompts apart.
inline constexpr std::chrono::milliseconds kSecretServiceAnswerLimit = std::chrono::seconds(10);

/// The line written when the keyring shows a prompt that a call now waits for.
inline constexpr std::string_view kKeyringPromptLine =
    "velnor: the keyring shows a prompt (its password or a new keyring's); waiting for it to be answered";

class LibsecretStore final : public SecretStore {
 public:
  struct Options {
    std::chrono::milliseconds answer_limit = kSecretServiceAnswerLimit;
    /// Told once for each prompt a call waits for; standard error (kKeyringPromptLine) when empty.
    std::function<void()> on_prompt;
  };

  LibsecretStore();
  explicit LibsecretStore(Options options);
  ~LibsecretStore() override;
  LibsecretStore(const LibsecretStore&) = delete;
  LibsecretStore& operator=(const LibsecretStore&) = delete;

  SecretResult<std::unique_ptr<SecretEntry>> open(std::string_view service, std::string_view account) override;
  void cancel_all() override;
  bool cancelled() const override;

  /// The calls in flight and whether cancel_all() was called; shared with every entry and call.
  struct Calls;

 private:
  std::shared_ptr<Calls> calls_;
};

}  // namespace velnor::platform
