/*
 * Turns the interface's notification calls into work on the system's notifier and on the two
 * notification files. The JSON arguments are read into a small struct through its Record, the
 * handler passes them on to os_notification.h or notification_files.h, and its Result is the
 * answer. Some handlers answer a constant instead, as this platform leaves them nothing to do. The
 * table at the end binds each command name to its handler.
 */
#include "desktop/notifications/notification_commands.h"

#include "desktop/notifications/notification_files.h"
#include "desktop/notifications/os_notification.h"
#include "desktop/views/shell_views.h"

namespace velnor::desktop {

struct NotifyArgs {
  std::string title;
  std::string body;
  bool sound = false;
  bool chime = false;
  std::optional<std::string> conv;
};

struct DismissNotificationArgs {
  std::string conv;
};

struct NotifPolicyArgs {
  std::string json;
};

}  // namespace velnor::desktop

// The Record specialisations must stand outside velnor::desktop and before the table of commands,
// where using a handler calls for the Record of its argument struct; that is why the namespace is
// closed here and reopened below.
template <>
struct velnor::json::Record<velnor::desktop::NotifyArgs> {
  using T = velnor::desktop::NotifyArgs;
  static constexpr std::string_view expecting = "notify arguments";
  // conv alone may be left out; opening the notification then only brings the window forward.
  static constexpr Field<T> fields[] = {required<&T::title>("title"), required<&T::body>("body"),
                                        required<&T::sound>("sound"), required<&T::chime>("chime"),
                                        field<&T::conv>("conv")};
};

template <>
struct velnor::json::Record<velnor::desktop::DismissNotificationArgs> {
  using T = velnor::desktop::DismissNotificationArgs;
  static constexpr std::string_view expecting = "dismiss_notification arguments";
  // conv must be present even though the handler ignores it.
  static constexpr Field<T> fields[] = {required<&T::conv>("conv")};
};

template <>
struct velnor::json::Record<velnor::desktop::NotifPolicyArgs> {
  using T = velnor::desktop::NotifPolicyArgs;
  static constexpr std::string_view expecting = "write_notif_policy_cache arguments";
  static constexpr Field<T> fields[] = {required<&T::json>("json")};
};

namespace velnor::desktop {
namespace {

using shell::CommandContext;

// An answer of true says that both sound and chime were asked for, not that the notification
// appeared; a failure to show it is the error.
Result<bool, std::string> notify(CommandContext& ctx, NotifyArgs a) {
  return show_os_notification(ctx.app, {std::move(a.title), std::move(a.body), a.sound, a.chime, std::move(a.conv)});
}

// Notifications shown here stay with the desktop's notification service, which the user manages there.
Result<void, std::string> dismiss_notification(CommandContext&, DismissNotificationArgs) { return {}; }

Result<void, std::string> open_notification_settings(CommandContext&) { return {}; }

// The call uses the file up: a second one gives none until the file is written anew.
Result<std::optional<std::string>, std::string> take_pending_notify_open(CommandContext& ctx) {
  return take_pending_notify_open_body(ctx.app);
}

// The shorter name matters: a handler called write_notif_policy_cache would hide the function it
// calls.
Result<void, std::string> write_notif_policy(CommandContext& ctx, NotifPolicyArgs a) {
  return write_notif_policy_cache(ctx.app, a.json);
}

// This platform has no push service: the registration is empty.
Result<PushRegistration, std::string> get_push_token(CommandContext&) { return PushRegistration{}; }

// The desktop shows its notifications without asking the user first: the permission is always granted,
// whatever the arguments, with or without a profile, a server or a core.
constexpr std::string_view kNotificationPermission = "granted";

// A coroutine although it never waits, because its row is a task_command.
boost::asio::awaitable<Result<std::string, std::string>> notification_permission_state(CommandContext&) {
  co_return std::string(kNotificationPermission);
}

boost::asio::awaitable<Result<std::string, std::string>> request_notification_permission(CommandContext&) {
  co_return std::string(kNotificationPermission);
}

constexpr shell::CommandRow kNotificationRows[] = {
    shell::main_command<&notify>("notify"),
    shell::main_command<&dismiss_notification>("dismiss_notification"),
    shell::main_command<&open_notification_settings>("open_notification_settings"),
    shell::main_command<&take_pending_notify_open>("take_pending_notify_open"),
    shell::main_command<&write_notif_policy>("write_notif_policy_cache"),
    shell::main_command<&get_push_token>("get_push_token"),
    shell::task_command<&notification_permission_state>("notification_permission_state"),
    shell::task_command<&request_notification_permission>("request_notification_permission"),
};

}  // namespace

std::span<const shell::CommandRow> notification_command_rows() { return kNotificationRows; }

}  // namespace velnor::desktop
