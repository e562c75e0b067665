/*
 * Keeps the state that commands share in separately locked parts and moves it from opening to a
 * settled outcome. The factory functions fill the parts before the object exists, so they take no
 * lock; the settle functions make the same change later, one part at a time, with the profile
 * last. Two accessor calls in a row may see different moments, so fields that must agree have to
 * be read under one lock, as profile_state() does.
 */
#include "desktop/state/app_state.h"

#include <utility>

namespace velnor::desktop {

namespace {
// Takes the endpoints by value so that their strings can be moved on. The core's sender and signal
// stay unset here; normal() adds them.
ServerPart server_part(AppState::Endpoints e) {
  ServerPart s;
  s.kc_base = std::move(e.kc_base);
  s.http_base = std::move(e.http_base);
  s.server = std::move(e.server);
  return s;
}
}  // namespace

AppState::AppState(ProfilePart p, std::optional<crypto::SecretString> code, ServerPart s)
    : profile(std::move(p)), recovery(std::move(code)), server(std::move(s)) {}

std::unique_ptr<AppState> AppState::locked(std::string profile_id, std::filesystem::path sidecar,
                                           Endpoints endpoints) {
  ProfilePart p;
  p.current_profile_id = std::move(profile_id);
  p.sidecar_path = std::move(sidecar);
  p.locked = true;
  // The constructor is private, so std::make_unique cannot reach it and the object is built with
  // new.
  return std::unique_ptr<AppState>(new AppState(std::move(p), std::nullopt, server_part(std::move(endpoints))));
}

std::unique_ptr<AppState> AppState::degraded(std::string profile_id, std::filesystem::path sidecar,
                                             std::string open_error, Endpoints endpoints) {
  ProfilePart p;
  p.current_profile_id = std::move(profile_id);
  p.sidecar_path = std::move(sidecar);
  p.open_error = std::move(open_error);
  return std::unique_ptr<AppState>(new AppState(std::move(p), std::nullopt, server_part(std::move(endpoints))));
}

std::unique_ptr<AppState> AppState::normal(std::string profile_id, std::filesystem::path sidecar,
                                           crypto::SecretString db_key, native::ProfileDbHandle db,
                                           std::optional<crypto::SecretString> recovery_code, Endpoints endpoints,
                                           std::optional<CoreCommandSender> core_tx,
                                           InboundNotify core_event_signal) {
  ProfilePart p;
  p.db_key = std::move(db_key);
  p.current_profile_id = std::move(profile_id);
  p.sidecar_path = std::move(sidecar);
  p.profile_db = std::move(db);
  ServerPart s = server_part(std::move(endpoints));
  // The signal is stored even when there is no sender, so a set core_event_signal does not prove
  // that a core runs.
  s.core_tx = std::move(core_tx);
  s.core_event_signal = std::move(core_event_signal);
  return std::unique_ptr<AppState>(new AppState(std::move(p), std::move(recovery_code), std::move(s)));
}

std::unique_ptr<AppState> AppState::opening(std::string profile_id, std::filesystem::path sidecar,
                                            Endpoints endpoints) {
  ProfilePart p;
  p.current_profile_id = std::move(profile_id);
  p.sidecar_path = std::move(sidecar);
  p.opening = true;
  ServerPart s = server_part(std::move(endpoints));
  // The opening state is recorded in both parts, because core_sender() takes only the server lock
  // and cannot look at the profile's flag.
  s.awaiting_profile = true;
  return std::unique_ptr<AppState>(new AppState(std::move(p), std::nullopt, std::move(s)));
}

// The server part goes first, so whoever sees the profile no longer opening also finds the server
// part settled. Between the two steps core_sender() can already answer kNoServerError while
// core_handle() still reports the profile as opening.
void AppState::settle_locked() {
  server.with([](ServerPart& s) { s.awaiting_profile = false; });
  profile.with([](ProfilePart& p) {
    p.opening = false;
    p.locked = true;
  });
}

void AppState::settle_degraded(std::string open_error) {
  server.with([](ServerPart& s) { s.awaiting_profile = false; });
  profile.with([&](ProfilePart& p) {
    p.opening = false;
    p.open_error = std::move(open_error);
  });
}

void AppState::settle_open(crypto::SecretString db_key, native::ProfileDbHandle db,
                           std::optional<crypto::SecretString> recovery_code, std::optional<CoreCommandSender> core_tx,
                           InboundNotify core_event_signal) {
  // Stored before the profile turns open, so a caller that sees it open can already take the
  // phrase.
  recovery.set(std::move(recovery_code));
  server.with([&](ServerPart& s) {
    s.core_tx = std::move(core_tx);
    s.core_event_signal = std::move(core_event_signal);
    s.awaiting_profile = false;
  });
  profile.with([&](ProfilePart& p) {
    p.db_key = std::move(db_key);
    p.profile_db = std::move(db);
    p.opening = false;
  });
}

Result<native::ProfileDbHandle, std::string> AppState::core_handle() const {
  return profile.with([](const ProfilePart& p) -> Result<native::ProfileDbHandle, std::string> {
    // The locked error is the remainder, given when no handle, opening flag or open error is set;
    // the locked flag itself is not tested.
    if (p.profile_db) return p.profile_db;
    if (p.opening) return unexpected(std::string(kProfileOpeningError));
    if (p.open_error) return unexpected(*p.open_error);
    return unexpected(std::string(kProfileLockedError));
  });
}

Result<CoreCommandSender, std::string> AppState::core_sender() const {
  return server.with([](const ServerPart& s) -> Result<CoreCommandSender, std::string> {
    if (s.core_tx) return *s.core_tx;
    if (s.awaiting_profile) return unexpected(std::string(kProfileOpeningError));
    return unexpected(std::string(kNoServerError));
  });
}

std::optional<ServerConfig> AppState::server_config() const {
  // The lambda's deduced return type drops references, so this is a copy made under the lock and
  // not a view into the part.
  return server.with([](const ServerPart& s) { return s.server; });
}

std::string AppState::active_profile_id() const {
  return profile.with([](const ProfilePart& p) { return p.current_profile_id; });
}

crypto::SecretString AppState::db_key_text() const {
  return profile.with([](const ProfilePart& p) { return p.db_key; });
}

std::string AppState::kc_url_value() const {
  return server.with([](const ServerPart& s) { return s.kc_base; });
}

std::filesystem::path AppState::recovery_key_path() const {
  return profile.with([](const ProfilePart& p) { return p.sidecar_path; });
}

std::string AppState::http_url_value() const {
  return server.with([](const ServerPart& s) { return s.http_base; });
}

std::optional<crypto::SecretString> AppState::take_recovery_code() {
  // The exchange leaves an empty optional, so a second call gets none. A plain move would leave
  // the optional engaged around a moved-from secret.
  return recovery.with([](std::optional<crypto::SecretString>& code) { return std::exchange(code, std::nullopt); });
}

bool AppState::recovery_state() const {
  return profile.with([](const ProfilePart& p) { return p.locked; });
}

std::optional<std::string> AppState::profile_degraded() const {
  return profile.with([](const ProfilePart& p) { return p.open_error; });
}

bool AppState::profile_opening() const {
  return profile.with([](const ProfilePart& p) { return p.opening; });
}

ProfileStateView AppState::profile_state() const {
  return profile.with([](const ProfilePart& p) {
    using State = ProfileStateView::State;
    ProfileStateView v;
    v.profile_id = p.current_profile_id;
    // Opening is tested first and Degraded is what remains, so a profile with no handle and no
    // flag set reads as Degraded even without an error text.
    if (p.opening) v.state = State::Opening;
    else if (p.profile_db) v.state = State::Open;
    else if (p.locked) v.state = State::Locked;
    else v.state = State::Degraded;
    v.error = p.open_error;
    return v;
  });
}

std::string_view profile_state_name(ProfileStateView::State state) {
  switch (state) {
    case ProfileStateView::State::Opening: return "opening";
    case ProfileStateView::State::Open: return "open";
    case ProfileStateView::State::Locked: return "locked";
    case ProfileStateView::State::Degraded: return "degraded";
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler can
  // warn when a new state is left out.
  return "degraded";
}

void AppState::store_snapshot(ProfileSnapshot s) { snapshot.set(std::move(s)); }

std::optional<ProfileSnapshot> AppState::cached_snapshot() const { return snapshot.get(); }

void AppState::clear_snapshot() { snapshot.set(std::nullopt); }

void AppState::replace_core(CoreCommandSender tx, InboundNotify signal) {
  // The old sender leaves the lambda as its result and is destroyed when this function returns.
  // Signal and sender change in one hold of the lock, so no reader pairs a new one with an old
  // one.
  std::optional<CoreCommandSender> old = server.with([&](ServerPart& s) {
    s.core_event_signal = std::move(signal);
    return std::exchange(s.core_tx, std::move(tx));
  });
}

}  // namespace velnor::desktop
