#pragma once
// Whether an incoming message alerts the user, decided from the settings document alone.

#include <cstdint>
#include <string_view>

#include "core/settings/settings_changes.h"
#include "core/settings/user_settings.h"

namespace velnor {

/// The interface receives it as {"should_alert":B,"should_increment_unread":B}.
struct NotificationDecision {
  bool should_alert = false;
  bool should_increment_unread = true;  // true in every outcome
  friend bool operator==(const NotificationDecision&, const NotificationDecision&) = default;
};

/// `now_ms` is absolute time in ms since the epoch (do-not-disturb and mutes); `local_week_minute` is the
/// minute of the week in the user's local time (day = minute / 1440 mod 7, minute of day = minute mod
/// 1440), which selects the quiet window. Ids are matched exactly; an empty workspace id has no workspace.
NotificationDecision notification_rules(const UserSettings& doc, std::string_view conv, std::string_view workspace,
                                        bool is_mention, std::int64_t now_ms, std::uint16_t local_week_minute);

/// notification_rules on the current document at `now_ms`, under the settings lock. Never fails.
NotificationDecision core_evaluate_notification(const SettingsCell& settings, std::string_view conv,
                                                std::string_view workspace, bool is_mention, std::int64_t now_ms,
                                                std::uint16_t local_week_minute);

}  // namespace velnor

namespace velnor::json {

template <>
struct Record<NotificationDecision> {
  static constexpr std::string_view expecting = "struct NotificationDecision";
  static constexpr Field<NotificationDecision> fields[] = {
      field<&NotificationDecision::should_alert>("should_alert"),
      field<&NotificationDecision::should_increment_unread>("should_increment_unread")};
};

}  // namespace velnor::json
