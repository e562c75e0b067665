#pragma once
// The local writes to the user's settings document, its export and import, on CoreState. Each write
// stamps the register it changes with now and this device's id (empty before registration) and answers
// the settings blob of the whole document after the change. None fails: unknown level words mean "all",
// an unreadable schedule the default week. Only an import fails, when its blob cannot be read, leaving the
// document unchanged. Nothing here sends the document to other devices.
//
// The document is kept in the profile's store: every change (a write here, an import, a document merged
// from another own device) is written there before it is answered, and a core that starts takes the kept
// one (core_load_kept_settings), so what the person set lasts across a restart. A profile that never kept
// one starts from the default document. A store that cannot write it leaves the change in force for this
// run, says so in one diagnostic line and is asked again at the next change.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/core_error.h"
#include "core/state/core_state.h"

namespace velnor {

/// This device's id, or the empty text before it has one.
std::string settings_device_id(const CoreState& state);
/// The stamp of a change made now: the state's clock and this device's id.
SettingsStamp settings_stamp(const CoreState& state);

using SettingsWrite = boost::asio::awaitable<std::string>;

SettingsWrite core_set_default_level(CoreState& state, std::string level);
SettingsWrite core_set_conversation_level(CoreState& state, std::string conv, std::string level);
SettingsWrite core_set_workspace_level(CoreState& state, std::string ws, std::string level);
SettingsWrite core_set_workspace_order(CoreState& state, std::vector<std::string> order);
SettingsWrite core_set_plugin_enabled(CoreState& state, std::string plugin_id, bool on);
SettingsWrite core_set_home_streams(CoreState& state, std::string blob);
SettingsWrite core_mute_conversation(CoreState& state, std::string conv, std::optional<std::int64_t> until_ms);
SettingsWrite core_mute_workspace(CoreState& state, std::string ws, std::optional<std::int64_t> until_ms);
SettingsWrite core_set_global_dnd(CoreState& state, std::optional<std::int64_t> until_ms);
SettingsWrite core_set_notify_schedule(CoreState& state, std::string schedule_json);
SettingsWrite core_set_sound_prefs(CoreState& state, bool play_sound, std::string sound_choice);

std::string core_export_user_settings(const CoreState& state);
/// The start of the error text of an import refused because its blob is not a settings document; the
/// reader's error follows.
inline constexpr std::string_view kUnreadableSettingsPrefix = "unreadable settings document: ";

/// Replaces the whole document, whatever the registers' times; a blank blob installs the default document.
/// A blob that does not read as a settings document fails with kUnreadableSettingsPrefix and the reader's
/// error, and the current document stays.
boost::asio::awaitable<CoreResult<void>> core_import_user_settings(CoreState& state, std::string blob);

/// Writes the document as it now stands to the profile's store, and answers its blob.
SettingsWrite keep_user_settings(CoreState& state);

/// Takes the settings document and the scheduled messages' template variables the profile's store keeps,
/// as a core starts and before it serves anything. Nothing kept leaves the defaults (the default document,
/// no variables); a kept document that does not read leaves the default one too, with a diagnostic line.
boost::asio::awaitable<void> core_load_kept_settings(CoreState& state);

}  // namespace velnor
