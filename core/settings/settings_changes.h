#pragma once
// Changes to the core's current settings document, each stamped with one (ts, device) pair, and the merge
// of a document received from another of the user's devices.
//
// The core_* operations take the lock of the document for the change and the writing of the blob, and
// return the blob of the whole new document. None of them fails, but for the import of an unreadable blob.
// The caller takes the stamp before the lock.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/locked.h"
#include "core/settings/user_settings.h"

namespace velnor {

/// The (ts, device) of one change: the time in ms since the epoch (0 before it) and this device's id, or
/// the empty text while it has none.
struct SettingsStamp {
  std::int64_t ts = 0;
  std::string device;
};

/// Level words of the interface, compared exactly. The default level never becomes absent: "nothing" and
/// "mentions" name theirs, every other text (including "inherit") is all.
NotifyLevel default_level_from_text(std::string_view level);
/// For a workspace or conversation: "mentions", "nothing", absent (inherit) for "inherit" and the empty
/// text, all for every other text.
std::optional<NotifyLevel> scope_level_from_text(std::string_view level);

/// The entry under `id`, added as the default entry when missing.
ScopePrefs& per_workspace_entry(UserSettings& doc, std::string_view id);
ScopePrefs& per_conversation_entry(UserSettings& doc, std::string_view id);
/// Writes plugin_enabled[id], adding {false, 0, ""} first when missing.
void plugin_enabled_set(UserSettings& doc, std::string_view id, bool on, const SettingsStamp& stamp);

/// Folds `received` into `local` register by register (Lww::merge); the larger version is kept; keys only
/// the received document holds are added as default entries first; nothing is removed.
void merge_user_settings(UserSettings& local, const UserSettings& received);

using SettingsCell = Locked<UserSettings>;

std::string core_set_default_level(SettingsCell& settings, const SettingsStamp& stamp, std::string_view level);
std::string core_set_workspace_level(SettingsCell& settings, const SettingsStamp& stamp, std::string_view ws,
                                     std::string_view level);
std::string core_set_conversation_level(SettingsCell& settings, const SettingsStamp& stamp, std::string_view conv,
                                        std::string_view level);
std::string core_mute_workspace(SettingsCell& settings, const SettingsStamp& stamp, std::string_view ws,
                                std::optional<std::int64_t> until_ms);
std::string core_mute_conversation(SettingsCell& settings, const SettingsStamp& stamp, std::string_view conv,
                                   std::optional<std::int64_t> until_ms);
std::string core_set_global_dnd(SettingsCell& settings, const SettingsStamp& stamp,
                                std::optional<std::int64_t> until_ms);
/// An unreadable schedule text stores the default days, with a fresh stamp all the same.
std::string core_set_notify_schedule(SettingsCell& settings, const SettingsStamp& stamp,
                                     std::string_view schedule_json);
/// Both registers carry the same stamp.
std::string core_set_sound_prefs(SettingsCell& settings, const SettingsStamp& stamp, bool play_sound,
                                 std::string_view sound_choice);
std::string core_set_plugin_enabled(SettingsCell& settings, const SettingsStamp& stamp, std::string_view plugin_id,
                                    bool on);
std::string core_set_workspace_order(SettingsCell& settings, const SettingsStamp& stamp,
                                     std::vector<std::string> order);
std::string core_set_home_streams(SettingsCell& settings, const SettingsStamp& stamp, std::string_view blob);
/// The register change of turning message backup on or off; the backup step that follows is the caller's.
std::string core_set_message_backup(SettingsCell& settings, const SettingsStamp& stamp, bool on);

/// The blob of the current document.
std::string core_export_user_settings(const SettingsCell& settings);
/// Replaces the whole document with the blob's (read before the lock; a blank blob installs the default
/// document). Does not merge. A blob that is not one settings document fails with the reader's error and
/// leaves the current document as it was.
Result<void, json::Error> core_import_user_settings(SettingsCell& settings, std::string_view blob);
/// Reads a blob received from one of the user's own devices (before the lock) and merges it under the
/// lock. The caller checks the sender and raises the settings-changed event.
void core_merge_received_settings(SettingsCell& settings, std::string_view blob);

}  // namespace velnor
