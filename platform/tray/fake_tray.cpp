/*
 * Keeps tray icons in a map by id and lets a test play the user on them. Setters change an icon's
 * image and tooltip under its mutex unless a fault is set, and a fault stays until it is replaced
 * or cleared with nullopt. Events go straight to the handlers of the icon's unchanging
 * description.
 */
#include "platform/tray/fake_tray.h"

namespace velnor::platform {

// spec_ takes a full copy before the image and tooltip are moved out, so it keeps the values given
// at creation.
FakeTrayIcon::FakeTrayIcon(TraySpec spec)
    : id_(spec.id), spec_(spec), icon_(std::move(spec.icon)), tooltip_(std::move(spec.tooltip)) {}

PlatformResult<void> FakeTrayIcon::set_icon(RgbaImage image) {
  std::lock_guard lock(mutex_);
  if (icon_fault_) return unexpected(*icon_fault_);
  icon_ = std::move(image);
  return {};
}

PlatformResult<void> FakeTrayIcon::set_tooltip(std::string_view text) {
  std::lock_guard lock(mutex_);
  if (tooltip_fault_) return unexpected(*tooltip_fault_);
  tooltip_ = std::string(text);
  return {};
}

RgbaImage FakeTrayIcon::icon() const {
  std::lock_guard lock(mutex_);
  return icon_;
}

std::string FakeTrayIcon::tooltip() const {
  std::lock_guard lock(mutex_);
  return tooltip_;
}

void FakeTrayIcon::fail_icon_with(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  icon_fault_ = std::move(error);
}

void FakeTrayIcon::fail_tooltip_with(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  tooltip_fault_ = std::move(error);
}

// No lock is held while the handler runs, so it may call set_icon or set_tooltip on this icon; the
// mutex is not recursive. The id in the event is replaced by the icon's own.
void FakeTrayIcon::pointer(TrayIconEvent event) {
  event.id = id_;
  if (spec_.on_icon) spec_.on_icon(*this, event);
}

// The id is passed on without checking that the menu has such an item or that it is enabled.
void FakeTrayIcon::choose(std::string_view item_id) {
  if (spec_.on_menu) spec_.on_menu(TrayMenuEvent{std::string(item_id)});
}

PlatformResult<std::shared_ptr<TrayIcon>> FakeTray::create(TraySpec spec) {
  std::lock_guard lock(mutex_);
  if (create_fault_) return unexpected(*create_fault_);
  if (icons_.count(spec.id) != 0) return unexpected("a tray icon with the id `" + spec.id + "` already exists");
  // Copied because spec is moved from before the map needs the key.
  const std::string id = spec.id;
  auto icon = std::make_shared<FakeTrayIcon>(std::move(spec));
  icons_.emplace(id, icon);
  return std::shared_ptr<TrayIcon>(icon);
}

std::shared_ptr<TrayIcon> FakeTray::find(std::string_view id) { return icon(id); }

std::shared_ptr<FakeTrayIcon> FakeTray::icon(std::string_view id) const {
  std::lock_guard lock(mutex_);
  const auto it = icons_.find(id);
  return it == icons_.end() ? nullptr : it->second;
}

void FakeTray::fail_create_with(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  create_fault_ = std::move(error);
}

}  // namespace velnor::platform
