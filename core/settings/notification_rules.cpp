/*
 * Works as a chain of early exits: global do-not-disturb, quiet hours, then mutes, each silencing
 * the message even when it is a mention. Only a message that passes all three is judged by its
 * notification level. The locked entry point runs the whole chain inside one `with` call, so every
 * register comes from the same state of the document.
 */
#include "core/settings/notification_rules.h"

#include "base/text.h"

namespace velnor {
namespace {

constexpr std::uint32_t kMinutesPerDay = 1440;
constexpr NotificationDecision kQuiet{false, true};

// Example: entry 0 runs from 1320 to 420. Week minute 1380 is day 0 and matches as today's evening
// part; week minute 1800 is day 1, minute 360, and matches as the tail of yesterday's window.
bool in_quiet_hours(const NotifySchedule& schedule, std::uint16_t week_minute) {
  // The modulo wraps values past one week: 10080 is day 0 again.
  const std::uint32_t day = (week_minute / kMinutesPerDay) % 7;
  const std::uint32_t minute = week_minute % kMinutesPerDay;
  const DaySchedule& today = schedule.days[day];
  // Equal start and end make an empty window, not a whole day.
  if (today.enabled && today.start_min != today.end_min) {
    if (today.start_min < today.end_min) {
      if (today.start_min <= minute && minute < today.end_min) return true;
    } else if (minute >= today.start_min) {
      return true;
    }
  }
  // The morning part of a window that began yesterday belongs to yesterday's entry.
  const DaySchedule& yesterday = schedule.days[(day + 6) % 7];
  // Adding 6 steps back one day without going below zero, which would wrap in unsigned arithmetic;
  // day 0 looks at entry 6.
  return yesterday.enabled && yesterday.start_min > yesterday.end_min && minute < yesterday.end_min;
}

const ScopePrefs* find_scope(const std::map<std::string, ScopePrefs>& map, std::string_view id) {
  const auto it = map.find(std::string(id));
  return it == map.end() ? nullptr : &it->second;
}

bool muted_now(const Lww<std::optional<std::int64_t>>& mute, std::int64_t now) {
  // The end is exclusive: a mute until 5000 holds at 4999 and is over at 5000.
  return mute.value && now < *mute.value;
}

// The first written, non-inherit level of the conversation, then the workspace, then the default.
NotifyLevel effective_level(const UserSettings& doc, const ScopePrefs* conv, const ScopePrefs* ws) {
  // A level with ts 0 is passed over even if it holds a value.
  for (const ScopePrefs* scope : {conv, ws})
    if (scope != nullptr && scope->level.is_written() && scope->level.value) return *scope->level.value;
  return doc.default_level.value;
}

}  // namespace

NotificationDecision notification_rules(const UserSettings& doc, std::string_view conv, std::string_view workspace,
                                        bool is_mention, std::int64_t now_ms, std::uint16_t local_week_minute) {
  if (doc.global_dnd_until.value && now_ms < *doc.global_dnd_until.value) return kQuiet;
  if (in_quiet_hours(doc.notify_schedule.value, local_week_minute)) return kQuiet;

  const ScopePrefs* conv_prefs = find_scope(doc.per_conversation, conv);
  const ScopePrefs* ws_prefs = workspace.empty() ? nullptr : find_scope(doc.per_workspace, workspace);
  if (conv_prefs != nullptr && conv_prefs->mute_until.is_written()) {
    // A written conversation mute decides alone, also when it lifts or has run out.
    if (muted_now(conv_prefs->mute_until, now_ms)) return kQuiet;
  } else if (ws_prefs != nullptr && ws_prefs->mute_until.is_written() && muted_now(ws_prefs->mute_until, now_ms)) {
    return kQuiet;
  }

  switch (effective_level(doc, conv_prefs, ws_prefs)) {
    case NotifyLevel::All: return {true, true};
    case NotifyLevel::Mentions: return {is_mention, true};
    case NotifyLevel::Nothing: return {false, true};
  }
  // Reached only when the level holds a value outside the three enumerators; the message then
  // alerts.
  return {true, true};
}

NotificationDecision core_evaluate_notification(const SettingsCell& settings, std::string_view conv,
                                                std::string_view workspace, bool is_mention, std::int64_t now,
                                                std::uint16_t local_week_minute) {
  return settings.with([&](const UserSettings& doc) {
    return notification_rules(doc, conv, workspace, is_mention, now, local_week_minute);
  });
}

}  // namespace velnor
