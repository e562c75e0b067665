/*
 * Builds the command table for notification settings, the other user settings, the evaluation of a
 * notification and message backup. Field lists map JSON argument names to payload members, and the
 * rows of kUserSettingsRows join them to command names; payloads without arguments are named by
 * their type. The one conversion written here is that of `untilMs`: until_arg reads a float, and
 * until_time turns it into an optional 64-bit time for the mute and do-not-disturb payloads.
 */
#include "desktop/user_settings/user_settings_commands.h"

#include <limits>

#include "core/settings/notification_rules.h"
#include "desktop/road/core_road.h"
#include "desktop/views/view_records.h"
#include "native/commands/core_commands.h"

namespace velnor::desktop {

// Converts without an out-of-range cast, which C++ leaves undefined. The tests run in order: none
// for negative values, the largest 64-bit value for those too large, and the truncated number
// otherwise. So -1 gives none, 0 gives 0 and 1500.9 gives 1500.
std::optional<std::int64_t> until_time(double until_ms) {
  // The negated test also catches NaN, for which `until_ms < 0` would be false and let it through
  // to the cast.
  if (!(until_ms >= 0)) return std::nullopt;  // below zero: cleared
  // The bound is 2^63, one above the largest int64_t, because that maximum has no exact double;
  // positive infinity ends here too.
  if (until_ms >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(until_ms);  // truncates toward zero
}

namespace {

using road::arg;
namespace c = commands;

/// `untilMs` of a mute or a do-not-disturb: read as a 64-bit float (null and texts refused), then
/// converted by until_time into the payload's optional time.
template <auto M>
constexpr json::Field<typename json::detail::MemberOf<M>::Class> until_arg(std::string_view key) {
  using C = typename json::detail::MemberOf<M>::Class;
  // The member pointer M is a template argument, so the lambda captures nothing and the unary +
  // can turn it into a plain function pointer, which a constexpr field can hold.
  return json::Field<C>{key, true, nullptr,
                        +[](json::ValueReader& s, C& p) -> Result<void, json::Error> {
                          double ms = 0;
                          if (auto r = json::decode(s, ms); !r) return r;
                          p.*M = until_time(ms);
                          return {};
                        },
                        nullptr};
}

// Notification levels, mutes, do-not-disturb and quiet hours: the core maps the level texts and reads the
// schedule text itself.
constexpr json::Field<c::SetDefaultLevel> kSetDefaultLevelArgs[] = {
    arg<&c::SetDefaultLevel::level>("level"),
};
constexpr json::Field<c::SetWorkspaceLevel> kSetWorkspaceLevelArgs[] = {
    arg<&c::SetWorkspaceLevel::ws>("ws"),
    arg<&c::SetWorkspaceLevel::level>("level"),
};
constexpr json::Field<c::SetConversationLevel> kSetConversationLevelArgs[] = {
    arg<&c::SetConversationLevel::conv>("conv"),
    arg<&c::SetConversationLevel::level>("level"),
};
// Workspace and conversation mutes share one rule for the time: an `untilMs` of -1 reaches the
// payload as no time, so clearing a mute needs no command of its own in this table.
constexpr json::Field<c::MuteWorkspace> kMuteWorkspaceArgs[] = {
    arg<&c::MuteWorkspace::ws>("ws"),
    until_arg<&c::MuteWorkspace::until_ms>("untilMs"),
};
constexpr json::Field<c::MuteConversation> kMuteConversationArgs[] = {
    arg<&c::MuteConversation::conv>("conv"),
    until_arg<&c::MuteConversation::until_ms>("untilMs"),
};
constexpr json::Field<c::SetGlobalDnd> kSetGlobalDndArgs[] = {
    until_arg<&c::SetGlobalDnd::until_ms>("untilMs"),
};
constexpr json::Field<c::SetNotifySchedule> kSetNotifyScheduleArgs[] = {
    arg<&c::SetNotifySchedule::schedule_json>("scheduleJson"),
};

// The rest of the settings document.
constexpr json::Field<c::SetSoundPrefs> kSetSoundPrefsArgs[] = {
    arg<&c::SetSoundPrefs::play_sound>("playSound"),
    arg<&c::SetSoundPrefs::sound_choice>("soundChoice"),
};
constexpr json::Field<c::SetHomeStreams> kSetHomeStreamsArgs[] = {
    arg<&c::SetHomeStreams::blob>("blob"),
};
constexpr json::Field<c::SetWorkspaceOrder> kSetWorkspaceOrderArgs[] = {
    arg<&c::SetWorkspaceOrder::order>("order"),
};
constexpr json::Field<c::SetPluginEnabled> kSetPluginEnabledArgs[] = {
    arg<&c::SetPluginEnabled::plugin_id>("pluginId"),
    arg<&c::SetPluginEnabled::on>("on"),
};
constexpr json::Field<c::ImportUserSettings> kImportUserSettingsArgs[] = {
    arg<&c::ImportUserSettings::blob>("blob"),
};

// Whether one incoming message alerts.
constexpr json::Field<c::EvaluateNotification> kEvaluateNotificationArgs[] = {
    arg<&c::EvaluateNotification::conv>("conv"),
    arg<&c::EvaluateNotification::workspace_id>("workspaceId"),
    arg<&c::EvaluateNotification::is_mention>("isMention"),
    arg<&c::EvaluateNotification::local_week_minute>("localWeekMinute"),
};

// Message backup.
constexpr json::Field<c::SetMessageBackup> kSetMessageBackupArgs[] = {
    arg<&c::SetMessageBackup::on>("on"),
};

// A row with arguments names only its field list, whose element type already fixes the payload.
// The quoted name is thus the part to keep in step by hand: swapping two names would still
// compile.
constexpr shell::CommandRow kUserSettingsRows[] = {
    core_command<kSetDefaultLevelArgs>("set_default_level"),
    core_command<kSetWorkspaceLevelArgs>("set_workspace_level"),
    core_command<kSetConversationLevelArgs>("set_conversation_level"),
    core_command<kMuteWorkspaceArgs>("mute_workspace"),
    core_command<kMuteConversationArgs>("mute_conversation"),
    core_command<kSetGlobalDndArgs>("set_global_dnd"),
    core_command<kSetNotifyScheduleArgs>("set_notify_schedule"),
    core_command<kSetSoundPrefsArgs>("set_sound_prefs"),
    core_command<kSetHomeStreamsArgs>("set_home_streams"),
    core_command<kSetWorkspaceOrderArgs>("set_workspace_order"),
    core_command<kSetPluginEnabledArgs>("set_plugin_enabled"),
    core_command<kImportUserSettingsArgs>("import_user_settings"),
    core_command<c::ExportUserSettings>("export_user_settings"),
    core_command<c::SyncSettings>("sync_settings"),
    core_command<kEvaluateNotificationArgs>("evaluate_notification"),
    core_command<c::MessageBackupStatus>("message_backup_status"),
    core_command<c::IsMessageBackupEnabled>("is_message_backup_enabled"),
    core_command<kSetMessageBackupArgs>("set_message_backup"),
    core_command<c::BackupMessagesNow>("backup_messages_now"),
};

}  // namespace

std::span<const shell::CommandRow> user_settings_command_rows() { return kUserSettingsRows; }

}  // namespace velnor::desktop
