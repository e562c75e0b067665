#pragma once
// The platform of a Linux desktop: windows and webviews on GTK and WebKitGTK, the tray on appindicator,
// notifications on libnotify, dialogs and clipboard on GTK and the GLib event loop, with the Linux
// facilities shared with the headless platform (single instance, known folders, autostart, deep links,
// opener, credential store), and the application handle over them.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/app/app.h"
#include "platform/gtk/appindicator_tray.h"
#include "platform/gtk/gtk_clipboard.h"
#include "platform/gtk/gtk_dialogs.h"
#include "platform/gtk/gtk_lifecycle.h"
#include "platform/gtk/libnotify_notifier.h"
#include "platform/gtk/webkit_windows.h"
#include "platform/linux/gio_opener.h"
#include "platform/linux/self_replacing_installer.h"
#include "platform/linux/socket_single_instance.h"
#include "platform/linux/xdg_autostart.h"
#include "platform/linux/xdg_deep_links.h"
#include "platform/linux/xdg_known_folders.h"
#include "platform/secret_store/libsecret_store.h"

namespace velnor::platform::gtk {

struct DesktopLinuxPlatform {
  /// Opens the display on the calling thread, which becomes the main thread; fails with kNoDisplayText
  /// when there is none (the program then runs headless). The arguments are those of
  /// HeadlessLinuxPlatform.
  static PlatformResult<std::unique_ptr<DesktopLinuxPlatform>> open(AppInfo info, std::vector<std::string> args,
                                                                    const std::filesystem::path& program,
                                                                    std::vector<std::string> schemes);

  DesktopLinuxPlatform(AppInfo info, std::vector<std::string> args, const std::filesystem::path& program,
                       std::vector<std::string> schemes);
  DesktopLinuxPlatform(const DesktopLinuxPlatform&) = delete;
  DesktopLinuxPlatform& operator=(const DesktopLinuxPlatform&) = delete;

  GtkLifecycle lifecycle;
  WebkitWindows windows;
  AppindicatorTray tray;
  LibnotifyNotifier notifier;
  GioOpener opener;
  GtkDialogs dialogs;
  GtkClipboardAccess clipboard;
  XdgAutostart autostart;
  XdgKnownFolders folders;
  XdgDeepLinks deep_links;
  LibsecretStore secrets;
  SocketSingleInstance single_instance;
  SelfReplacingInstaller installer;
  App app;
};

}  // namespace velnor::platform::gtk
