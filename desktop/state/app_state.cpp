#include "desktop/state/app_state.h"

#include <utility>

namespace velnor::desktop {

namespace {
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
  s.core_tx = std::move(core_tx);
  s.core_event_signal = std::move(core_event_signal);
  return std::unique_ptr<AppState>(new AppState(std::move(p), std::move(recovery_code), std::move(s)));
}

Result<native::ProfileDbHandle, std::string> AppState::core_handle() const {
  return profile.with([](const ProfilePart& p) -> Result<native::ProfileDbHandle, std::string> {
    if (p.profile_db) return p.profile_db;
    if (p.open_error) return unexpected(*p.open_error);
    return unexpected(std::string(kProfileLockedError));
  });
}

Result<CoreCommandSender, std::string> AppState::core_sender() const {
  return server.with([](const ServerPart& s) -> Result<CoreCommandSender, std::string> {
    if (s.core_tx) return *s.core_tx;
    return unexpected(std::string(kNoServerError));
  });
}

std::optional<ServerConfig> AppState::server_config() const {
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
  return recovery.with([](std::optional<crypto::SecretString>& code) { return std::exchange(code, std::nullopt); });
}

bool AppState::recovery_state() const {
  return profile.with([](const ProfilePart& p) { return p.locked; });
}

std::optional<std::string> AppState::profile_degraded() const {
  return profile.with([](const ProfilePart& p) { return p.open_error; });
}

void AppState::store_snapshot(ProfileSnapshot s) { snapshot.set(std::move(s)); }

std::optional<ProfileSnapshot> AppState::cached_snapshot() const { return snapshot.get(); }

void AppState::clear_snapshot() { snapshot.set(std::nullopt); }

void AppState::replace_core(CoreCommandSender tx, InboundNotify signal) {
  std::optional<CoreCommandSender> old = server.with([&](ServerPart& s) {
    s.core_event_signal = std::move(signal);
    return std::exchange(s.core_tx, std::move(tx));
  });
}

}  // namespace velnor::desktop
