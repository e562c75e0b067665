#pragma once
// The local writes to the user's settings document, its export and import, on CoreState. Each write
// stamps the register it changes with now and this device's id (empty before registration) and answers
// the settings blob of the whole document after the change. None fails: unknown level words mean "all",
// an unreadable schedule the default week. Only an import fails, when its blob cannot be read, leaving the
// document unchanged. Nothing here stores the document or sends it to other devices.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/core_error.h"
#include "core/state/core_state.h"

namespace velnor {

/// This device's id, or the empty text before it has one.
std::string settings_device_id(const CoreState& state);
/// The stamp of a change made now: the state's clock and this device's id.
SettingsStamp settings_stamp(const CoreState& state);

std::string core_set_default_level(CoreState& state, std::string_view level);
std::string core_set_conversation_level(CoreState& state, std::string_view conv, std::string_view level);
std::string core_set_workspace_level(CoreState& state, std::string_view ws, std::string_view level);
std::string core_set_workspace_order(CoreState& state, std::vector<std::string> order);
std::string core_set_plugin_enabled(CoreState& state, std::string_view plugin_id, bool on);
std::string core_set_home_streams(CoreState& state, std::string_view blob);
std::string core_mute_conversation(CoreState& state, std::string_view conv, std::optional<std::int64_t> until_ms);
std::string core_mute_workspace(CoreState& state, std::string_view ws, std::optional<std::int64_t> until_ms);
std::string core_set_global_dnd(CoreState& state, std::optional<std::int64_t> until_ms);
std::string core_set_notify_schedule(CoreState& state, std::string_view schedule_json);
std::string core_set_sound_prefs(CoreState& state, bool play_sound, std::string_view sound_choice);

std::string core_export_user_settings(const CoreState& state);
/// The start of the error text of an import refused because its blob is not a settings document; the
/// reader's error follows.
inline constexpr std::string_view kUnreadableSettingsPrefix = "unreadable settings document: ";

/// Replaces the whole document, whatever the registers' times; a blank blob installs the default document.
/// A blob that does not read as a settings document fails with kUnreadableSettingsPrefix and the reader's
/// error, and the current document stays.
CoreResult<void> core_import_user_settings(CoreState& state, std::string_view blob);

}  // namespace velnor
