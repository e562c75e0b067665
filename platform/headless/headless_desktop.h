#pragma once
// The desktop services a program without a window layer cannot offer: events reach no webview (there is
// none), notifications and the clipboard fail with kNoDesktopText, and a file dialog is always cancelled.

#include <string_view>

#include "platform/clipboard/clipboard.h"
#include "platform/dialogs/dialogs.h"
#include "platform/events/event_sink.h"
#include "platform/notify/notifier.h"

namespace velnor::platform {

inline constexpr std::string_view kNoDesktopText = "not available without a window layer";

class HeadlessEventSink final : public EventSink {
 public:
  PlatformResult<void> emit(std::string_view, std::string) override { return {}; }
};

class HeadlessNotifier final : public Notifier {
 public:
  PlatformResult<void> show(Notification) override { return unexpected(std::string(kNoDesktopText)); }
};

class HeadlessDialogs final : public Dialogs {
 public:
  std::optional<std::filesystem::path> pick_file(const OpenFileDialog&) override { return std::nullopt; }
};

class HeadlessClipboard final : public Clipboard {
 public:
  PlatformResult<void> write_text(std::string_view) override { return unexpected(std::string(kNoDesktopText)); }
  PlatformResult<void> write_image(const RgbaImage&) override { return unexpected(std::string(kNoDesktopText)); }
  PlatformResult<std::optional<RgbaImage>> read_image() override { return unexpected(std::string(kNoDesktopText)); }
};

}  // namespace velnor::platform
