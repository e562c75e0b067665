#pragma once
// The part of the setup step that reaches the credential store: a deferred profile deletion, the active
// profile's folder, the restores, then the profile found locked, degraded or open, and its core started.
// It runs on a thread of its own, so that the window, the tray and the event loop go on meanwhile: the
// credential store may take its time (a keyring's password prompt) or not answer at all (then its calls
// end at their limit, platform/secret_store/libsecret_store.h). AppState is registered "opening" before it
// starts and settles into its outcome at its end; the lines it writes are the setup step's.
//
// A restore asked for through the environment that fails, and a core thread that cannot be had, end the
// program as a failed setup step does (posted to the event loop, so nothing ends once the loop has).

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "desktop/setup/setup.h"
#include "desktop/state/app_state.h"
#include "desktop/state/profile_services.h"
#include "platform/app/app.h"

namespace velnor::desktop {

/// The line written, after the degraded line, when the credential store could not be reached.
inline constexpr std::string_view kKeychainAdviceLine =
    "velnor: no usable credential store for the database key: start a Secret Service in this session (such as "
    "gnome-keyring-daemon), or give the key in VELNOR_DB_KEY, or recover the profile with its recovery phrase";

struct ProfileStartInput {
  std::filesystem::path data_dir;
  std::string profile_id;
  RestoreEnvironment restore;
  std::optional<std::string> ws_url;
  std::function<void(std::string_view line)> say;
  /// Called on the start's thread once the profile is open with a core (not when it settles locked or
  /// degraded, nor without a WebSocket URL); empty: nothing.
  std::function<void()> core_started;
};

class ProfileStart {
 public:
  /// Starts the profile's start on a new thread (on this one when the system gives none). `state` is
  /// the opening AppState it settles.
  static std::shared_ptr<ProfileStart> begin(platform::App& app, std::shared_ptr<AppState> state,
                                             std::shared_ptr<ProfileServices> services, ProfileStartInput input);

  /// Waits for the start to end.
  ~ProfileStart();
  ProfileStart(const ProfileStart&) = delete;
  ProfileStart& operator=(const ProfileStart&) = delete;

  /// The program's end: no core is started from now on, and the credential store's calls are cancelled
  /// so that the start ends soon; then waits for it.
  void stop();
  /// Waits for the start to end.
  void join();
  /// The error that ended start-up (a failed restore from the environment, no core thread), once the
  /// start has ended.
  std::optional<std::string> failure() const;

 private:
  ProfileStart() = default;
  void run(platform::App& app, const std::shared_ptr<AppState>& state, ProfileServices& services,
           ProfileStartInput input);

  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::optional<std::string> failure_;
  platform::SecretStore* store_ = nullptr;
  std::thread thread_;
};

}  // namespace velnor::desktop
