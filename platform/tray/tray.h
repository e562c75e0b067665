#pragma once
// The notification-area (tray) icon: an image, a tooltip, a menu and the handlers of the icon's pointer
// events and of the menu's items. An icon stays registered under its id until the process ends.
//
// Threading: calls may come from any thread; handlers run on the event loop's (main) thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/image/rgba_image.h"
#include "platform/platform_result.h"

namespace velnor::platform {

struct TrayMenuItem {
  std::string id;
  std::string text;
  bool enabled = true;
};

struct TrayIconEvent {
  enum class Kind : std::uint8_t { Click, DoubleClick, Enter, Move, Leave };
  enum class Button : std::uint8_t { Left, Right, Middle };
  enum class ButtonState : std::uint8_t { Up, Down };
  Kind kind = Kind::Click;
  std::string id;  // the icon's id
  Button button = Button::Left;             // clicks only
  ButtonState state = ButtonState::Up;      // clicks only
};

struct TrayMenuEvent {
  std::string id;  // the chosen item's id
};

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual const std::string& id() const = 0;
  virtual PlatformResult<void> set_icon(RgbaImage image) = 0;
  virtual PlatformResult<void> set_tooltip(std::string_view text) = 0;
};

struct TraySpec {
  std::string id;
  RgbaImage icon;
  std::string tooltip;
  std::vector<TrayMenuItem> menu;
  bool menu_on_left_click = true;
  std::function<void(const TrayMenuEvent&)> on_menu;
  std::function<void(TrayIcon&, const TrayIconEvent&)> on_icon;
};

class Tray {
 public:
  virtual ~Tray() = default;
  /// Fails when an icon with the id exists already, or with the system's text.
  virtual PlatformResult<std::shared_ptr<TrayIcon>> create(TraySpec spec) = 0;
  virtual std::shared_ptr<TrayIcon> find(std::string_view id) = 0;
};

}  // namespace velnor::platform
