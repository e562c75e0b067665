#pragma once
// The notification commands, all on the main thread: notify, dismiss_notification,
// open_notification_settings, take_pending_notify_open, write_notif_policy_cache and get_push_token.

#include <span>

#include "shell/ipc/command_table.h"

namespace velnor::desktop {

std::span<const shell::CommandRow> notification_command_rows();

}  // namespace velnor::desktop
