/*
 * Shows a notification whose action focuses the main window and tells the interface which
 * conversation to open.
 */
#include "desktop/notifications/os_notification.h"

#include <utility>

#include "base/text.h"
#include "json/record.h"
#include "platform/events/event_sink.h"
#include "platform/notify/notifier.h"
#include "shell/window/main_window.h"

namespace velnor::desktop {

void emit_notify_open(platform::App& app, const std::optional<std::string>& conv) {
  shell::focus_main_window(app);
  if (conv) (void)app.events.emit(kNotifyOpenEvent, json::to_text(*conv));
}

Result<bool, std::string> show_os_notification(platform::App& app, OsNotification n,
                                               const actor::DiagnosticSink& say) {
  // sound without chime answers false, even when the notification is shown.
  const bool answer = n.sound && n.chime;
  // The action may run after this function has returned, so it owns conv; app is held by reference
  // and must outlive it.
  platform::Notification shown{std::move(n.title), std::move(n.body), plays_default_sound(n.sound, n.chime),
                               [&app, conv = std::move(n.conv)] { emit_notify_open(app, conv); }};
  if (auto ok = app.notifier.show(std::move(shown)); !ok) {
    // Escaping keeps an error text with line breaks on one diagnostic line.
    say(std::string(kNotifyFailedLine) + escape_control_chars(ok.error()));
    return unexpected(std::move(ok).error());
  }
  return answer;
}

}  // namespace velnor::desktop
