/*
 * Shows tray icons through the appindicator library, which finds an image by name in a folder, so
 * each image is first saved there as a PNG. The tray makes that folder on first use, refuses
 * duplicate ids and keeps the icons it built; each icon owns its indicator and menu. GTK work goes
 * through run_on_main, and an activated menu item comes back through on_activate to the spec's
 * callback.
 */
#include "platform/gtk/appindicator_tray.h"

#include <libayatana-appindicator/app-indicator.h>
#include <stdlib.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/gtk/main_thread.h"
#include "platform/gtk/pixbuf_image.h"

namespace velnor::platform::gtk {

class AppindicatorIcon final : public TrayIcon {
 public:
  AppindicatorIcon(TraySpec spec, std::filesystem::path folder)
      : id_(std::move(spec.id)), folder_(std::move(folder)), tooltip_(std::move(spec.tooltip)),
        on_menu_(std::move(spec.on_menu)) {
    items_ = std::move(spec.menu);
  }

  const std::string& id() const override { return id_; }

  /// Main thread.
  PlatformResult<void> build(const RgbaImage& image) {
    // Saved before any GTK object exists, so a failure here leaves both pointers null for the
    // destructor.
    auto name = write_image(image);
    if (!name) return unexpected(std::move(name).error());
    indicator_ = app_indicator_new_with_path(id_.c_str(), name->c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                             folder_.c_str());
    app_indicator_set_title(indicator_, tooltip_.c_str());
    menu_ = gtk_menu_new();
    // A new menu has a floating reference; sinking it gives this object its own, which the
    // destructor drops.
    g_object_ref_sink(menu_);
    for (const auto& item : items_) {
      GtkWidget* widget = gtk_menu_item_new_with_label(item.text.c_str());
      gtk_widget_set_sensitive(widget, item.enabled);
      // The widget carries its own copy of the item id, released with g_free, and on_activate
      // reads it back under the same key.
      g_object_set_data_full(G_OBJECT(widget), "velnor-item", g_strdup(item.id.c_str()), g_free);
      g_signal_connect(widget, "activate", G_CALLBACK(on_activate), this);
      gtk_menu_shell_append(GTK_MENU_SHELL(menu_), widget);
      gtk_widget_show(widget);
    }
    app_indicator_set_menu(indicator_, GTK_MENU(menu_));
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
    current_ = std::move(*name);
    return {};
  }

  PlatformResult<void> set_icon(RgbaImage image) override {
    // This failure stands unless the lambda runs and overwrites it.
    PlatformResult<void> result = unexpected(std::string(kLoopEndedText));
    run_on_main([&] {
      auto name = write_image(image);
      if (!name) {
        result = unexpected(std::move(name).error());
        return;
      }
      app_indicator_set_icon_full(indicator_, name->c_str(), tooltip_.c_str());
      std::error_code ec;
      // The old file goes only after the indicator has the new name: tray-2 is set, then
      // tray-1.png is removed. A failed save returns earlier and keeps the old icon and file. A
      // failed removal is ignored.
      std::filesystem::remove(folder_ / (current_ + ".png"), ec);
      current_ = std::move(*name);
      result = {};
    });
    return result;
  }

  PlatformResult<void> set_tooltip(std::string_view text) override {
    std::string copy(text);
    if (!run_on_main([&] {
          tooltip_ = std::move(copy);
          app_indicator_set_title(indicator_, tooltip_.c_str());
        }))
      return unexpected(std::string(kLoopEndedText));
    return {};
  }

  ~AppindicatorIcon() override {
    if (indicator_) g_object_unref(indicator_);
    if (menu_) g_object_unref(menu_);
  }

 private:
  // The image under a name not used before in this process; the name without its ".png".
  PlatformResult<std::string> write_image(const RgbaImage& image) {
    // Static, so icons that share the folder never write to the same name; the first image is
    // "tray-1".
    static std::atomic<unsigned> counter{0};
    std::string name = "tray-" + std::to_string(++counter);
    auto saved = save_png(image, folder_ / (name + ".png"));
    if (!saved) return unexpected(std::move(saved).error());
    return name;
  }

  static void on_activate(GtkMenuItem* widget, gpointer data) {
    auto* self = static_cast<AppindicatorIcon*>(data);
    const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), "velnor-item"));
    if (self->on_menu_ && id) self->on_menu_(TrayMenuEvent{id});
  }

  const std::string id_;
  const std::filesystem::path folder_;
  std::string tooltip_;
  std::vector<TrayMenuItem> items_;
  std::function<void(const TrayMenuEvent&)> on_menu_;
  AppIndicator* indicator_ = nullptr;
  GtkWidget* menu_ = nullptr;
  std::string current_;
};

// Icons are released before their image folder is deleted; an empty folder_ means none was ever
// made.
AppindicatorTray::~AppindicatorTray() {
  // The indicators and menus are GTK objects: they go on the main thread.
  run_on_main([this] { icons_.clear(); });
  if (!folder_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
}

// Called with mutex_ held, and makes the folder once; later calls return the same path.
PlatformResult<std::filesystem::path> AppindicatorTray::ensure_folder() {
  if (!folder_.empty()) return folder_;
  std::string pattern = (std::filesystem::path(g_get_user_runtime_dir()) / "velnor-tray-XXXXXX").string();
  // mkdtemp replaces the X's in place, so the pattern must be a writable string and afterwards
  // holds the real path.
  if (!::mkdtemp(pattern.data())) return unexpected(std::string("the tray's image folder: ") + std::strerror(errno));
  folder_ = pattern;
  // Without a StatusNotifierWatcher the library falls back to a GtkStatusIcon, and adds the folder to the
  // icon theme's search path after looking for it there with a loop that reads past the path's end when
  // the folder is missing. Added here first, it is found.
  gtk_icon_theme_append_search_path(gtk_icon_theme_get_default(), folder_.c_str());
  return folder_;
}

std::filesystem::path AppindicatorTray::icon_folder() {
  std::lock_guard lock(mutex_);
  return folder_;
}

PlatformResult<std::shared_ptr<TrayIcon>> AppindicatorTray::create(TraySpec spec) {
  PlatformResult<std::shared_ptr<TrayIcon>> result = unexpected(std::string(kLoopEndedText));
  run_on_main([&] {
    // Locked inside the lambda, not before run_on_main, so a calling thread does not hold the
    // mutex while the main thread needs it.
    std::lock_guard lock(mutex_);
    for (const auto& icon : icons_)
      if (icon->id() == spec.id) {
        result = unexpected("a tray icon '" + spec.id + "' exists already");
        return;
      }
    auto folder = ensure_folder();
    if (!folder) {
      result = unexpected(std::move(folder).error());
      return;
    }
    // The image is moved out first, because the next line gives the rest of the spec away and
    // build() still needs it.
    RgbaImage image = std::move(spec.icon);
    auto icon = std::make_shared<AppindicatorIcon>(std::move(spec), *folder);
    auto built = icon->build(image);
    if (!built) {
      result = unexpected(std::move(built).error());
      return;
    }
    // Listed only once built, so an id whose build failed can be tried again.
    icons_.push_back(icon);
    result = std::shared_ptr<TrayIcon>(icon);
  });
  return result;
}

// Returns a shared pointer, so the icon found stays alive after the lock is released; an unknown
// id gives nullptr.
std::shared_ptr<TrayIcon> AppindicatorTray::find(std::string_view id) {
  std::lock_guard lock(mutex_);
  for (const auto& icon : icons_)
    if (icon->id() == id) return icon;
  return nullptr;
}

}  // namespace velnor::platform::gtk
