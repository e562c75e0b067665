#pragma once
// Windows and a tray without a display, for a machine that has no window layer: windows and tray icons
// are kept with their state (so the program's own logic of showing, hiding and focusing runs unchanged)
// but nothing is drawn and no page is loaded, so no page ever invokes a command. Thread-safe.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/tray/tray.h"
#include "platform/window/windows.h"

namespace velnor::platform {

/// What the headless layer calls itself (Windows::layer_name).
inline constexpr std::string_view kHeadlessLayerName = "velnor-headless 1.0.0";

/// A window that keeps its inner size and minimum (the size it opened at, never below the minimum), its
/// label and nothing else.
class HeadlessWindow final : public Window {
 public:
  explicit HeadlessWindow(const WindowSpec& spec);
  const std::string& label() const override { return label_; }
  PlatformResult<void> show() override { return {}; }
  PlatformResult<void> hide() override { return {}; }
  PlatformResult<void> unminimize() override { return {}; }
  PlatformResult<void> set_focus() override { return {}; }
  PlatformResult<void> set_title(std::string_view) override { return {}; }
  PlatformResult<void> set_overlay_icon(std::optional<RgbaImage>) override { return {}; }
  PlatformResult<void> close() override { return {}; }

  InnerSize inner_size() const { return size_; }
  InnerSize min_inner_size() const { return min_; }

 private:
  const std::string label_;
  const InnerSize size_;
  const InnerSize min_;
};

class HeadlessWindows final : public Windows {
 public:
  PlatformResult<std::shared_ptr<Window>> create(WindowSpec spec) override;
  std::shared_ptr<Window> find(std::string_view label) override;
  void on_window_event(WindowEventHandler handler) override;
  void on_invoke(InvokeHandler handler) override;
  std::string layer_name() const override;

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<Window>> windows_;
  WindowEventHandler events_;
  InvokeHandler invoke_;
};

class HeadlessTray final : public Tray {
 public:
  PlatformResult<std::shared_ptr<TrayIcon>> create(TraySpec spec) override;
  std::shared_ptr<TrayIcon> find(std::string_view id) override;

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<TrayIcon>> icons_;
};

}  // namespace velnor::platform
