/*
 * Maps the interface's presence commands to core commands through constant field tables and rows,
 * and keeps no state between calls.
 */
#include "desktop/presence/presence_commands.h"

#include "desktop/road/core_road.h"
#include "desktop/views/core_reply_views.h"
#include "desktop/views/view_records.h"
#include "native/commands/core_commands.h"

namespace velnor::desktop {
namespace {

using road::arg;
namespace c = commands;

// The user's own presence.
constexpr json::Field<c::SelfPresence> kSelfPresenceArgs[] = {
    arg<&c::SelfPresence::focused>("focused"),
    arg<&c::SelfPresence::snoozed>("snoozed"),
};
// The timeout is in minutes, unlike the seconds and milliseconds of the channel timers.
constexpr json::Field<c::SetAwayTimeout> kSetAwayTimeoutArgs[] = {
    arg<&c::SetAwayTimeout::minutes>("minutes"),
};
constexpr json::Field<c::SetPresenceMode> kSetPresenceModeArgs[] = {
    arg<&c::SetPresenceMode::mode>("mode"),
};

// Others' presence and typing.
constexpr json::Field<c::ListPresence> kListPresenceArgs[] = {
    arg<&c::ListPresence::conversation>("conversation"),
};
// Asks by a list of users, whereas list_presence asks by conversation.
constexpr json::Field<c::ListUserPresence> kListUserPresenceArgs[] = {
    arg<&c::ListUserPresence::users>("users"),
};
// The key is conv here but conversation in list_presence; the two are not interchangeable.
constexpr json::Field<c::SendTyping> kSendTypingArgs[] = {
    arg<&c::SendTyping::conv>("conv"),
};

// get_presence_settings has no arguments, so its row names the command type directly. Only
// list_user_presence names a view function for its reply.
constexpr shell::CommandRow kPresenceRows[] = {
    core_command<kSelfPresenceArgs>("self_presence"),
    core_command<kSetAwayTimeoutArgs>("set_away_timeout"),
    core_command<c::GetPresenceSettings>("get_presence_settings"),
    core_command<kSetPresenceModeArgs>("set_presence_mode"),
    core_command<kListPresenceArgs>("list_presence"),
    core_command<kListUserPresenceArgs, &user_presence_map_json>("list_user_presence"),
    core_command<kSendTypingArgs>("send_typing"),
};

}  // namespace

// The array has static storage, so the returned span stays valid.
std::span<const shell::CommandRow> presence_command_rows() { return kPresenceRows; }

}  // namespace velnor::desktop
