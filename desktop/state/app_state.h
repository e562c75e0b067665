#pragma once
// AppState: the shell's central record of the active profile, the server endpoints and the running core,
// registered once by the setup step and looked up by type by every command that needs the profile or the
// core.
//
// Threading: four independent parts, each behind its own lock (profile, recovery phrase, server, snapshot
// cache). No operation holds two of them at once, and none is held while waiting for the core: the
// accessors take one lock each and hand out copies (a command takes core_sender(), lets the lock go, then
// sends and awaits). The parts are public so that the server and profile commands can replace them under
// their lock. `events_started` lives outside the locks.

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/locked.h"
#include "base/result.h"
#include "core/transport.h"
#include "crypto/secret.h"
#include "desktop/settings/settings_records.h"
#include "desktop/views/view_records.h"
#include "native/commands/core_command.h"
#include "native/sqlcipher/profile_db.h"

namespace velnor::desktop {

inline constexpr std::string_view kProfileLockedError = "profile locked — recover with your recovery phrase first";
inline constexpr std::string_view kNoServerError = "no server configured — set your server URL first";
/// What the profile's commands answer while the setup step still opens the profile off the main thread.
inline constexpr std::string_view kProfileOpeningError = "the profile is still opening — try again in a moment";

/// The active profile. Invariants: `profile_db` set implies no `open_error` and not `locked`; `locked`
/// implies neither `profile_db` nor `open_error`; `opening` implies none of the three.
struct ProfilePart {
  crypto::SecretString db_key;  // empty while no database is open
  std::string current_profile_id;
  std::filesystem::path sidecar_path;  // <data>/profiles/<id>/velnor.db.rk
  std::optional<std::string> open_error;
  native::ProfileDbHandle profile_db;  // shared with the core actor
  bool locked = false;
  /// Set while the setup step opens the profile (its key comes from the credential store) off the main
  /// thread; the step's end puts one of the three outcomes in its place.
  bool opening = false;
};

/// The profile's state as the interface is told it.
struct ProfileStateView {
  enum class State { Opening, Open, Locked, Degraded };
  State state = State::Opening;
  std::string profile_id;
  std::optional<std::string> error;  // the open error of a degraded profile
};

/// "opening", "open", "locked", "degraded".
std::string_view profile_state_name(ProfileStateView::State state);

/// The endpoints and the running core. `kc_base` and `http_base` are always set; `server` only once a
/// WebSocket URL is known.
struct ServerPart {
  std::string kc_base;
  std::string http_base;
  std::optional<ServerConfig> server;
  std::optional<CoreCommandSender> core_tx;
  /// Made for each core start: one copy went to that core, this one is the event forwarder's.
  std::optional<InboundNotify> core_event_signal;
  /// Set while the profile opens: core_sender() answers kProfileOpeningError rather than kNoServerError.
  bool awaiting_profile = false;
};

class AppState {
 public:
  /// The endpoints every outcome starts with.
  struct Endpoints {
    std::string kc_base;
    std::string http_base;
    std::optional<ServerConfig> server;
  };

  /// The locked outcome: key missing, recovery sidecar present; nothing opened, no core.
  static std::unique_ptr<AppState> locked(std::string profile_id, std::filesystem::path sidecar, Endpoints endpoints);
  /// The degraded outcome: the profile did not open, for `open_error`.
  static std::unique_ptr<AppState> degraded(std::string profile_id, std::filesystem::path sidecar,
                                            std::string open_error, Endpoints endpoints);
  /// The normal outcome: the database is open; `core_tx` is none without a WebSocket URL.
  static std::unique_ptr<AppState> normal(std::string profile_id, std::filesystem::path sidecar,
                                          crypto::SecretString db_key, native::ProfileDbHandle db,
                                          std::optional<crypto::SecretString> recovery_code, Endpoints endpoints,
                                          std::optional<CoreCommandSender> core_tx, InboundNotify core_event_signal);

  /// The outcome of a profile still opening: the setup step opens it off the main thread and then settles
  /// it into one of the three outcomes with settle_locked, settle_degraded or settle_open.
  static std::unique_ptr<AppState> opening(std::string profile_id, std::filesystem::path sidecar, Endpoints endpoints);

  void settle_locked();
  void settle_degraded(std::string open_error);
  /// The core's sender goes in first, so that no command sees the database open and no core.
  void settle_open(crypto::SecretString db_key, native::ProfileDbHandle db,
                   std::optional<crypto::SecretString> recovery_code, std::optional<CoreCommandSender> core_tx,
                   InboundNotify core_event_signal);

  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // Accessors: one lock each, a copy out.

  /// The open database; else kProfileOpeningError while it opens; else the stored open error; else
  /// kProfileLockedError.
  Result<native::ProfileDbHandle, std::string> core_handle() const;
  /// A further sender on the running core's queue; else kProfileOpeningError while the profile opens;
  /// else kNoServerError.
  Result<CoreCommandSender, std::string> core_sender() const;
  std::optional<ServerConfig> server_config() const;
  std::string active_profile_id() const;
  crypto::SecretString db_key_text() const;
  std::string kc_url_value() const;
  std::filesystem::path recovery_key_path() const;
  std::string http_url_value() const;

  /// The recovery phrase, taken out so that it is handed out once.
  std::optional<crypto::SecretString> take_recovery_code();
  /// Whether the active profile is locked.
  bool recovery_state() const;
  /// The stored open error.
  std::optional<std::string> profile_degraded() const;
  /// Whether the setup step still opens the profile.
  bool profile_opening() const;
  ProfileStateView profile_state() const;

  // The snapshot cache: the whole profile snapshot the last resume gathered.
  void store_snapshot(ProfileSnapshot snapshot);
  std::optional<ProfileSnapshot> cached_snapshot() const;
  void clear_snapshot();

  /// Puts a new core's sender and event signal in place of the running core's. The old sender is dropped
  /// after the server lock is let go; its core ends once its queue has lost its last sender.
  void replace_core(CoreCommandSender tx, InboundNotify signal);

  Locked<ProfilePart> profile;
  Locked<std::optional<crypto::SecretString>> recovery;
  Locked<ServerPart> server;
  Locked<std::optional<ProfileSnapshot>> snapshot;
  /// Whether the event forwarder runs: set with an exchange by start_events, cleared by the forwarder.
  std::atomic<bool> events_started{false};

 private:
  AppState(ProfilePart p, std::optional<crypto::SecretString> code, ServerPart s);
};

}  // namespace velnor::desktop
