#pragma once
// Recording tray for tests: keeps each icon's description and its current image and tooltip, plays the
// user's pointer and menu actions, and makes operations fail on demand. Thread-safe.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/tray/tray.h"

namespace velnor::platform {

class FakeTrayIcon final : public TrayIcon {
 public:
  explicit FakeTrayIcon(TraySpec spec);

  const std::string& id() const override { return id_; }
  PlatformResult<void> set_icon(RgbaImage image) override;
  PlatformResult<void> set_tooltip(std::string_view text) override;

  RgbaImage icon() const;
  std::string tooltip() const;
  std::vector<TrayMenuItem> menu() const { return spec_.menu; }
  bool menu_on_left_click() const { return spec_.menu_on_left_click; }
  /// Every later set_icon or set_tooltip fails with the given text.
  void fail_icon_with(std::optional<std::string> error);
  void fail_tooltip_with(std::optional<std::string> error);

  /// The user acts on the icon, or chooses a menu item; the handlers run on the calling thread.
  void pointer(TrayIconEvent event);
  void choose(std::string_view item_id);

 private:
  const std::string id_;
  const TraySpec spec_;  // handlers and menu as created
  mutable std::mutex mutex_;
  RgbaImage icon_;
  std::string tooltip_;
  std::optional<std::string> icon_fault_;
  std::optional<std::string> tooltip_fault_;
};

class FakeTray final : public Tray {
 public:
  PlatformResult<std::shared_ptr<TrayIcon>> create(TraySpec spec) override;
  std::shared_ptr<TrayIcon> find(std::string_view id) override;

  std::shared_ptr<FakeTrayIcon> icon(std::string_view id) const;
  void fail_create_with(std::optional<std::string> error);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<FakeTrayIcon>, std::less<>> icons_;
  std::optional<std::string> create_fault_;
};

}  // namespace velnor::platform
