/*
 * Builds and shows each notification on the main thread, while show() waits for the outcome. The
 * click handler moves into a heap object that belongs to the notification's action. After a
 * successful show, the reference from creation stays with the notification until the closed signal
 * drops it; a failed show drops it at once.
 */
#include "platform/gtk/libnotify_notifier.h"

#include <libnotify/notify.h>

#include <functional>
#include <utility>

#include "platform/gtk/main_thread.h"

namespace velnor::platform::gtk {
namespace {

// Invoking the action does not free the handler; drop_handler does so when the notification lets
// go of the action.
void on_default_action(NotifyNotification*, char*, gpointer data) {
  const auto& handler = *static_cast<std::function<void()>*>(data);
  if (handler) handler();
}

void drop_handler(gpointer data) { delete static_cast<std::function<void()>*>(data); }

// The notification holds the reference taken here until the service reports it closed.
void on_closed(NotifyNotification* notification, gpointer) { g_object_unref(notification); }

PlatformResult<void> show_on_main(const std::string& app_name, Notification& n) {
  // libnotify is initialised on first use, and a failed attempt is tried again at the next
  // notification.
  if (!notify_is_initted() && !notify_init(app_name.c_str()))
    return unexpected(std::string("the notification service could not be reached"));
  // Services read the body as markup: what a message says must not become links, images or formatting.
  gchar* body = g_markup_escape_text(n.body.c_str(), static_cast<gssize>(n.body.size()));
  NotifyNotification* notification = notify_notification_new(n.title.c_str(), body, nullptr);
  g_free(body);
  if (n.sound) {
    notify_notification_set_hint_string(notification, "sound-name", kNotificationSoundName);
  } else {
    notify_notification_set_hint(notification, "suppress-sound", g_variant_new_boolean(TRUE));
  }
  if (n.on_activate) {
    // The handler is moved out of the caller's notification, which stays alive only until show()
    // returns, while a click may come much later.
    notify_notification_add_action(notification, "default", "Open", on_default_action,
                                   new std::function<void()>(std::move(n.on_activate)), drop_handler);
  }
  GError* error = nullptr;
  if (!notify_notification_show(notification, &error)) {
    std::string text = error ? error->message : "the notification service refused the notification";
    if (error) g_error_free(error);
    // The closed handler is not connected yet, so this is the one release; it also frees the
    // action and its handler.
    g_object_unref(notification);
    return unexpected(std::move(text));
  }
  g_signal_connect(notification, "closed", G_CALLBACK(on_closed), nullptr);
  return {};
}

}  // namespace

PlatformResult<void> LibnotifyNotifier::show(Notification notification) {
  // Starts as the failure and is overwritten only if the work runs, which is why the answer of
  // run_on_main can be ignored.
  PlatformResult<void> result = unexpected(std::string(kLoopEndedText));
  run_on_main([&] { result = show_on_main(app_name_, notification); });
  return result;
}

}  // namespace velnor::platform::gtk
