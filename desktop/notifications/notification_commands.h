#pragma once
// The notification commands, all on the main thread: notify, dismiss_notification,
// open_notification_settings, take_pending_notify_open, write_notif_policy_cache, get_push_token, and the
// two permission questions, notification_permission_state and request_notification_permission.

#include <span>

#include "shell/ipc/command_table.h"

namespace velnor::desktop {

std::span<const shell::CommandRow> notification_command_rows();

}  // namespace velnor::desktop
