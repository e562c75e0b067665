/*
 * A program's registration is stored as the pair of its bus sender and the string it passed, and
 * the later calls go to that sender. property() asks the latest item for one value,
 * text_property() turns it into a string, and click() follows the Menu property to the menu
 * object, finds the label in its layout and sends the event. A test therefore has to wait until
 * item() holds a registration before it reads or clicks anything.
 */
#pragma once
// The desktop's side of the tray protocol for the tests: a StatusNotifierWatcher that takes the items'
// registrations, reads their properties and chooses their menu items as a click does.

#include <gio/gio.h>

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop_session.h"

namespace velnor::platform::gtk::testing {

// Both empty and null-terminated, so it serves calls that take a length as well as the ^as format,
// which reads up to the null.
inline const char* const kNoNames[] = {nullptr};

// The desktop's side of the tray protocol: a watcher that takes the items' registrations.
class TrayWatcher {
 public:
  TrayWatcher()
      : service_("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)",
                 [this](const std::string&, const std::string& method, GVariant* args, const std::string& sender) {
                   // A host's registration gets the same empty reply as an item's, but nothing is
                   // kept of it.
                   if (method != "RegisterStatusNotifierItem") return g_variant_new("()");
                   const char* item;
                   g_variant_get(args, "(&s)", &item);
                   std::lock_guard lock(mutex_);
                   items_.push_back({sender, item});
                   return g_variant_new("()");
                 },
                 [](const std::string&, const std::string& property) -> GVariant* {
                   // Tells a program that asks first that a tray is there to show its item.
                   if (property == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
                   if (property == "ProtocolVersion") return g_variant_new_int32(0);
                   // Stays empty even after a registration; tests read item() instead.
                   if (property == "RegisteredStatusNotifierItems") return g_variant_new_strv(kNoNames, 0);
                   return nullptr;
                 }) {}

  bool ready() const { return service_.ready(); }
  std::optional<std::pair<std::string, std::string>> item() {
    std::lock_guard lock(mutex_);
    if (items_.empty()) return std::nullopt;
    // The latest registration counts when there are several.
    return items_.back();
  }

  // A property of the registered item, or none.
  GVariant* property(const char* name) {
    const auto registered = item();
    if (!registered) return nullptr;
    // The registered string may be an object path or a bus name. "/org/x/Item" is used as the
    // path, while "org.x.Item" leads to the default "/StatusNotifierItem"; the call goes to the
    // sender in both cases.
    const std::string path = registered->second[0] == '/' ? registered->second : "/StatusNotifierItem";
    GVariant* reply = call_peer(service_.connection(), registered->first, path, "org.freedesktop.DBus.Properties",
                                "Get", g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
    if (!reply) return nullptr;
    GVariant* value;
    // Unpacking takes a reference of its own, so the value outlives the reply and the caller must
    // release it.
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return value;
  }

  std::string text_property(const char* name) {
    GVariant* value = property(name);
    if (!value) return "<none>";
    // Needs a value of a string type; an object path such as Menu counts as one.
    std::string text = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
    return text;
  }

  // Chooses the menu item labelled `label` as the desktop does on a click; false when there is none.
  bool click(const std::string& label) {
    const auto registered = item();
    if (!registered) return false;
    const std::string menu = text_property("Menu");
    if (menu == "<none>") return false;
    // Asks for the tree from the root item 0 to its full depth (-1); the empty list of names means
    // all properties.
    GVariant* layout = call_peer(service_.connection(), registered->first, menu, "com.canonical.dbusmenu",
                                 "GetLayout", g_variant_new("(ii^as)", 0, -1, kNoNames));
    if (!layout) return false;
    guint32 revision;
    GVariant* root;
    g_variant_get(layout, "(u@(ia{sv}av))", &revision, &root);
    GVariantIter* children;
    gint32 root_id;
    GVariant* root_props;
    g_variant_get(root, "(i@a{sv}av)", &root_id, &root_props, &children);
    std::optional<gint32> found;
    GVariant* child;
    // Looks at the root's direct children, so a label inside a submenu is not found. The loop runs
    // to its end, and of two equal labels the later one is chosen.
    while (g_variant_iter_next(children, "v", &child)) {
      gint32 id;
      GVariant* props;
      GVariantIter* grandchildren;
      g_variant_get(child, "(i@a{sv}av)", &id, &props, &grandchildren);
      const char* text = nullptr;
      // An entry without a label, such as a separator, fails the lookup, and the null text is then
      // never compared. The text belongs to props, so it is compared before they are released.
      if (g_variant_lookup(props, "label", "&s", &text) && label == text) found = id;
      g_variant_iter_free(grandchildren);
      g_variant_unref(props);
      g_variant_unref(child);
    }
    g_variant_iter_free(children);
    g_variant_unref(root_props);
    g_variant_unref(root);
    g_variant_unref(layout);
    if (!found) return false;
    GVariant* done = call_peer(service_.connection(), registered->first, menu, "com.canonical.dbusmenu", "Event",
                               g_variant_new("(isvu)", *found, "clicked", g_variant_new_int32(0), 0u));
    if (done) g_variant_unref(done);
    // True says that the program answered the event, not that the chosen action has had its
    // effect. The released pointer is only compared with null here.
    return done != nullptr;
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> items_;
  // Last, so that it goes before the list and the mutex its callback uses.
  BusService service_;
};

}  // namespace velnor::platform::gtk::testing
