/*
 * Converts the user's settings between the in-memory document and its JSON blob. The Record tables
 * bind JSON keys to struct members, and json::to_text and json::from_text work from them. Reading
 * runs through read_user_settings, which reports errors; parse_user_settings wraps it and turns an
 * error into the defaults. No state is kept between calls.
 */
#include "core/settings/user_settings.h"

#include "base/text.h"
#include "core/settings/document_json.h"

namespace velnor::json {

template <>
struct Record<DaySchedule> {
  static constexpr std::string_view expecting = "struct DaySchedule";
  static constexpr Field<DaySchedule> fields[] = {field<&DaySchedule::enabled>("enabled"),
                                                  field<&DaySchedule::start_min>("start_min"),
                                                  field<&DaySchedule::end_min>("end_min")};
};

template <>
struct Record<ScopePrefs> {
  static constexpr std::string_view expecting = "struct ScopePrefs";
  static constexpr Field<ScopePrefs> fields[] = {field<&ScopePrefs::level>("level"),
                                                 field<&ScopePrefs::mute_until>("mute_until")};
};

}  // namespace velnor::json

namespace velnor {
namespace {

// Deeper nesting than this makes a blob unreadable.
constexpr std::size_t kSettingsMaxDepth = 128;

// Exactly seven days.
struct SevenDays {
  template <class Src>
  static Result<void, json::Error> read(Src& s, std::array<DaySchedule, 7>& days) {
    // Read into a vector first, because the length is known only once the list has been read. A
    // list of six or eight days fails with that count in the error, and `days` is left as it was.
    std::vector<DaySchedule> list;
    if (auto r = json::decode(s, list); !r) return r;
    if (list.size() != days.size())
      return unexpected(s.error_here(json::invalid_length(list.size(), "an array of 7 days")));
    std::copy(list.begin(), list.end(), days.begin());
    return {};
  }
  static void write(json::Writer& w, const std::array<DaySchedule, 7>& days) {
    w.begin_array();
    for (const auto& d : days) json::encode(w, d);
    w.end_array();
  }
};

}  // namespace

}  // namespace velnor

namespace velnor::json {

template <>
struct Record<NotifySchedule> {
  static constexpr std::string_view expecting = "struct NotifySchedule";
  static constexpr Field<NotifySchedule> fields[] = {coded_field<&NotifySchedule::days, SevenDays>("days")};
};

template <>
struct Record<UserSettings> {
  static constexpr std::string_view expecting = "struct UserSettings";
  static constexpr Field<UserSettings> fields[] = {
      field<&UserSettings::version>("version"),
      field<&UserSettings::default_level>("default_level"),
      field<&UserSettings::global_dnd_until>("global_dnd_until"),
      field<&UserSettings::notify_schedule>("notify_schedule"),
      field<&UserSettings::play_sound>("play_sound"),
      field<&UserSettings::sound_choice>("sound_choice"),
      coded_field<&UserSettings::per_workspace, LaterWinsMap>("per_workspace"),
      coded_field<&UserSettings::per_conversation, LaterWinsMap>("per_conversation"),
      field<&UserSettings::workspace_order>("workspace_order"),
      coded_field<&UserSettings::plugin_enabled, LaterWinsMap>("plugin_enabled"),
      field<&UserSettings::home_streams>("home_streams"),
      field<&UserSettings::message_backup>("message_backup"),
  };
};

}  // namespace velnor::json

namespace velnor {

UserSettings default_user_settings() {
  UserSettings doc;
  doc.play_sound.value = true;
  doc.sound_choice.value = "chime";
  return doc;
}

std::string write_user_settings(const UserSettings& doc) {
  // The writer cannot fail on a document in memory, so the "{}" fallback a failing writer would call for
  // never arises.
  return json::to_text(doc);
}

Result<UserSettings, json::Error> read_user_settings(std::string_view blob) {
  // Blank text gets the starting document without reaching the parser. This differs from `{}`,
  // which lacks every field and so reads with no sound, while a blank blob gives "chime" switched
  // on.
  if (is_blank(blob)) return default_user_settings();
  auto doc = json::from_text<UserSettings>(blob, kSettingsMaxDepth);
  if (!doc) return unexpected(std::move(doc).error());
  // Replaces only the value, so the register's ts and device stay as read. A schedule at ts 0
  // whose days run from 0 to 0 therefore comes back as 1080 to 480, switched off.
  if (!doc->notify_schedule.is_written()) doc->notify_schedule.value = NotifySchedule{};
  return std::move(*doc);
}

UserSettings parse_user_settings(std::string_view blob) {
  // The error is dropped here, so the caller cannot tell a damaged blob from a blank one.
  auto doc = read_user_settings(blob);
  if (!doc) return default_user_settings();
  return std::move(*doc);
}

std::optional<NotifySchedule> parse_notify_schedule(std::string_view text) {
  // This text is the bare schedule with no register around it, so there is no ts to test and the
  // never-written rule does not apply.
  auto schedule = json::from_text<NotifySchedule>(text, kSettingsMaxDepth);
  if (!schedule) return std::nullopt;
  return *schedule;
}

bool user_settings_equal(const UserSettings& a, const UserSettings& b) { return a == b; }

}  // namespace velnor
