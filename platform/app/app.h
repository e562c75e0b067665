#pragma once
// The application handle: the program's identity and every platform facility, as one object that the
// commands, the setup step and the handlers are given. It outlives everything that runs in the program
// (windows, command tasks, threads); the facilities it names are owned elsewhere (the Linux platform, or
// the fakes of a test).

#include <string>

#include "platform/app/managed_state.h"

namespace velnor::platform {

class Autostart;
class Clipboard;
class DeepLinks;
class Dialogs;
class EventSink;
class KnownFolders;
class Lifecycle;
class Notifier;
class Opener;
class SecretStore;
class SingleInstance;
class Tray;
class UpdateInstaller;
class Windows;

/// What the program's build says about it.
struct AppInfo {
  std::string product_name;  // "Velnor"
  std::string version;       // "1.2.3", with "-pre" and "+build" parts when it has them
  std::string identifier;    // reverse-domain identifier; it also names the data folders
};

struct App {
  AppInfo info;
  Windows& windows;
  EventSink& events;
  Tray& tray;
  Notifier& notifier;
  Opener& opener;
  Dialogs& dialogs;
  Clipboard& clipboard;
  Autostart& autostart;
  KnownFolders& folders;
  DeepLinks& deep_links;
  SecretStore& secrets;
  SingleInstance& single_instance;
  Lifecycle& lifecycle;
  UpdateInstaller& installer;
  ManagedState state;
};

}  // namespace velnor::platform
