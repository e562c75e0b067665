#pragma once
// Recording windows for tests: every window keeps its description and what was done to it, and the test
// plays the user (a close request, a navigation) and makes operations fail on demand. Thread-safe.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/window/windows.h"

namespace velnor::platform {

/// What the fake layer calls itself (Windows::layer_name).
inline constexpr std::string_view kFakeLayerName = "velnor-fake-windows 1.0.0";

class FakeWindow final : public Window {
 public:
  explicit FakeWindow(WindowSpec spec);

  const std::string& label() const override { return label_; }
  PlatformResult<void> show() override;
  PlatformResult<void> hide() override;
  PlatformResult<void> unminimize() override;
  PlatformResult<void> set_focus() override;
  PlatformResult<void> set_title(std::string_view title) override;
  PlatformResult<void> set_overlay_icon(std::optional<RgbaImage> image) override;
  PlatformResult<void> close() override;

  struct State {
    std::string title;
    std::string url;       // the url it was created with, relative to the bundle
    std::string page_url;  // the page it shows now, absolute
    double width = 0;  // inner size, never below the minimum
    double height = 0;
    double min_width = 0;
    double min_height = 0;
    bool visible = false;
    bool minimized = false;
    bool focused = false;
    bool closed = false;
    std::optional<RgbaImage> overlay;
    std::vector<std::string> calls;  // "show", "hide", "unminimize", "set_focus", "set_title", "set_overlay_icon", "close"
  };
  State state() const;
  /// Every later operation fails with `error` (and is still recorded); none clears it.
  void fail_with(std::optional<std::string> error);
  /// The user minimizes the window.
  void minimize();
  /// The user drags the window's edges: each side stops at its minimum.
  void resize(double width, double height);
  /// The page moves to the absolute `url` (after the guard said yes).
  void set_page_url(std::string url);
  const NavigationGuard& guard() const { return guard_; }

 private:
  PlatformResult<void> record(const char* call);
  const std::string label_;
  const NavigationGuard guard_;
  mutable std::mutex mutex_;
  State state_;
  std::optional<std::string> fault_;
};

class FakeWindows final : public Windows {
 public:
  PlatformResult<std::shared_ptr<Window>> create(WindowSpec spec) override;
  std::shared_ptr<Window> find(std::string_view label) override;
  void on_window_event(WindowEventHandler handler) override;
  void on_invoke(InvokeHandler handler) override;
  std::string layer_name() const override;

  /// The fake window with that label, or nullptr.
  std::shared_ptr<FakeWindow> window(std::string_view label) const;
  /// Labels of the open windows, in creation order.
  std::vector<std::string> labels() const;
  /// The user clicks the window's close button: the handler sees a close request and, unless it prevents
  /// it, the window closes. Returns true when the window closed.
  bool request_close(std::string_view label);
  /// The page of the window starts a navigation to the absolute `url`; returns the guard's answer (true
  /// without one).
  bool navigate(std::string_view label, std::string_view url);
  /// The window's page invokes `command`: the invoke goes through the bridge (deliver_invoke) with the
  /// page's URL, on the calling thread, and `deliver` receives the answer wherever it is given. False when
  /// there is no such window.
  bool invoke_from(std::string_view label, std::string command, Payload payload, Reply::Deliver deliver);
  /// Every later create fails with `error`.
  void fail_create_with(std::optional<std::string> error);

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<FakeWindow>> windows_;
  WindowEventHandler handler_;
  InvokeHandler invoke_handler_;
  std::optional<std::string> create_fault_;
};

}  // namespace velnor::platform
