#pragma once
// Desktop notifications asked for by the interface: the notification shown through the platform's
// notifier, and what a click on it does (the main window comes forward and, when the notification names a
// conversation, the interface hears "velnor://notify-open" with that conversation's id).

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "native/actor/actor_text.h"
#include "platform/app/app.h"

namespace velnor::desktop {

inline constexpr std::string_view kNotifyOpenEvent = "velnor://notify-open";

/// The start of the diagnostic line written when a notification cannot be shown.
inline constexpr std::string_view kNotifyFailedLine = "notify: OS notification failed: ";

/// What the interface asks to be shown.
struct OsNotification {
  std::string title;
  std::string body;
  bool sound = false;
  bool chime = false;
  std::optional<std::string> conv;
};

/// Whether the notification plays the desktop's default sound: only with `sound` and without `chime` (the
/// interface plays its own chime then).
constexpr bool plays_default_sound(bool sound, bool chime) noexcept { return sound && !chime; }

/// Shows `n` and returns at once with sound && chime. When the notifier fails, one diagnostic line (the
/// error's control characters escaped) goes to `say` and the error's text is the answer.
Result<bool, std::string> show_os_notification(platform::App& app, OsNotification n,
                                               const actor::DiagnosticSink& say = actor::write_stderr_line);

/// The click handler of a shown notification: brings the main window forward, then emits
/// "velnor://notify-open" with `conv` when there is one (a failed emit is dropped). Callable from any
/// thread.
void emit_notify_open(platform::App& app, const std::optional<std::string>& conv);

}  // namespace velnor::desktop
