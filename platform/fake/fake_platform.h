#pragma once
// Every platform facility as its recording fake, and the application handle over them: what a test shell
// stands on. The known folders lie below `root`, which the test owns.

#include <filesystem>

#include "platform/app/app.h"
#include "platform/autostart/fake_autostart.h"
#include "platform/clipboard/fake_clipboard.h"
#include "platform/deep_link/fake_deep_links.h"
#include "platform/dialogs/fake_dialogs.h"
#include "platform/events/fake_event_sink.h"
#include "platform/folders/fake_known_folders.h"
#include "platform/installer/fake_update_installer.h"
#include "platform/instance/fake_single_instance.h"
#include "platform/lifecycle/fake_lifecycle.h"
#include "platform/notify/fake_notifier.h"
#include "platform/opener/fake_opener.h"
#include "platform/secret_store/memory_secret_store.h"
#include "platform/tray/fake_tray.h"
#include "platform/window/fake_windows.h"

namespace velnor::platform {

/// The identity the fakes give the program.
AppInfo test_app_info();

struct FakePlatform {
  explicit FakePlatform(const std::filesystem::path& root, AppInfo info = test_app_info());
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;

  FakeWindows windows;
  FakeEventSink events;
  FakeTray tray;
  FakeNotifier notifier;
  FakeOpener opener;
  FakeDialogs dialogs;
  FakeClipboard clipboard;
  FakeAutostart autostart;
  FakeKnownFolders folders;
  FakeDeepLinks deep_links;
  MemorySecretStore secrets;
  FakeSingleInstance single_instance;
  FakeLifecycle lifecycle;
  FakeUpdateInstaller installer;
  App app;
};

}  // namespace velnor::platform
