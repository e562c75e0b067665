#include "core/api/settings_ops.h"

#include "core/api/local_state.h"
#include "core/settings/settings_changes.h"

namespace velnor {

std::string settings_device_id(const CoreState& state) { return core_device_id(state).value_or(std::string()); }

SettingsStamp settings_stamp(const CoreState& state) {
  return {static_cast<std::int64_t>(core_now_ms(state)), settings_device_id(state)};
}

// The device id is read (under its own lock) before the settings lock is taken.

std::string core_set_default_level(CoreState& state, std::string_view level) {
  return core_set_default_level(state.user_settings, settings_stamp(state), level);
}
std::string core_set_conversation_level(CoreState& state, std::string_view conv, std::string_view level) {
  return core_set_conversation_level(state.user_settings, settings_stamp(state), conv, level);
}
std::string core_set_workspace_level(CoreState& state, std::string_view ws, std::string_view level) {
  return core_set_workspace_level(state.user_settings, settings_stamp(state), ws, level);
}
std::string core_set_workspace_order(CoreState& state, std::vector<std::string> order) {
  return core_set_workspace_order(state.user_settings, settings_stamp(state), std::move(order));
}
std::string core_set_plugin_enabled(CoreState& state, std::string_view plugin_id, bool on) {
  return core_set_plugin_enabled(state.user_settings, settings_stamp(state), plugin_id, on);
}
std::string core_set_home_streams(CoreState& state, std::string_view blob) {
  return core_set_home_streams(state.user_settings, settings_stamp(state), blob);
}
std::string core_mute_conversation(CoreState& state, std::string_view conv, std::optional<std::int64_t> until_ms) {
  return core_mute_conversation(state.user_settings, settings_stamp(state), conv, until_ms);
}
std::string core_mute_workspace(CoreState& state, std::string_view ws, std::optional<std::int64_t> until_ms) {
  return core_mute_workspace(state.user_settings, settings_stamp(state), ws, until_ms);
}
std::string core_set_global_dnd(CoreState& state, std::optional<std::int64_t> until_ms) {
  return core_set_global_dnd(state.user_settings, settings_stamp(state), until_ms);
}
std::string core_set_notify_schedule(CoreState& state, std::string_view schedule_json) {
  return core_set_notify_schedule(state.user_settings, settings_stamp(state), schedule_json);
}
std::string core_set_sound_prefs(CoreState& state, bool play_sound, std::string_view sound_choice) {
  return core_set_sound_prefs(state.user_settings, settings_stamp(state), play_sound, sound_choice);
}

std::string core_export_user_settings(const CoreState& state) { return core_export_user_settings(state.user_settings); }

CoreResult<void> core_import_user_settings(CoreState& state, std::string_view blob) {
  auto imported = core_import_user_settings(state.user_settings, blob);
  if (!imported) {
    return unexpected(CoreError::other(std::string(kUnreadableSettingsPrefix) + imported.error().text()));
  }
  return {};
}

}  // namespace velnor
