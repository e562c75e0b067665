#pragma once
// Notifications through the desktop's notification service (org.freedesktop.Notifications), on libnotify.
// The body goes with its markup characters escaped ("<", ">", "&" and quotes as entities), since the
// service reads it as markup: a message's text shows as written and cannot carry links or images.
// A silent notification carries the "suppress-sound" hint, one with sound the "sound-name" hint of the
// freedesktop sound theme's new-message sound. A notification with a click handler carries the service's
// "default" action, whose invocation runs the handler on the main thread; the notification is kept until
// the service reports it closed.

#include <string>

#include "platform/notify/notifier.h"

namespace velnor::platform::gtk {

inline constexpr const char* kNotificationSoundName = "message-new-instant";

class LibnotifyNotifier final : public Notifier {
 public:
  /// `app_name`: the name the service shows beside each notification.
  explicit LibnotifyNotifier(std::string app_name) : app_name_(std::move(app_name)) {}

  PlatformResult<void> show(Notification notification) override;

 private:
  const std::string app_name_;
};

}  // namespace velnor::platform::gtk
