#pragma once
// Windows and their webviews. A window is created from a description, found again by its label, and shown,
// hidden, unminimized, focused or closed. Every page a window loads is a page of the program's bundle
// (its `url` is relative to the bundle: "index.html", "index.html?popout=..."). Before each navigation the
// window asks its guard; a refused navigation leaves the page as it is.
//
// One application-wide handler sees the events of every window; a close request that the handler
// prevents leaves the window open. One command handler receives the invokes of every window's pages,
// through deliver_invoke (bridge.h), so that only pages of the bundle reach it.
//
// Threading: every call may come from any thread; implementations carry the work out on the window event
// loop. Handlers and guards are called on the event loop's (main) thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/image/rgba_image.h"
#include "platform/ipc/bridge.h"
#include "platform/platform_result.h"

namespace velnor::platform {

/// Answers whether a navigation to `url` may proceed.
using NavigationGuard = std::function<bool(std::string_view url)>;

struct WindowSpec {
  std::string label;
  std::string title;
  std::string url;  // relative to the bundle
  double width = 800;   // inner size, logical pixels
  double height = 600;  // inner size, logical pixels
  // The smallest inner size the user can make the window, logical pixels; 0 leaves that side free.
  double min_width = 0;
  double min_height = 0;
  bool visible = true;
  NavigationGuard guard;  // empty: every navigation proceeds
};

/// The inner size a window opens at: the WindowSpec's size, each side raised to its minimum where smaller.
struct InnerSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const InnerSize&, const InnerSize&) = default;
};
inline InnerSize opening_size(const WindowSpec& spec) {
  return {spec.width < spec.min_width ? spec.min_width : spec.width,
          spec.height < spec.min_height ? spec.min_height : spec.height};
}

class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  virtual PlatformResult<void> show() = 0;
  virtual PlatformResult<void> hide() = 0;
  virtual PlatformResult<void> unminimize() = 0;
  virtual PlatformResult<void> set_focus() = 0;
  virtual PlatformResult<void> set_title(std::string_view title) = 0;
  /// The small image drawn over the window's taskbar entry; none removes it.
  virtual PlatformResult<void> set_overlay_icon(std::optional<RgbaImage> image) = 0;
  /// Closes and destroys the window (no close request is raised).
  virtual PlatformResult<void> close() = 0;
};

struct WindowEvent {
  enum class Kind : std::uint8_t { CloseRequested, Destroyed, Focused, Unfocused };
  Kind kind = Kind::CloseRequested;
  /// Set by a handler of a close request to keep the window open.
  bool prevent_close = false;
};

using WindowEventHandler = std::function<void(Window&, WindowEvent&)>;

class Windows {
 public:
  virtual ~Windows() = default;
  /// Fails when a window with the label exists already, or with the system's text.
  virtual PlatformResult<std::shared_ptr<Window>> create(WindowSpec spec) = 0;
  /// The window with that label (compared byte for byte), or nullptr.
  virtual std::shared_ptr<Window> find(std::string_view label) = 0;
  /// Installs the handler of every window's events (one; a later call replaces it).
  virtual void on_window_event(WindowEventHandler handler) = 0;
  /// Installs the command handler of every window's invokes (one; a later call replaces it).
  virtual void on_invoke(InvokeHandler handler) = 0;
  /// The window layer and its version, in words ("WebKitGTK 2.44.1", "velnor-headless 1.0.0").
  virtual std::string layer_name() const = 0;
};

}  // namespace velnor::platform
