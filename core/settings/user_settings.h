#pragma once
// UserSettings: the preferences a user keeps across all of their devices, every one a last-writer-wins
// register, and the settings blob, its JSON text.
//
// Blob (sent to the user's devices and handed to the interface): compact JSON, one object with all twelve
// keys in the order of the struct below; registers as Lww's JSON form; scope maps as {id: {"level":R,
// "mute_until":R}}; plugin_enabled as {id: R}; map keys in no particular order.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "core/settings/lww.h"
#include "json/error.h"

namespace velnor {

/// Codes are part of the document's meaning; never renumber. JSON names "all", "mentions", "nothing".
enum class NotifyLevel : std::uint8_t { All = 0, Mentions = 1, Nothing = 2 };

/// One day's quiet window, minutes after local midnight, end exclusive. start > end runs past midnight;
/// start == end is no window.
struct DaySchedule {
  bool enabled = false;
  std::uint16_t start_min = 0;
  std::uint16_t end_min = 0;
  friend bool operator==(const DaySchedule&, const DaySchedule&) = default;
};

/// The default day: 18:00 to 08:00 of the next day, switched off.
inline constexpr DaySchedule kDefaultQuietDay{false, 1080, 480};

/// Weekly quiet hours: seven days, indexed by the interface's day index.
struct NotifySchedule {
  std::array<DaySchedule, 7> days = {kDefaultQuietDay, kDefaultQuietDay, kDefaultQuietDay, kDefaultQuietDay,
                                     kDefaultQuietDay, kDefaultQuietDay, kDefaultQuietDay};
  friend bool operator==(const NotifySchedule&, const NotifySchedule&) = default;
};

/// Level and mute of one workspace or conversation. An absent level inherits the wider setting.
struct ScopePrefs {
  Lww<std::optional<NotifyLevel>> level;
  Lww<std::optional<std::int64_t>> mute_until;  // ms since the Unix epoch
  friend bool operator==(const ScopePrefs&, const ScopePrefs&) = default;
};

/// Default-constructed, this is the document of a blob that lacks every field (no sound, empty sound
/// name); default_user_settings() is the document a core starts with.
struct UserSettings {
  std::uint32_t version = 1;
  Lww<NotifyLevel> default_level;
  Lww<std::optional<std::int64_t>> global_dnd_until;
  Lww<NotifySchedule> notify_schedule;
  Lww<bool> play_sound;
  Lww<std::string> sound_choice;
  std::map<std::string, ScopePrefs> per_workspace;
  std::map<std::string, ScopePrefs> per_conversation;
  Lww<std::vector<std::string>> workspace_order;
  std::map<std::string, Lww<bool>> plugin_enabled;
  Lww<std::string> home_streams;
  Lww<bool> message_backup;
  friend bool operator==(const UserSettings&, const UserSettings&) = default;
};

/// The starting document: everything at its default, ts 0, and the sound "chime" switched on.
UserSettings default_user_settings();

/// The settings blob of `doc`. Cannot fail.
std::string write_user_settings(const UserSettings& doc);

/// Reads a blob: a blank one (white space only) is default_user_settings(); a text that is not one settings
/// document fails with the reader's error. When the schedule register was never written (ts <= 0) its days
/// read as the default days.
Result<UserSettings, json::Error> read_user_settings(std::string_view blob);

/// read_user_settings for blobs whose damage must not stop the caller (documents received from other
/// devices): an unreadable blob gives default_user_settings(), silently.
UserSettings parse_user_settings(std::string_view blob);

/// Reads the JSON text of a NotifySchedule by the blob's rules; nullopt when it cannot be read.
std::optional<NotifySchedule> parse_notify_schedule(std::string_view text);

/// Every field equal: registers by value, ts and device; maps as sets of keys with equal entries.
bool user_settings_equal(const UserSettings& a, const UserSettings& b);

}  // namespace velnor

namespace velnor::json {

template <>
struct Enum<NotifyLevel> {
  static constexpr Variant<NotifyLevel> variants[] = {
      {"all", NotifyLevel::All}, {"mentions", NotifyLevel::Mentions}, {"nothing", NotifyLevel::Nothing}};
};

}  // namespace velnor::json
