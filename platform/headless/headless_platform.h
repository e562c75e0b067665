#pragma once
// The platform of a Linux machine without a window layer: the Linux facilities (single instance, known
// folders, autostart, deep links, opener, credential store, the installer of updates) with windows, tray, notifications, dialogs,
// clipboard and the event loop of the headless layer, and the application handle over them.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/app/app.h"
#include "platform/headless/headless_desktop.h"
#include "platform/headless/headless_lifecycle.h"
#include "platform/headless/headless_windows.h"
#include "platform/linux/gio_opener.h"
#include "platform/linux/self_replacing_installer.h"
#include "platform/linux/socket_single_instance.h"
#include "platform/linux/xdg_autostart.h"
#include "platform/linux/xdg_deep_links.h"
#include "platform/linux/xdg_known_folders.h"
#include "platform/secret_store/libsecret_store.h"

namespace velnor::platform {

struct HeadlessLinuxPlatform {
  /// `args`: this process's argument list, program path first; `program`: the program's file;
  /// `schemes`: the URL schemes the program handles.
  HeadlessLinuxPlatform(AppInfo info, std::vector<std::string> args, const std::filesystem::path& program,
                        std::vector<std::string> schemes);
  HeadlessLinuxPlatform(const HeadlessLinuxPlatform&) = delete;
  HeadlessLinuxPlatform& operator=(const HeadlessLinuxPlatform&) = delete;

  HeadlessWindows windows;
  HeadlessEventSink events;
  HeadlessTray tray;
  HeadlessNotifier notifier;
  GioOpener opener;
  HeadlessDialogs dialogs;
  HeadlessClipboard clipboard;
  XdgAutostart autostart;
  XdgKnownFolders folders;
  XdgDeepLinks deep_links;
  LibsecretStore secrets;
  HeadlessLifecycle lifecycle;
  SocketSingleInstance single_instance;
  SelfReplacingInstaller installer;
  App app;
};

}  // namespace velnor::platform
