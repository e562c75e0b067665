/*
 * Method calls reach answer() through BusService; it turns each Notify into a Shown and replies
 * with an id that counts them from 1. A test reads the list with shown() and gives such an id to
 * invoke() or close(), which send the signal back to the program. The mutex guards the list, so
 * answer() and shown() may run on different threads.
 */
#pragma once
// A notification server of the tests' own on the session bus (org.freedesktop.Notifications): it keeps
// what it is asked to show, and plays the desktop's side of a click or a close.

#include <gio/gio.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "desktop_session.h"

namespace velnor::platform::gtk::testing {

inline constexpr const char* kNotificationsInterface = "org.freedesktop.Notifications";

// What the notification server was asked to show.
struct Shown {
  std::string app, summary, body;
  std::vector<std::string> actions;
  // Empty when the hint was missing or not a boolean, so a test can tell that from an explicit
  // false.
  std::optional<bool> suppress_sound;
  std::optional<std::string> sound_name;
};

// A notification server of our own on the session bus: it keeps what it is asked to show.
class NotificationServer {
 public:
  NotificationServer()
      : service_(kNotificationsInterface, "/org/freedesktop/Notifications", R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>)",
                 [this](const std::string&, const std::string& method, GVariant* args, const std::string&) {
                   return answer(method, args);
                 }) {}

  bool ready() const { return service_.ready(); }
  std::vector<Shown> shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }
  void invoke(guint32 id, const char* action) {
    service_.emit(kNotificationsInterface, "ActionInvoked", g_variant_new("(us)", id, action));
  }
  // In the notification specification, reason 2 says that the user dismissed the notification.
  void close(guint32 id) { service_.emit(kNotificationsInterface, "NotificationClosed", g_variant_new("(uu)", id, 2u)); }

 private:
  GVariant* answer(const std::string& method, GVariant* args) {
    if (method == "GetCapabilities") {
      const char* caps[] = {"actions", "body", "sound", nullptr};
      return g_variant_new("(^as)", caps);
    }
    if (method == "GetServerInformation") return g_variant_new("(ssss)", "test", "velnor", "1", "1.2");
    if (method == "CloseNotification") return g_variant_new("()");
    if (method != "Notify") return nullptr;
    Shown s;
    const char *app, *icon, *summary, *body;
    guint32 replaces;
    GVariantIter* actions;
    GVariant* hints;
    gint32 timeout;
    // The strings (&s) point into args and are not freed, while the iterator and the hints are
    // ours to release below. The format must name the whole tuple, so the replaced id, the icon
    // and the timeout are read though not kept.
    g_variant_get(args, "(&su&s&s&sas@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions, &hints, &timeout);
    s.app = app;
    s.summary = summary;
    s.body = body;
    const char* action;
    while (g_variant_iter_next(actions, "&s", &action)) s.actions.emplace_back(action);
    g_variant_iter_free(actions);
    gboolean suppress;
    if (g_variant_lookup(hints, "suppress-sound", "b", &suppress)) s.suppress_sound = suppress;
    const char* sound;
    // The string belongs to the hints, so it is copied before they are released.
    if (g_variant_lookup(hints, "sound-name", "&s", &sound)) s.sound_name = sound;
    g_variant_unref(hints);
    // One lock covers the append and the count, so two calls at once cannot get the same id. A
    // notification that replaces another is appended like a new one: the second call returns 2
    // whatever it replaces.
    std::lock_guard lock(mutex_);
    shown_.push_back(std::move(s));
    return g_variant_new("(u)", static_cast<guint32>(shown_.size()));
  }

  std::mutex mutex_;
  std::vector<Shown> shown_;
  // Declared last, so it is built after the list and the mutex its callback uses, and destroyed
  // before them.
  BusService service_;
};

}  // namespace velnor::platform::gtk::testing
